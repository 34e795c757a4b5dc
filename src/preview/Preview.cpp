#include "preview/Preview.h"

#include "content/DataFiles.h"
#include "content/MMTimer.h"
#include "content/ProductContext.h"
#include "content/camera/VirtualCamera.h"
#include "filters/product/sources/VideoPreviewSourceFilter.h"
#include "karaoke/SongLyrics.h"
#include "platform/base/Paths.h"
#include "platform/base/RecentDurations.h"
#include "platform/graph/FilterGraph.h"
#include "preview/MultigraphSession.h"
#include "preview/OutputRects.h"
#include "preview/PreviewShowing.h"
#include "preview/RunningGraphs.h"
#include "preview/mixer/MultiStreamWizard.h"
#include "util/Trace.h"

#include <QFileInfo>

#include <algorithm>

namespace {

/// The resources of the post-processing shaders, in the order of the list of 3D effects.
constexpr std::array<int, 46> kPostProcessingIds{
    0,     0,     0,     0,     0,     0,     0,     711,   710,   705,   704,   706,   714,   24144, 24138, 24149,
    24137, 24139, 24134, 24713, 24145, 24721, 24776, 24778, 24784, 24147, 24135, 24141, 24150, 24800, 24148, 24153,
    24140, 24136, 24142, 24143, 24188, 24194, 24196, 24202, 24339, 24796, 24791, 24788, 24151, 24152};

struct Mixing {
    explicit Mixing(const VCamConfig& config)
        : params{config.width, config.height, config.frameRate, &Product().Effects}
    {
        params.postProcessingId = PostProcessingIdOfIndex(Product().Effects.postProcessingKind);
    }

    MixerPreviewParams params;
    CMultiPlayerSession session;
};

struct ShownSubtitle {
    QRectF area;
    QSize picture;
};
Guarded<ShownSubtitle> g_shownSubtitle;

/// The film's subtitle in the mixed frame, as the mixer lays the film out: in pixels from the frame's top left.
QRect ShownSubtitleRows(QSize frame)
{
    const ShownSubtitle shown = g_shownSubtitle.Get();
    if (shown.area.isEmpty())
        return {};
    const EffectSelection& effects = Product().Effects;
    const QRectF picture = MainPictureOutputRect(shown.picture, frame, effects.aspectMode, effects.zoom);
    const QRectF inFrame(picture.x() + shown.area.x() * picture.width(),
                         picture.y() + shown.area.y() * picture.height(), shown.area.width() * picture.width(),
                         shown.area.height() * picture.height());
    return QRectF(inFrame.x() * frame.width(), inFrame.y() * frame.height(), inFrame.width() * frame.width(),
                  inFrame.height() * frame.height())
        .toAlignedRect();
}

Guarded<std::function<void()>> g_spriteClipRequest;

// Each call holds on to what it uses, so closing needs no lock against the threads that are still inside.
Guarded<std::shared_ptr<Mixing>> g_mixing;

/// The preview source, rendered.
class PreviewGraph final : PreviewSourceHost {
public:
    explicit PreviewGraph(PreviewFrameHandler processFrame) : m_processFrame(std::move(processFrame)) {}

    ~PreviewGraph()
    {
        Control()->Stop();
        RevokeGraphFromRot(std::exchange(m_record->rotCookie, 0));
    }

    HRESULT Start(IBaseFilter& renderer);
    ComPtr<IMediaControl> Control() const { return ComQuery<IMediaControl>(m_graph); }

private:
    void MixFrame(Frame frame) override { SendBufferToSessionEngine({frame.pixels, frame.Row(frame.height)}); }
    void DrawOverlays(Frame frame, REFERENCE_TIME tick) override
    {
        const PreviewShowing showing = MeasureShowing(tick);
        m_nextTick = tick + showing.period;
        const OverlayTiming::Times times = m_overlayTiming.DrawTimes(showing, m_windowDelay, SteadyTime());
        DrawKaraokeScenery(Product(), frame, times.drawn);
        // A change of the lyrics that the next tick's frame would show late (a line, a fill, the list's scrolling) is
        // drawn between the ticks, over what lies beneath the lyrics now. The mix leaves its title to us, so that the
        // title modes' lyrics change at their own times too.
        const auto mixing = g_mixing.Get();
        CMultiStreamWizard* wizard = mixing ? mixing->session.Wizard() : nullptr;
        const auto engine = wizard ? wizard->GetRenderEngine() : nullptr;
        m_titles = engine && engine->TitleLeftOut();
        m_subtitleRows = ShownSubtitleRows(frame.Size());
        if (SingsThePlainLine(Product(), m_titles))
            m_beneathLine.assign(frame.pixels, frame.pixels + size_t(frame.pitch) * size_t(frame.height));
        else
            m_beneathLine.clear();
        const REFERENCE_TIME lead = OverlayTiming::kLineLead;
        m_changesUntil = times.seen + showing.period + lead;
        m_lineChange =
            DrawKaraokeLine(Product(), frame, times.drawn, times.seen + lead, m_changesUntil, m_subtitleRows, m_titles);
    }

    std::optional<REFERENCE_TIME> DueBetweenTicks() override
    {
        if (!m_lineChange)
            return std::nullopt;
        const REFERENCE_TIME cost = ChangeCost();
        return OverlayTiming::ChangeStartAt(OverlayTiming::ChangeDrawnAt(m_lineChange->heardAt, cost, m_windowDelay),
                                            cost, m_nextTick, m_roadCost);
    }

    bool DrawBetweenTicks(Frame frame) override
    {
        const std::optional<LyricLineChange> change = std::exchange(m_lineChange, std::nullopt);
        const auto bytes = size_t(frame.pitch) * size_t(frame.height);
        if (!change || m_beneathLine.size() != bytes)
            return false;
        const REFERENCE_TIME start = SteadyTime();
        std::copy(m_beneathLine.begin(), m_beneathLine.end(), frame.pixels);
        // Seen when drawn and shown, the lead before the sound that goes with it.
        const REFERENCE_TIME seen = start + ChangeCost() + m_windowDelay + OverlayTiming::kLineLead;
        const LyricChangeDrawn drawn =
            DrawKaraokeLineChange(Product(), frame, *change, seen, m_changesUntil, m_subtitleRows, m_titles);
        if (!drawn.drawn)
            return false;
        m_lineChange = drawn.next;
        const REFERENCE_TIME cost = SteadyTime() - start;
        m_changeCost = m_changeCost < 0 ? cost : m_changeCost + (cost - m_changeCost) / kCostSmoothing;
        return true;
    }

    /// What drawing a change between the ticks takes, as measured, or the rest of a tick's road until it is.
    REFERENCE_TIME ChangeCost() const
    {
        return m_changeCost >= 0 ? m_changeCost : std::max<REFERENCE_TIME>(m_overlayTiming.Rest(), 0);
    }

    void ProcessPreviewFrame(ConstFrame frame, REFERENCE_TIME drawnAt) override
    {
        if (m_processFrame)
            m_processFrame(frame, drawnAt);
        // The frame goes to the window right after this, to be seen when its tick's pictures are.
        const REFERENCE_TIME now = SteadyTime();
        const REFERENCE_TIME cost = now - drawnAt;
        const REFERENCE_TIME before = m_roadCost;
        m_roadCost = before < 0 ? cost : before + (cost - before) / kCostSmoothing;
        m_roads.Add(cost);
        m_overlayTiming.FrameOut(now);
        if (m_window && m_heldRoad >= 0)
            m_window->ShowNextPictureAt(drawnAt + m_heldRoad);
    }

    /// The road from a tick to the screen that nearly every frame keeps within, plus a margin, up to a period: each
    /// frame is held to it, so that it is seen at the same time after its tick however long its mix and painting
    /// took. Negative until measured.
    REFERENCE_TIME HeldRoad(REFERENCE_TIME period) const
    {
        constexpr REFERENCE_TIME kMargin = kUnitsPerMillisecond;
        constexpr double kWithin = 0.99;
        const REFERENCE_TIME road = m_roads.Within(kWithin);
        if (!m_window || road < 0 || m_window->GetShowingDelayBound() <= 0)
            return -1;
        return std::min(road + m_window->GetShowingDelayBound() + kMargin, period);
    }

    /// The preview's pace and the delay of its pictures, as they stand for the frame of `tick`; made known to the
    /// mixer and to the layers that are drawn for the time they are seen.
    PreviewShowing MeasureShowing(REFERENCE_TIME tick)
    {
        const float rate = Product().CameraConfig.frameRate;
        const REFERENCE_TIME window = m_window ? std::max<REFERENCE_TIME>(m_window->GetShowingDelay(), 0) : 0;
        m_windowDelay = window;
        const PreviewShowing showing{.tick = tick,
                                     .period = RefDuration(FramePeriod(rate)).count(),
                                     .delay = m_heldRoad >= 0 ? m_heldRoad
                                                              : std::max<REFERENCE_TIME>(m_roadCost, 0) + window,
                                     .held = m_heldRoad >= 0};
        SetPreviewShowing(showing);
        const auto mixing = g_mixing.Get();
        if (CMultiStreamWizard* wizard = mixing ? mixing->session.Wizard() : nullptr)
            if (const auto engine = wizard->GetRenderEngine()) {
                engine->LeaveTitleToPreview(true);
                if (m_roadCost >= 0)
                    engine->SetShowingDelay(showing.delay);
            }
        return showing;
    }

    /// While a film's pictures keep their place among the ticks, each frame is held to its tick's time; without, a
    /// frame is shown as soon as it is ready, where a lyric line's change between the ticks waits for no frame. The
    /// ticks to come move against a change of the road that the frames are held to, so that the moments at which
    /// frames are seen keep their place, and so do the film's pictures among them.
    REFERENCE_TIME TickAdjustment() override
    {
        /// The frames are held for as long as a film's pictures came within these last ticks.
        constexpr int kFilmTicks = 25;
        const REFERENCE_TIME period = RefDuration(FramePeriod(Product().CameraConfig.frameRate)).count();
        const REFERENCE_TIME filmMove = FilmsTickAdjustment(period);
        const REFERENCE_TIME unheld = std::max<REFERENCE_TIME>(m_roadCost, 0) + m_windowDelay;
        const bool film = m_ticksSinceFilm < kFilmTicks;
        // A frame held for longer than a period is replaced by the next before its time, and none is seen: a road
        // longer than that, as the smoothed cost of the first frames gives, is held to the same moment a whole number
        // of periods sooner, so that the frames keep their place among the ticks.
        const auto withinPeriod = [period](REFERENCE_TIME road) {
            return road > period ? (road - 1) % period + 1 : road;
        };
        const REFERENCE_TIME road = film ? HeldRoad(period) : withinPeriod(unheld);
        const REFERENCE_TIME before = withinPeriod(m_heldRoad >= 0 ? m_heldRoad : unheld);
        if (road < 0)
            return filmMove;
        // The road follows its bound by a millisecond a frame at most, however far that moved, and the frames go
        // unheld again once it is back at their own.
        constexpr REFERENCE_TIME kLargestStep = kUnitsPerMillisecond;
        if (!film && std::abs(road - before) <= kLargestStep) {
            m_heldRoad = -1;
            return filmMove - (road - before);
        }
        const REFERENCE_TIME moved = std::clamp(road - before, -kLargestStep, kLargestStep);
        m_heldRoad = before + moved;
        return filmMove - moved;
    }

    /// The film's pictures wait half a period for the mix when the ticks keep their place among them: presented half a
    /// period before the tick nearest to their time less the delay. While the film's frames come a whole number of
    /// periods apart, a wait that strays moves the ticks by a share of the difference, at most a millisecond a frame,
    /// so that they follow the film's sound. Other films have no such place.
    REFERENCE_TIME FilmsTickAdjustment(REFERENCE_TIME period)
    {
        constexpr int kShare = 16;
        constexpr double kRateTolerance = 0.01;
        const auto mixing = g_mixing.Get();
        CMultiStreamWizard* wizard = mixing ? mixing->session.Wizard() : nullptr;
        const CMultiStreamWizard::FilmsWait film =
            (wizard ? wizard->TakeFilmsWait() : std::nullopt).value_or(CMultiStreamWizard::FilmsWait{});
        m_ticksSinceFilm = std::min(m_ticksSinceFilm + 1, std::numeric_limits<int>::max() - 1);
        if (film.frameDuration < period / 2)
            return 0;
        const double periods = double(film.frameDuration) / double(period);
        if (std::abs(periods - std::round(periods)) > kRateTolerance * periods)
            return 0;
        m_ticksSinceFilm = 0;
        return std::clamp<REFERENCE_TIME>(-(film.wait - period / 2) / kShare, -OverlayTiming::kLargestTickStep,
                                          OverlayTiming::kLargestTickStep);
    }

    /// Each frame moves the smoothed cost by this share of the difference.
    static constexpr int kCostSmoothing = 8;

    const PreviewFrameHandler m_processFrame;
    ComPtr<IVideoWindow> m_window;
    /// From a tick to its frame's going out to the window, smoothed; negative until measured. On the streaming thread,
    /// as are the two below.
    REFERENCE_TIME m_roadCost = -1;
    /// The window's delay, as the latest frame read it.
    REFERENCE_TIME m_windowDelay = 0;
    /// From a tick to its frame's going out, for the latest frames; and the road that the frames are held to, from
    /// their tick to the screen, negative until measured.
    RecentDurations m_roads;
    REFERENCE_TIME m_heldRoad = -1;
    /// Since the latest tick at which a film's picture kept its place among the ticks.
    int m_ticksSinceFilm = std::numeric_limits<int>::max() - 1;
    /// The tick after the latest frame's, as it stood when that frame was drawn.
    REFERENCE_TIME m_nextTick = 0;
    OverlayTiming m_overlayTiming;
    /// The latest tick's frame before its lyrics, their next change before the next tick's frame is seen and that
    /// time, where the film's subtitle lies, and whether the title modes' lyrics are ours to draw.
    Bytes m_beneathLine;
    std::optional<LyricLineChange> m_lineChange;
    REFERENCE_TIME m_changesUntil = 0;
    QRect m_subtitleRows;
    bool m_titles = false;
    /// What drawing a change of the line takes, smoothed; negative until measured.
    REFERENCE_TIME m_changeCost = -1;
    const SourceRecord m_record = MakeSourceRecord(SourceKind::Player);
    const ComPtr<IGraphBuilder> m_graph = MakeCom<CFilterGraph>();
};

Guarded<std::shared_ptr<PreviewGraph>> g_previewGraph;

HRESULT Traced(HRESULT result, const char* step)
{
    if (Failed(result))
        DebugTrace(QString("err:") + step);
    return result;
}

HRESULT PreviewGraph::Start(IBaseFilter& renderer)
{
    const auto source = MakeCom<CVideoPreviewSourceFilter>(static_cast<PreviewSourceHost&>(*this));
    m_record->pKindData = Product().Karaoke.song;
    m_record->pSourceFilter = source;
    RETURN_IF_FAILED(source->SetSource(m_record));
    m_window = ComQuery<IVideoWindow>(&renderer);

    const QString name = QString::asprintf("PreviewSourceFilter for %zx", size_t(m_graph.Get()));
    RETURN_IF_FAILED(Traced(m_graph->AddFilter(*source, name), "pGB->AddFilter(pSourceFilter, sourceName)"));
    RETURN_IF_FAILED(
        Traced(m_graph->AddFilter(renderer, CSessionGraph::RendererName(*m_graph)), "pGB->AddFilter(m_pVMR, strVMR)"));
    RETURN_IF_FAILED(Traced(m_graph->Render(source->OutputPin()), "pGB->Render(pSourcePin)"));
    RETURN_IF_FAILED(Control()->Run());
    m_record->rotCookie = RegisterGraphInRot(*m_graph);
    return S_OK;
}

void DetachKind(CMultigraphSession& session, SourceKind kind)
{
    if (const SourceId id = session.FindGraphIdByKind(kind))
        session.DetachGraphById(id);
}

void MakeRoomFor(CMultigraphSession& session, const SOURCE_GRAPH_PARAM& record)
{
    if (IsMainPicture(record.nKind))
        DetachKind(session, SourceKind::Background);
}

SourceId OpenAndRun(CMultigraphSession& session, const SourceRecord& record)
{
    const SourceId id = session.OpenFile(record, record->pszFile).ValueOr(0);
    if (const std::shared_ptr<CSessionGraph> entry = session.FindGraphById(id))
        entry->Run();
    return id;
}

QString SkinBackground()
{
    const QString skin = FindDataFile(Product().SkinFile);
    const QString named = Profile::InIniFile(skin).ReadString("Ctrl.Preview", "Background");
    return FileExists(named) ? named : ResolveLooseName(QFileInfo(skin).path(), named);
}

} // namespace

HRESULT OpenMultigraphSession(IdlePicture idle)
{
    if (g_mixing.Get())
        return VFW_E_WRONG_STATE;
    const auto mixing = std::make_shared<Mixing>(Product().CameraConfig);
    const HRESULT result = mixing->session.Initialize(mixing->params);
    g_mixing.Set(mixing);
    RETURN_IF_FAILED(Traced(result, "m_pSession->Initialize"));
    if (const auto engine = mixing->session.Wizard()->GetRenderEngine()) {
        engine->SetSpriteClipRequest([] {
            if (const std::function<void()> request = g_spriteClipRequest.Get())
                request();
        });
    }

    SetSessionMixerValue(0);
    DebugTrace("initPreviewFile...");
    if (idle == IdlePicture::AtOnce)
        PlayPreviewBackground();
    DebugTrace("ok:initPreviewFile");
    return S_OK;
}

HRESULT BuildPreviewGraph(IBaseFilter& renderer, PreviewFrameHandler processFrame)
{
    if (g_previewGraph.Get())
        return VFW_E_WRONG_STATE;
    const auto graph = std::make_shared<PreviewGraph>(std::move(processFrame));
    RETURN_IF_FAILED(graph->Start(renderer));
    g_previewGraph.Set(graph);
    DebugTrace("ok:initPreviewFilter");
    return S_OK;
}

void CloseMultigraphSession()
{
    // The graph stops first, so that its thread is not the last to hold the session and no frame follows the empty one.
    if (const auto graph = g_previewGraph.Exchange(nullptr))
        graph->Control()->Stop();
    g_mixing.Exchange(nullptr);
    WriteVirtualCameraFrame({});
}

SourceId OpenSourceInSession(SourceRecord record)
{
    const auto mixing = g_mixing.Get();
    if (!mixing || !record)
        return 0;
    MakeRoomFor(mixing->session, *record);
    record->pAttachedGraph = nullptr;
    return OpenAndRun(mixing->session, record);
}

/// Gives the session a graph's source in one of its two ways, room made for it first.
static SourceId AddGraphToSession(IGraphBuilder& graph, SourceRecord record,
                                  Result<SourceId> (CMultigraphSession::*add)(SourceRecord, IGraphBuilder&))
{
    const auto mixing = g_mixing.Get();
    if (!mixing)
        return 0;
    MakeRoomFor(mixing->session, *record);
    return (mixing->session.*add)(std::move(record), graph).ValueOr(0);
}

SourceId AttachSourceGraphToSession(IGraphBuilder& graph, SourceRecord record)
{
    return AddGraphToSession(graph, std::move(record), &CMultigraphSession::AttachGraph);
}

SourceId FeedGraphToSession(IGraphBuilder& graph, SourceRecord record)
{
    return AddGraphToSession(graph, std::move(record), &CMultigraphSession::FeedGraph);
}

ComPtr<IVMRSurfaceAllocator9> GetSessionPresenter()
{
    const auto mixing = g_mixing.Get();
    return mixing ? ComPtr<IVMRSurfaceAllocator9>(static_cast<IVMRSurfaceAllocator9*>(mixing->session.Wizard()))
                  : nullptr;
}

void PlayFileInSession(const QString& path, SourceKind kind)
{
    if (const auto mixing = g_mixing.Get()) {
        DetachKind(mixing->session, kind);
        OpenAndRun(mixing->session, MakeSourceRecord(kind, path));
    }
}

void PlayPreviewBackground()
{
    const QString users = Product().Preview.idleImage.Get();
    const QString background = FileExists(users) ? users : SkinBackground();
    if (GetFileSize64(background) > 0)
        PlayFileInSession(background, SourceKind::Background);
}

HRESULT DetachGraphFromSession(IGraphBuilder* graph)
{
    const auto mixing = g_mixing.Get();
    return mixing && graph ? mixing->session.DetachGraph(*graph) : S_OK;
}

void DetachSessionGraphById(SourceId id)
{
    if (const auto mixing = g_mixing.Get(); mixing && id)
        mixing->session.DetachGraphById(id);
}

void SetShownSubtitleArea(QRectF area, QSize picture)
{
    g_shownSubtitle.Set({area, picture});
}

bool IsMainPicturePresent()
{
    constexpr SourceKind kMainPictures[] = {SourceKind::Player, SourceKind::ScreenCapture, SourceKind::Slide,
                                            SourceKind::SlideMask, SourceKind::Background};
    static_assert(std::ranges::all_of(kMainPictures, IsMainPicture));
    return std::ranges::any_of(kMainPictures, IsSessionKindPresent);
}

bool IsSessionKindPresent(SourceKind kind)
{
    const auto mixing = g_mixing.Get();
    return mixing && mixing->session.FindGraphIdByKind(kind) != 0;
}

bool IsPreviewBackgroundPresent()
{
    return IsSessionKindPresent(SourceKind::Background);
}

void SetSessionMixerValue(COLORREF colour)
{
    if (const auto mixing = g_mixing.Get())
        mixing->session.SetBackgroundColor(colour);
}

void SetSpriteClipRequest(std::function<void()> request)
{
    g_spriteClipRequest.Set(std::move(request));
}

int PostProcessingIdOfIndex(int index)
{
    return size_t(index) < kPostProcessingIds.size() ? kPostProcessingIds[size_t(index)] : 0;
}

void SetPostProcessingIdFromIndex(int index)
{
    if (const auto mixing = g_mixing.Get())
        mixing->params.postProcessingId = PostProcessingIdOfIndex(index);
}

void SendBufferToSessionEngine(MutableByteSpan buffer)
{
    if (const auto mixing = g_mixing.Get())
        mixing->session.RenderFrame(buffer);
}

void RunVcamGraph()
{
    Product().Camera.blackened = false;
    if (const auto graph = g_previewGraph.Get())
        graph->Control()->Run();
}

void PauseVcamGraph()
{
    if (const auto graph = g_previewGraph.Get())
        graph->Control()->Pause();
}

void PauseVcamGraphForClosedMedia()
{
    PauseVcamGraph();
    // The frame that the pausing graph may still make is held back too.
    if (Product().Camera.blackWhenClosed) {
        Product().Camera.blackened = true;
        WriteVirtualCameraFrame({});
    }
}

void TogglePauseVcamGraph()
{
    if (GetVcamGraphState() == FilterState::Running)
        PauseVcamGraph();
    else
        RunVcamGraph();
}

FilterState GetVcamGraphState()
{
    const auto graph = g_previewGraph.Get();
    return graph ? graph->Control()->GetState({}).state : FilterState::Running;
}
