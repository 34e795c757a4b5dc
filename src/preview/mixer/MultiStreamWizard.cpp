#include "preview/mixer/MultiStreamWizard.h"

#include "platform/graph/PictureCadence.h"
#include "platform/stock/video/BilinearScaler.h"
#include "preview/OutputRects.h"

namespace {

/// A slide mask is announced with the frame that follows this many.
constexpr int64_t kFramesBeforeMaskShows = 3;

struct NumberedFrame {
    VideoFrame frame;
    int64_t number = 0;
    REFERENCE_TIME presentedAt = 0; ///< The steady time.
};

/// A source's latest frame, and the one before it.
struct PresentedFrames {
    NumberedFrame latest;
    NumberedFrame before;
};

/// Each mixed picture of the film moves the smoothed wait by this share of the difference.
constexpr int kWaitSmoothing = 8;

/// The picture of `source` that the frame mixed for the tick at `tick`, 0 when not known, shows. The film's picture
/// that came for the next tick is left to it when the mix of this one starts late, as on a busy machine: taken then, it
/// was seen a period early, and the one before it never. The film's pictures, which the ticks keep their place among,
/// come half a period before their tick; any other source's latest is taken.
template <class Source>
NumberedFrame FrameToMix(const Source& source, REFERENCE_TIME tick, REFERENCE_TIME period)
{
    const PresentedFrames frames = source.frames.Get();
    if (source.description->nKind != SourceKind::Player || tick == 0 || frames.before.number == 0)
        return frames.latest;
    const REFERENCE_TIME nextTicks = tick + period / 4;
    const bool forNextTick = frames.latest.presentedAt > nextTicks && frames.before.presentedAt <= nextTicks &&
                             frames.latest.presentedAt - frames.before.presentedAt < 2 * period;
    return forNextTick ? frames.before : frames.latest;
}

} // namespace

struct CMultiStreamWizard::MultiStream_VideoSource {
    const SourceRecord description;
    const ComPtr<IFilterGraph> graph;
    const ComPtr<IBaseFilter> renderer;
    const ComPtr<IVMRSurfaceAllocatorNotify9> notify;
    Guarded<QSize> imageSize;
    Guarded<PresentedFrames> frames;
    int64_t presented = 0; ///< The streaming thread's.

    /// These are used under the engine's lock.
    std::shared_ptr<gfx::Texture> texture;
    int64_t uploaded = 0;
    /// The size that the uploaded picture was scaled to, or empty.
    QSize uploadedAt;
    YuvScaler scaler;
};

namespace {

/// The size that a 4:2:0 picture can be scaled down to on the processor before it goes up, so that the device takes a
/// texel of each plane a pixel where it would filter four; empty when it is to go up as it is.
QSize ScaledSizeFor(const gfx::Pixels& pixels, QSize drawnAt)
{
    const bool smaller = drawnAt.width() <= pixels.size.width() && drawnAt.height() <= pixels.size.height();
    return pixels.layout == gfx::PixelLayout::Planar420 && !drawnAt.isEmpty() && smaller && drawnAt != pixels.size
               ? drawnAt
               : QSize();
}

} // namespace

void* CMultiStreamWizard::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IVMRSurfaceAllocator9, IVMRImagePresenter9>(this, iid);
}

HRESULT CMultiStreamWizard::Initialize(const MixerPreviewParams& params)
{
    std::lock_guard lock(m_mutex);
    if (m_params)
        return VFW_E_WRONG_STATE;
    if (!params.effects)
        return E_INVALIDARG;
    const auto engine = std::make_shared<CMultiStreamRenderEngine>(static_cast<SourceTextures&>(*this), params);
    m_params = &params;
    m_engine.Set(engine);
    return S_OK;
}

HRESULT CMultiStreamWizard::Terminate()
{
    std::lock_guard lock(m_mutex);
    if (!AllSources().empty())
        return VFW_E_WRONG_STATE;
    if (const auto engine = m_engine.Exchange(nullptr))
        return engine->Terminate();
    return S_OK;
}

Result<SourceId> CMultiStreamWizard::Attach(SourceRecord description, IBaseFilter& renderer)
{
    IFilterGraph* graph = renderer.Graph();
    const auto config = ComQuery<IVMRFilterConfig9>(&renderer);
    if (!graph || !config)
        return Failure{graph ? E_NOINTERFACE : E_FAIL};
    const auto notify = ComQuery<IVMRSurfaceAllocatorNotify9>(&renderer);

    std::unique_lock lock(m_mutex);
    if (!GetRenderEngine() || config->GetRenderingMode() != VMR9Mode::Renderless)
        return Failure{VFW_E_WRONG_STATE};
    const SourceId id = ++m_lastId;
    {
        std::lock_guard sourcesLock(m_sourcesMutex);
        m_sources[id] = std::make_shared<MultiStream_VideoSource>(std::move(description), graph, &renderer, notify);
    }
    lock.unlock();
    notify->AdviseSurfaceAllocator(id, this);
    return id;
}

Result<SourceId> CMultiStreamWizard::AttachFed(SourceRecord description, IFilterGraph& graph)
{
    std::unique_lock lock(m_mutex);
    if (!GetRenderEngine())
        return Failure{VFW_E_WRONG_STATE};
    const SourceId id = ++m_lastId;
    std::lock_guard sourcesLock(m_sourcesMutex);
    m_sources[id] = std::make_shared<MultiStream_VideoSource>(std::move(description), &graph, nullptr, nullptr);
    return id;
}

HRESULT CMultiStreamWizard::Detach(SourceId id)
{
    const auto engine = GetRenderEngine();
    if (!engine)
        return VFW_E_WRONG_STATE;
    const SourcePtr source = FindSource(id);
    if (!source)
        return VFW_E_NOT_FOUND;
    if (source->renderer) {
        for (IPin* pin : source->renderer->EnumPins())
            RETURN_IF_FAILED(source->graph->Disconnect(*pin));
    }
    if (source->notify)
        source->notify->AdviseSurfaceAllocator(id, nullptr);

    std::lock_guard lock(m_mutex);
    // A renderer that was never connected has no frame to delete. Afterwards the mixer no longer holds the source, so
    // that its graph cannot come to an end on the device's thread.
    engine->GetMixerControl().DeleteVideoSource(id);
    std::lock_guard sourcesLock(m_sourcesMutex);
    m_sources.erase(id);
    return S_OK;
}

HRESULT CMultiStreamWizard::RenderFrame(MutableByteSpan buffer)
{
    // The tick that this frame is mixed for follows the latest one that the pacer made known, unless that lies further
    // back, as when the pacer starts again.
    const std::optional<PictureCadence> cadence = CurrentPictureCadence();
    const REFERENCE_TIME next = cadence ? cadence->tick + cadence->period : 0;
    m_period = cadence ? cadence->period : 0;
    m_mixedFor = cadence && SteadyTime() - next < cadence->period ? next : 0;
    TimeTheFilmsWait();
    const auto engine = GetRenderEngine();
    return engine ? engine->Render(buffer) : VFW_E_WRONG_STATE;
}

void CMultiStreamWizard::TimeTheFilmsWait()
{
    // The film's latest picture is taken under the sources' lock: a copy of its source would keep the source, and its
    // record, a moment past a detach that has returned.
    NumberedFrame latest;
    {
        std::lock_guard lock(m_sourcesMutex);
        const auto film = std::ranges::find_if(
            m_sources, [](const auto& entry) { return entry.second->description->nKind == SourceKind::Player; });
        if (film == m_sources.end())
            return;
        latest = FrameToMix(*film->second, m_mixedFor, m_period);
    }
    const std::optional<REFERENCE_TIME> start =
        latest.frame.sample ? latest.frame.sample->Properties().start : std::nullopt;
    if (latest.number == 0 || latest.number == m_filmMixed.number || !start)
        return;
    const FilmMixed before = std::exchange(m_filmMixed, {latest.number, *start});
    // From the picture's coming to the tick that takes it, however late the mix starts.
    const REFERENCE_TIME mixedFor = m_mixedFor;
    const REFERENCE_TIME wait = (mixedFor != 0 ? std::min(mixedFor, SteadyTime()) : SteadyTime()) - latest.presentedAt;
    const std::lock_guard lock(m_filmWaitMutex);
    m_filmWait = m_filmWait ? *m_filmWait + (wait - *m_filmWait) / kWaitSmoothing : wait;
    m_filmWaitFresh = true;
    if (latest.number > before.number && *start > before.start)
        m_filmFrameDuration = (*start - before.start) / (latest.number - before.number);
}

std::optional<CMultiStreamWizard::FilmsWait> CMultiStreamWizard::TakeFilmsWait()
{
    const std::lock_guard lock(m_filmWaitMutex);
    if (!std::exchange(m_filmWaitFresh, false) || !m_filmWait)
        return std::nullopt;
    return FilmsWait{*m_filmWait, m_filmFrameDuration};
}

CMultiStreamWizard::SourcePtr CMultiStreamWizard::FindSource(SourceId id) const
{
    std::lock_guard lock(m_sourcesMutex);
    const auto found = m_sources.find(id);
    return found != m_sources.end() ? found->second : nullptr;
}

std::map<SourceId, CMultiStreamWizard::SourcePtr> CMultiStreamWizard::AllSources() const
{
    std::lock_guard lock(m_sourcesMutex);
    return m_sources;
}

Result<ComPtr<IFilterGraph>> CMultiStreamWizard::GetGraph(SourceId id) const
{
    if (const SourcePtr source = FindSource(id))
        return source->graph;
    return Failure{VFW_E_NOT_FOUND};
}

Result<QSize> CMultiStreamWizard::GetVideoSize(SourceId id) const
{
    if (const SourcePtr source = FindSource(id))
        return source->imageSize.Get().expandedTo({0, 0});
    return Failure{VFW_E_NOT_FOUND};
}

std::optional<QSize> CMultiStreamWizard::GetNativeVideoSize() const
{
    for (const auto& [id, source] : AllSources()) {
        const QSize size = source->imageSize.Get();
        if (source->description->pAttachedGraph && !size.isEmpty() && source->graph->FindFilterByName("DVD Navigator"))
            return size;
    }
    return std::nullopt;
}

CMultiStreamWizard::VideoPosition CMultiStreamWizard::GetVideoPosition(QSize window) const
{
    const MixerPreviewParams* params = m_params;
    if (!params)
        return {};
    const QSize output(params->width, params->height);
    const QSize native = GetNativeVideoSize().value_or(output);
    const QRectF box =
        ComputeSourceOutputRects(SourceKind::Player, native, output, params->effects->aspectMode).picture;
    const QPoint from(int(box.left() * window.width()), int(box.top() * window.height()));
    const QPoint to(int(box.right() * window.width()), int(box.bottom() * window.height()));
    return {{QPoint(), native}, {from, QSize(to.x() - from.x(), to.y() - from.y())}};
}

HRESULT CMultiStreamWizard::InitializeDevice(SourceId id, const ffmpeg::PictureFormat& format)
{
    std::lock_guard lock(m_mutex);
    const SourcePtr source = FindSource(id);
    if (!source)
        return VFW_E_NOT_FOUND;
    source->imageSize.Set(format.size);
    return GetRenderEngine()->GetMixerControl().AddVideoSource(source->description, id, format.size);
}

HRESULT CMultiStreamWizard::PresentImage(SourceId id, const VideoFrame& frame)
{
    const SourcePtr source = FindSource(id);
    if (!source)
        return VFW_E_NOT_FOUND;
    source->frames.Exchange({{frame, ++source->presented, SteadyTime()}, source->frames.Get().latest});

    SOURCE_GRAPH_PARAM& description = *source->description;
    description.fPresentedProgress = description.fProgress.load();
    const int64_t before = description.nPresentedFrames++;
    if (description.nKind == SourceKind::SlideMask && before == kFramesBeforeMaskShows && description.onMaskShown)
        description.onMaskShown();
    return S_OK;
}

REFERENCE_TIME CMultiStreamWizard::GetPresentationDelay(SourceId)
{
    const auto engine = GetRenderEngine();
    return engine ? engine->PresentationDelay() : 0;
}

Result<std::shared_ptr<const gfx::Texture>> CMultiStreamWizard::GetTexture(gfx::Context& context, SourceId id,
                                                                           QSize drawnAt)
{
    const SourcePtr source = FindSource(id);
    if (!source)
        return Failure{VFW_E_NOT_FOUND};
    const NumberedFrame latest = FrameToMix(*source, m_mixedFor, m_period);
    const int64_t number = latest.number;
    if (number == 0)
        return source->texture;
    const gfx::Pixels pixels = latest.frame.Pixels();
    const QSize scaledSize = ScaledSizeFor(pixels, drawnAt);
    if (number != source->uploaded || scaledSize != source->uploadedAt) {
        if (!source->texture)
            source->texture = std::make_shared<gfx::Texture>();
        const gfx::Pixels uploaded = scaledSize.isEmpty() ? pixels : source->scaler.ScaledTo(pixels, scaledSize);
        if (const HRESULT result = context.Upload(*source->texture, uploaded); Failed(result))
            return Failure{result};
        source->uploaded = number;
        source->uploadedAt = scaledSize;
    }
    return source->texture;
}

std::optional<SourceTextures::ScaledPicture> CMultiStreamWizard::ScaledPictureOf(SourceId id, QSize drawnAt)
{
    const SourcePtr source = FindSource(id);
    if (!source)
        return std::nullopt;
    const NumberedFrame latest = FrameToMix(*source, m_mixedFor, m_period);
    const gfx::Pixels pixels = latest.frame.Pixels();
    const QSize scaledSize = ScaledSizeFor(pixels, drawnAt);
    if (latest.number == 0 || scaledSize.isEmpty())
        return std::nullopt;
    return ScaledPicture{source->scaler.ScaledTo(pixels, scaledSize), source};
}

void CMultiStreamWizard::ReleaseSourceSurfaces()
{
    std::lock_guard lock(m_sourcesMutex);
    for (const auto& [id, source] : m_sources) {
        source->texture = nullptr;
        source->uploaded = 0;
        source->uploadedAt = {};
    }
}
