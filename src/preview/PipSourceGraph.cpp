#include "preview/PipSourceGraph.h"

#include "content/GraphWiring.h"
#include "content/ProductContext.h"
#include "engine/FGManagerKinds.h"
#include "filters/product/pip/PipTransformFilter.h"
#include "platform/graph/ClassIds.h"
#include "platform/graph/ClassRegistry.h"
#include "preview/Preview.h"
#include "util/Trace.h"

#include <QFileInfo>

#include <cmath>

namespace {

/// Lets the session's renderer give back its last surface before the graph goes.
constexpr auto kDetachPause = std::chrono::milliseconds(50);
/// How often the worker looks for the end of the film.
constexpr auto kLoopPoll = std::chrono::milliseconds(50);
constexpr auto kStateTimeout = std::chrono::milliseconds(500);

QString FilterName(const char* format, const IGraphBuilder& graph)
{
    return QString::asprintf(format, size_t(&graph));
}

bool OffersMajorType(IPin& pin, const GUID& major)
{
    for (const CMediaType& type : pin.EnumMediaTypes()) {
        if (type.majortype == major)
            return true;
    }
    return false;
}

void RemoveUnconnected(IGraphBuilder& graph)
{
    std::vector<ComPtr<IBaseFilter>> unconnected;
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        const auto pins = filter->EnumPins();
        if (std::ranges::none_of(pins, [](const ComPtr<IPin>& pin) { return bool(pin->ConnectedTo()); }))
            unconnected.push_back(filter);
    }
    for (const ComPtr<IBaseFilter>& filter : unconnected)
        graph.RemoveFilter(*filter);
}

void RenderUnconnectedAudio(IGraphBuilder& graph)
{
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        for (const ComPtr<IPin>& pin : filter->EnumPins()) {
            if (pin->Direction() == PinDirection::Output && !pin->ConnectedTo() &&
                OffersMajorType(*pin, MEDIATYPE_Audio))
                graph.Render(*pin);
        }
    }
}

} // namespace

CPipSourceGraph::~CPipSourceGraph()
{
    m_stop = true;
    if (m_worker.joinable())
        m_worker.join();
    if (m_control)
        m_control->Stop();
    if (m_graph) {
        DetachGraphFromSession(m_graph.Get());
        std::this_thread::sleep_for(kDetachPause);
    }
}

std::unique_ptr<CPipSourceGraph> CreatePipSourceGraph(std::shared_ptr<PipSettings> settings,
                                                      std::function<void()> onAborted)
{
    if (!settings)
        return nullptr;
    const CProductContext& product = Product();
    std::unique_ptr<CPipSourceGraph> graph(new CPipSourceGraph);
    graph->m_onAborted = std::move(onAborted);
    graph->m_record = MakeSourceRecord(SourceKind::PictureInPicture);
    graph->m_record->pKindData = settings;
    graph->m_record->nWidth = product.CameraConfig.width;
    graph->m_record->nHeight = product.CameraConfig.height;
    graph->m_record->fFrameRate = 0;
    graph->m_graph = MakeCom<CFGManagerPlayer>();
    graph->m_control = ComQuery<IMediaControl>(graph->m_graph);
    graph->m_seeking = ComQuery<IMediaSeeking>(graph->m_graph);
    graph->m_events = ComQuery<IMediaEventEx>(graph->m_graph);
    graph->m_audio = ComQuery<IBasicAudio>(graph->m_graph);

    const QString name = settings->SourceName();
    const QFileInfo file(name);
    if (file.isFile() && file.size() > 0)
        graph->BuildFromFile(name);
    else
        graph->BuildFromCamera(name);
    return graph;
}

void DeletePipSourceGraph(std::unique_ptr<CPipSourceGraph> graph)
{
    graph.reset();
}

ComPtr<CPIPTransformFilter> CPipSourceGraph::AddTransform()
{
    const auto filter =
        MakeCom<CPIPTransformFilter>(Product().Preview.backgroundRemoval, Product().CameraConfig.frameRate);
    m_record->pSourceFilter = filter.Get();
    filter->SetSourceParam(m_record);
    if (Failed(m_graph->AddFilter(*filter, FilterName("TransformFilter for %zx", *m_graph))))
        return {};
    m_filter = filter;
    return filter;
}

bool CPipSourceGraph::BuildFromFile(const QString& path)
{
    const auto source = m_graph->AddSourceFilter(path, path);
    if (!source)
        return false;
    const ComPtr<CPIPTransformFilter> filter = AddTransform();
    if (!filter)
        return false;
    if (!AttachSourceGraphToSession(*m_graph, m_record))
        return false;
    if (Failed(ConnectFilters(*m_graph, **source, *filter)) || Failed(m_graph->Render(*GetOutPin(*filter, 0)))) {
        DebugTrace("err:PIP Render");
        return false;
    }
    RenderUnconnectedAudio(*m_graph);
    if (Failed(m_control->Run()))
        return false;
    RemoveUnconnected(*m_graph);
    StartLooping();
    return true;
}

bool CPipSourceGraph::BuildFromCamera(const QString& name)
{
    const ComPtr<IBaseFilter> device = FindDeviceFilter(CLSID_VideoInputDeviceCategory, name);
    if (!device || Failed(m_graph->AddFilter(*device, name)))
        return false;
    const ComPtr<CPIPTransformFilter> filter = AddTransform();
    if (!filter)
        return false;
    const auto tee = CreateFilter(CLSID_SmartTee);
    const bool hasTee = tee && Succeeded(m_graph->AddFilter(**tee, "Smart Tee (video)"));
    if (!AttachSourceGraphToSession(*m_graph, m_record))
        return false;
    const bool throughTee = hasTee && Succeeded(ConnectFilters(*m_graph, *device, **tee)) &&
                            Succeeded(ConnectFilters(*m_graph, **tee, *filter));
    if (!throughTee && Failed(ConnectFilters(*m_graph, *device, *filter)))
        return false;
    m_graph->Render(*GetOutPin(*filter, 0));
    RemoveUnconnected(*m_graph);
    if (Failed(m_control->Run())) {
        m_cameraFailed = true;
        return false;
    }
    return true;
}

void CPipSourceGraph::StartLooping()
{
    m_worker = std::thread([this] { Loop(); });
}

void CPipSourceGraph::Loop()
{
    while (!m_stop) {
        std::this_thread::sleep_for(kLoopPoll);
        const std::optional<GraphEvent> event = m_events->GetEvent(std::chrono::milliseconds(0));
        if (!event)
            continue;
        if (event->code == EC_COMPLETE) {
            m_seeking->SetPositions(SeekPosition::At(0), {});
            m_control->Run();
        } else if (event->code == EC_USERABORT || event->code == EC_ERRORABORT) {
            // Seeking a broken film back would break it again every time.
            m_control->Stop();
            if (m_onAborted)
                m_onAborted();
            return;
        }
    }
}

PipGraphState GetSourceGraphState(CPipSourceGraph* graph)
{
    if (!graph || !graph->m_control)
        return PipGraphState::None;
    return PipGraphState(int(graph->m_control->GetState(kStateTimeout).state));
}

HRESULT RunSourceGraph(CPipSourceGraph* graph)
{
    return graph && graph->m_control ? graph->m_control->Run() : S_OK;
}

HRESULT ToggleSourceGraphPause(CPipSourceGraph* graph)
{
    if (!graph || !graph->m_control)
        return S_OK;
    const bool running = graph->m_control->GetState(kStateTimeout).state == FilterState::Running;
    return running ? graph->m_control->Pause() : graph->m_control->Run();
}

int PipVolumeLevel(int volume)
{
    if (volume <= 0)
        return IBasicAudio::kSilence;
    const int level = int((std::log10(double(volume)) - 2) * 5000);
    return std::clamp(level, IBasicAudio::kSilence, 0);
}

HRESULT SetSourceGraphVolume(CPipSourceGraph* graph, int volume)
{
    return graph && graph->m_audio ? graph->m_audio->SetVolume(PipVolumeLevel(volume)) : S_OK;
}

HRESULT ResetPipBackground(CPipSourceGraph* graph)
{
    return graph && graph->m_filter ? graph->m_filter->ResetBackground() : S_OK;
}

HRESULT SetPipMaskFile(CPipSourceGraph* graph, const QString* path)
{
    return graph && graph->m_filter ? graph->m_filter->SetMaskFile(path) : S_OK;
}
