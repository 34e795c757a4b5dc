// The slide layer's drawn transition from one picture to the next, frame by frame, as the slide show plays it at the
// camera's default size and rate, moving evenly.

#include "Commands.h"
#include "Probe.h"

#include "content/ProductContext.h"
#include "filters/product/sources/SlideTransitionSourceFilter.h"
#include "platform/graph/FilterGraph.h"

#include <atomic>

namespace {

/// The slide show's interval.
constexpr float kMoveTime = 6000;
constexpr uint64_t kSeed = 1;

// Size and rate come from a default VCamConfig, so a record with an empty file name is enough to
// learn the frame size.
SourceRecord SlideRecord(const QString& file)
{
    const VCamConfig config;
    const SourceRecord record = std::make_shared<SOURCE_GRAPH_PARAM>();
    record->nKind = SourceKind::Slide;
    record->pszFile = file;
    record->nWidth = config.width;
    record->nHeight = config.height;
    record->fFrameRate = config.frameRate;
    record->fMoveTime = kMoveTime;
    return record;
}

// Asks for the VIDEOINFOHEADER too, since the consumer reads the row order from it.
bool IsFrame(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Video && type.Format<VIDEOINFOHEADER>();
}

} // namespace

// The sink's consumer steers the run from the streaming thread: the first sample makes it switch
// the source to the new picture, the next `frames` samples are written, and the one after them
// sets `done`, on which this thread stops the graph.
void WriteSlideTransition(const Request& request)
{
    if (!IsDrawnTransition(request.transition))
        throw ProbeError(QStringLiteral("not a drawn transition (11-27): %1").arg(request.transition));
    CProductContext product;
    product.Preview.imageMoving = true;
    OutputFile out(request.output);

    const auto source = MakeCom<CSlideTransitionSourceFilter>();
    // The same poses and masks on every run.
    RandomGenerator::Shared().Seed(kSeed);
    // Here as in the consumer, the transition is fixed before the SetSource it is meant for.
    source->OutputPin().FixNextTransition(kStillSlide);
    Check(source->SetSource(SlideRecord(request.from)), "cannot open " + request.from);
    const int frames = request.frames;
    // The first frame shows the old picture, from which the new one's transition starts.
    std::atomic<int> received = -1;
    CAMEvent done{CAMEvent::Reset::Manual};
    const QSize size(SlideRecord({})->nWidth, SlideRecord({})->nHeight);
    Bytes topDown(size_t(size.width()) * size_t(size.height()) * 4);
    const SourceRecord next = SlideRecord(request.file);
    const auto sink = MakeCom<CProbeSink>(
        IsFrame, CProbeSink::Samples::WithPreroll, [&](IMediaSample& sample, const CMediaType& type) -> HRESULT {
            // The count starts at -1: with three frames asked for, the samples get -1, 0, 1, 2 and
            // 3, of which 0 to 2 are written and 3 ends the run.
            const int index = received++;
            if (index < 0) {
                source->OutputPin().FixNextTransition(request.transition);
                return source->SetSource(next);
            }
            if (index >= frames) {
                done.Set();
                return S_FALSE;
            }
            // A positive biHeight marks a bottom-up bitmap. The rows are copied from the top one
            // in either case, so the file is top-down whatever the source delivers.
            const bool bottomUp = type.Format<VIDEOINFOHEADER>()->bmiHeader.biHeight > 0;
            const ConstFrame frame = ConstFrame::Packed(sample.Buffer().data(), size);
            const ConstPlane rows = bottomUp ? frame.RowsFromTop() : frame.Rows();
            for (int y = 0; y < size.height(); ++y)
                std::copy_n(rows.Row(y), size.width() * 4, topDown.data() + size_t(y) * size_t(size.width()) * 4);
            return out.Write(topDown);
        });

    const auto graph = MakeCom<CFilterGraph>();
    Check(graph->AddFilter(*source, QStringLiteral("slide")), "cannot add the slide");
    Check(graph->AddFilter(*sink, QStringLiteral("sink")), "cannot add the sink");
    Check(graph->ConnectDirect(source->OutputPin(), sink->Input(), nullptr), "cannot connect the slide");
    Check(ComQuery<IMediaFilter>(graph)->SetSyncSource(nullptr), "cannot remove the clock");
    const auto control = ComQuery<IMediaControl>(graph);
    Check(control->Run(), "cannot run");
    // The consumer holds references to this function's locals, so the graph has to be stopped
    // before they go out of scope.
    done.Wait();
    control->Stop();
    std::printf("%dx%d\n", size.width(), size.height());
}
