/*
 * Builds scripted clips and plays them through filter graphs into one initialised session, then
 * returns the mixed frame as an image. Show is Attach plus playing to the end and stopping, so the
 * last picture stands when Render reads the mix. A failed result throws.
 */
#include "Mix.h"

#include "platform/stock/StockFilters.h"

namespace {

void Require(HRESULT result)
{
    if (Failed(result))
        throw std::runtime_error(DescribeResult(result).toStdString());
}

} // namespace

Clip Clip::Of(const GUID& subtype, QSize size, std::vector<Bytes> frames)
{
    return {ffmpeg::PictureFormat{.aspect = size}.As(subtype, size), std::move(frames)};
}

Clip Clip::Plain(QRgb colour, int frameCount)
{
    std::array<QRgb, 16 * 12> pixels;
    pixels.fill(colour);
    return Of(MEDIASUBTYPE_ARGB32, {16, 12}, std::vector(frameCount, ToBytes(BytesOf(pixels))));
}

ComPtr<CScriptedSource> Clip::MakeSource() const
{
    // Frames follow each other without a gap, 40 ms each: frame 13, counted from 0, starts at 520
    // ms.
    constexpr REFERENCE_TIME kFrameTime = kUnitsPerSecond / 25;
    std::vector<CapturedSample> samples;
    for (REFERENCE_TIME time = 0; const Bytes& frame : frames) {
        samples.push_back({frame, {.start = time, .stop = time + kFrameTime, .syncPoint = true}});
        time += kFrameTime;
    }
    return MakeCom<CScriptedSource>(format.ToMediaType(), std::move(samples));
}

Mix::Mix()
{
    RegisterStockFilters();
    Require(session.Initialize(params));
}

SourceRecord Mix::Record(SourceKind kind, const LayerPlacement& placement)
{
    const auto record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = kind;
    record->pKindData = std::make_shared<FixedOwner>(placement);
    // Only borrowed: the record points into this Mix, so its colour settings must not be read once
    // the Mix is gone.
    record->pColourAdjust = &effects;
    return record;
}

Mix::Source Mix::Attach(SourceRecord record, const Clip& clip)
{
    const auto graph = MakeCom<CFilterGraph>();
    // The graph joins the session before its clip is connected; the id returned here is what later
    // names the source.
    const Result<SourceId> id = session.AttachGraph(record, *graph);
    Require(id.Code());
    const auto source = clip.MakeSource();
    graph->AddFilter(*source, "Clip");
    Require(graph->Render(source->Output()));
    return {record, graph, *id};
}

Mix::Source Mix::Show(SourceRecord record, const Clip& clip)
{
    const Source source = Attach(std::move(record), clip);
    Require(PlayToEnd(*source.graph));
    source.Control()->Stop();
    return source;
}

QImage Mix::Render()
{
    QImage frame(params.width, params.height, QImage::Format_ARGB32);
    Require(session.RenderFrame({frame.bits(), size_t(frame.sizeInBytes())}));
    // The session's rows arrive bottom first; flipping them makes y count from the top in the
    // tests.
    return std::move(frame).mirrored();
}

int ColourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}
