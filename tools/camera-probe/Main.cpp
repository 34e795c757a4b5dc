// Opens the virtual camera as another program would, and writes its frames to standard output: BGR, bottom-up.

#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"
#include "platform/graph/BaseRenderer.h"
#include "platform/graph/FilterGraph.h"
#include "platform/graph/Plugin.h"
#include "platform/graph/StreamConfig.h"

namespace {

constexpr CLSID kCameraClsid = "C40A68ED-3013-43C0-829A-D16389B14DC4"_guid;

// Writes each sample's bytes to standard output as they arrive and sets m_done when the wanted
// count is reached or a write fails; WaitAndReport blocks on that event.
class CFrameWriter final : public CBaseRenderer {
public:
    explicit CFrameWriter(int frames) : CBaseRenderer(GUID_NULL), m_wanted(frames) {}

    void WaitAndReport()
    {
        m_done.Wait();
        // Counts the gaps between frames, not the frames: 26 frames with one second between first
        // and last make 25 a second. A single frame has no gap and reports 0.
        const double rate = m_count > 1 ? double(kUnitsPerSecond) * (m_count - 1) / double(m_last - m_first) : 0;
        std::fprintf(stderr, "%d frames, %.3f a second\n", m_count, rate);
    }

private:
    HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }

    HRESULT DoRenderSample(IMediaSample& sample) override
    {
        // Samples that arrive after the end are dropped, so the count and the last time stay as
        // they were for the report.
        if (m_done.IsSet())
            return S_OK;
        m_last = SteadyTime();
        if (m_count++ == 0)
            m_first = m_last;
        const ByteSpan frame = sample.Data();
        // The count is already raised here, so it is at least 1 and a wanted count of 0 never
        // matches; the run then ends only when a write or flush fails. An empty frame ends it too,
        // as fwrite returns 0 for a size of 0.
        if (std::fwrite(frame.data(), frame.size(), 1, stdout) != 1 || std::fflush(stdout) != 0 || m_count == m_wanted)
            m_done.Set();
        return S_OK;
    }

    const int m_wanted;
    int m_count = 0;
    REFERENCE_TIME m_first = 0;
    REFERENCE_TIME m_last = 0;
    // Manual reset keeps the event set after the wait returns, which the check in DoRenderSample
    // relies on.
    CAMEvent m_done{CAMEvent::Reset::Manual};
};

HRESULT ChooseFormat(IAMStreamConfig& camera, const QStringList& words)
{
    // Starting from the camera's current format keeps the fields that are not set below. A first
    // word of "640x480" gives width 640 and height 480.
    CMediaType type = camera.GetFormat();
    VIDEOINFOHEADER& format = *type.Format<VIDEOINFOHEADER>();
    format.bmiHeader.biWidth = words[0].section(u'x', 0, 0).toInt();
    format.bmiHeader.biHeight = words[0].section(u'x', 1).toInt();
    format.AvgTimePerFrame = MulDiv(kUnitsPerSecond, 1, words.value(1).toInt());
    return camera.SetFormat(type);
}

HRESULT Capture(const QStringList& words)
{
    // Declared first and so destroyed last, after the objects created from it.
    const auto library = SharedLibrary::Load(BinaryFolder() + "/libQuelvoCap.so");
    RETURN_IF_FAILED(library.Code());
    const auto object = CreateObjectFromLibrary(*library, kCameraClsid);
    RETURN_IF_FAILED(object.Code());
    const auto camera = ComQuery<IBaseFilter>(*object);
    // The format is set before Render connects the pins, as the connection settles the media type.
    if (words.size() > 1)
        RETURN_IF_FAILED(ChooseFormat(*ComQuery<IAMStreamConfig>(camera), words.mid(1)));

    const auto graph = MakeCom<CFilterGraph>();
    const auto writer = MakeCom<CFrameWriter>(words[0].toInt());
    RETURN_IF_FAILED(graph->AddFilter(*camera, "Camera"));
    RETURN_IF_FAILED(graph->AddFilter(*writer, "Writer"));
    RETURN_IF_FAILED(graph->Render(*camera->EnumPins().front()));
    // Without a clock, the pace that is measured is the camera's own.
    RETURN_IF_FAILED(ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr));
    RETURN_IF_FAILED(ComQuery<IMediaControl>(graph)->Run());
    writer->WaitAndReport();
    return S_OK;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fputs("usage: camera-probe FRAMES [WIDTHxHEIGHT [RATE]]    (0 frames: for ever)\n", stderr);
        return 2;
    }
    const HRESULT result = Capture(QStringList(argv + 1, argv + argc));
    if (Failed(result))
        std::fprintf(stderr, "camera-probe: %s\n", qPrintable(DescribeResult(result)));
    // Gives 1 for a failed capture and 0 otherwise; 2 is kept for wrong usage.
    return Failed(result);
}
