/*
 * Draws the subtitle of one moment on a black picture and saves it as a PNG, or saves a VobSub
 * subtitle anew. For the picture, a provider is opened from a subtitle file or, failing that, made
 * by playing a media file's subtitle stream to its end into a filter of the probe's own. A queue
 * without a thread then asks the provider for the one moment. Each command declares its lock
 * first, so that the lock outlives the provider and filter that are given it.
 */
#include "Commands.h"
#include "Probe.h"
#include "platform/graph/BaseFilter.h"
#include "subtitles/SubtitleInputPin.h"
#include "subtitles/hdmv/RenderedHdmvSubtitle.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicQueue.h"
#include "subtitles/vobsub/VobSubFile.h"

#include <QFileInfo>
#include <QImage>

#include <atomic>
#include <mutex>

namespace {

// Declared ahead because the pin refers to its filter, while the filter contains the pin.
class CProbeSubtitleFilter;

/// Keeps the provider that the pin makes, and ends the run at the end of the stream.
class CProbeSubtitlePin final : public CSubtitleInputPin {
public:
    CProbeSubtitlePin(CProbeSubtitleFilter& filter, CCritSec& lock);

    HRESULT EndOfStream() override;

private:
    // The stream is fetched with GetSubStream once the run is over, so the notices about it need
    // no answer.
    void AddSubStream(ISubStream&) override {}
    void RemoveSubStream(ISubStream&) override {}
    void InvalidateSubtitle(REFERENCE_TIME, ISubStream&) override {}

    CProbeSubtitleFilter& m_filter;
};

// A renderer with one input. It sends EC_COMPLETE once, as soon as the stream has ended and the
// filter runs, whichever comes last.
class CProbeSubtitleFilter final : public CBaseFilter, public IAMFilterMiscFlags {
public:
    static constexpr CLSID kClsid = "5C3F0E2A-9B71-4D8E-A6C4-1F2B3D4E5A69"_guid;

    explicit CProbeSubtitleFilter(CCritSec& lock) : CBaseFilter(kClsid), m_input(*this, lock) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IAMFilterMiscFlags>(this, iid))
            return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }
    // The flag tells the graph that this filter is a renderer, whose EC_COMPLETE it has to wait
    // for.
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    CProbeSubtitlePin& Input() { return m_input; }

    /// As every renderer, it tells of its end only while it runs: the graph counts the ends from its run on, so one
    /// told while the graph still paused, as a short stream can end, would be lost and the run would never end.
    HRESULT Run(REFERENCE_TIME start) override
    {
        RETURN_IF_FAILED(CBaseFilter::Run(start));
        TellEnd();
        return S_OK;
    }
    void End()
    {
        // Set before the test, as Run changes the state before its own: if both happen at once,
        // whichever call takes the mutex second sees both conditions met.
        m_ended = true;
        TellEnd();
    }

private:
    void TellEnd()
    {
        std::lock_guard lock(m_endMutex);
        // The exchange is evaluated only when the first two conditions hold, so a call that comes
        // too early does not use up the one notice. Later calls find m_told set and send nothing.
        if (m_ended && State() == FilterState::Running && !std::exchange(m_told, true))
            NotifyEvent(EC_COMPLETE);
    }

    CProbeSubtitlePin m_input;
    std::mutex m_endMutex;
    std::atomic<bool> m_ended = false;
    bool m_told = false;
};

CProbeSubtitlePin::CProbeSubtitlePin(CProbeSubtitleFilter& filter, CCritSec& lock)
    : CSubtitleInputPin(filter, lock), m_filter(filter)
{}

HRESULT CProbeSubtitlePin::EndOfStream()
{
    m_filter.End();
    return S_OK;
}

bool IsSubtitleStream(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Subtitle || type.majortype == MEDIATYPE_Text;
}

/// The provider of a subtitle file, or of the first subtitle stream of a media file as the pin receives it.
ComPtr<ISubPicProvider> OpenProvider(const QString& file, CCritSec& lock, ComPtr<IUnknown>& keep)
{
    // For idx and sup the suffix decides, and a failure to open is final. Any other file is tried
    // as text first and played as a media file only when that fails.
    if (QFileInfo(file).suffix().compare("idx", Qt::CaseInsensitive) == 0) {
        const auto vobSub = MakeCom<CVobSubFile>(&lock);
        if (!vobSub->Open(file))
            throw ProbeError("cannot read subtitles from " + file + ": " + vobSub->ErrorText());
        return vobSub;
    }
    if (QFileInfo(file).suffix().compare("sup", Qt::CaseInsensitive) == 0) {
        const auto hdmv = MakeCom<CRenderedHdmvSubtitle>(&lock);
        if (!hdmv->OpenSupFile(file))
            throw ProbeError("cannot read subtitles from " + file);
        return hdmv;
    }
    if (const auto text = MakeCom<CRenderedTextSubtitle>(&lock); text->Open(file))
        return text;

    auto probe = std::make_shared<Probe>(file, Probe::Streams::Undecoded);
    for (const ComPtr<IPin>& output : probe->SplitterOutputs()) {
        // A connected output is judged by the type it is connected with. One without a connection
        // qualifies if any type it offers is a subtitle.
        const std::optional<CMediaType> type = output->ConnectionMediaType();
        const std::vector<CMediaType> offered = output->EnumMediaTypes();
        if (!(type ? IsSubtitleStream(*type) : std::ranges::any_of(offered, IsSubtitleStream)))
            continue;
        const auto sink = MakeCom<CProbeSubtitleFilter>(lock);
        probe->Attach(*output, *sink, sink->Input());
        probe->Play(0);
        const ComPtr<ISubStream> stream = sink->Input().GetSubStream();
        if (!stream)
            throw ProbeError("the subtitle stream of " + file + " does not connect");
        // The pin that made the stream is a member of the sink, so the caller holds the filter for
        // as long as it uses the provider.
        keep = sink;
        return ComQuery<ISubPicProvider>(stream.Get());
    }
    throw ProbeError("cannot read subtitles from " + file);
}

} // namespace

void WriteSubtitle(const Request& request)
{
    CCritSec lock;
    ComPtr<IUnknown> keep;
    const ComPtr<ISubPicProvider> provider = OpenProvider(request.file, lock, keep);
    // Null here means that the stream was received but does not offer ISubPicProvider.
    if (!provider)
        throw ProbeError("cannot read subtitles from " + request.file);
    CMemSubPicAllocator allocator(request.size);
    if (!allocator.GetStaticSubPic())
        throw ProbeError("the picture is too large");
    CSubPicQueueNoThread queue(allocator);
    queue.SetSubPicProvider(provider.Get());

    QImage image(request.size, QImage::Format_RGB32);
    image.fill(Qt::black);
    // No picture for this time is not an error: the image is then saved plain black.
    if (const ComPtr<ISubPic> picture = queue.LookupSubPic(request.seek)) {
        const SubPicBufferDesc target{image.width(), image.height(), int(image.bytesPerLine()), image.bits()};
        const SubPicBlitRects rects = picture->GetBlitRects(request.size).value();
        Check(picture->AlphaBlt(rects.source, rects.destination, &target), "blending the subtitle");
    }
    if (!image.save(request.output, "PNG"))
        throw ProbeError("cannot write " + request.output);
}

void SaveVobSub(const Request& request)
{
    CCritSec lock;
    const auto vobSub = MakeCom<CVobSubFile>(&lock);
    if (!vobSub->Open(request.file))
        throw ProbeError("cannot read subtitles from " + request.file + ": " + vobSub->ErrorText());
    if (!vobSub->Save(request.output, request.kind))
        throw ProbeError("cannot save " + request.output);
}
