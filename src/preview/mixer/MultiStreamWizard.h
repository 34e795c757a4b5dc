#pragma once

#include "platform/stock/video/VideoInterfaces.h"
#include "preview/mixer/MultiStreamRenderEngine.h"

#include <map>

/// The one presenter behind the renderers of all the session's graphs. It keeps each source's latest frame by
/// reference, and puts it on the device only when the mixer draws it. An unknown source gives VFW_E_NOT_FOUND.
///
/// Lock order: the wizard's or the engine's lock, the mixer's, the sources'. No renderer is called under any of them.
class CMultiStreamWizard final : public CUnknown, public IVMRSurfaceAllocator9, private SourceTextures {
public:
    struct VideoPosition {
        QRect source;
        QRect destination;
    };

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Succeeds once at most, even after `Terminate`.
    HRESULT Initialize(const MixerPreviewParams& params);
    /// VFW_E_WRONG_STATE while a source is attached.
    HRESULT Terminate();

    /// Binds a renderless renderer that is in a graph. Both are kept alive until the source is detached.
    Result<SourceId> Attach(SourceRecord source, IBaseFilter& renderer);
    /// A source whose pictures come from the presenter that shows the graph's video itself, through
    /// `InitializeDevice` and `PresentImage` under the identifier given back. The graph is kept until it is detached.
    Result<SourceId> AttachFed(SourceRecord source, IFilterGraph& graph);
    /// Disconnects the renderer, which must be stopped for that, and leaves it in its graph.
    HRESULT Detach(SourceId id);
    HRESULT RenderFrame(MutableByteSpan buffer);
    struct FilmsWait {
        REFERENCE_TIME wait = 0;          ///< How long its pictures have waited for the mix, smoothed.
        REFERENCE_TIME frameDuration = 0; ///< Between two of its pictures, by their times; 0 while not known.
    };
    /// When a new picture of the film was mixed since the last call; empty otherwise. On the thread that mixes.
    std::optional<FilmsWait> TakeFilmsWait();

    /// Null unless initialised.
    std::shared_ptr<CMultiStreamRenderEngine> GetRenderEngine() const { return m_engine.Get(); }
    HRESULT CheckSourceId(SourceId id) const { return FindSource(id) ? S_OK : VFW_E_NOT_FOUND; }
    Result<ComPtr<IFilterGraph>> GetGraph(SourceId id) const;
    Result<QSize> GetVideoSize(SourceId id) const;
    /// The size of the first source that plays a DVD.
    std::optional<QSize> GetNativeVideoSize() const;
    /// That picture, or else one of the output's size, and where it lies in a window that shows the output.
    VideoPosition GetVideoPosition(QSize window) const;

    HRESULT InitializeDevice(SourceId id, const ffmpeg::PictureFormat& format) override;
    HRESULT TerminateDevice(SourceId id) override { return CheckSourceId(id); }
    HRESULT PresentImage(SourceId id, const VideoFrame& frame) override;
    REFERENCE_TIME GetPresentationDelay(SourceId id) override;

private:
    struct MultiStream_VideoSource;
    using SourcePtr = std::shared_ptr<MultiStream_VideoSource>;

    Result<std::shared_ptr<const gfx::Texture>> GetTexture(gfx::Context& context, SourceId id, QSize drawnAt) override;
    void ReleaseSourceSurfaces() override;
    std::optional<ScaledPicture> ScaledPictureOf(SourceId id, QSize drawnAt) override;

    SourcePtr FindSource(SourceId id) const;
    /// On the thread that mixes, before each frame.
    void TimeTheFilmsWait();
    std::map<SourceId, SourcePtr> AllSources() const;

    std::mutex m_mutex; ///< Keeps the mixer's frames in step with the sources, and the engine in place meanwhile.
    std::atomic<const MixerPreviewParams*> m_params = nullptr;
    Guarded<std::shared_ptr<CMultiStreamRenderEngine>> m_engine;
    SourceId m_lastId = 0;
    struct FilmMixed {
        int64_t number = 0;
        REFERENCE_TIME start = 0;
    };
    FilmMixed m_filmMixed; ///< The film's last picture that was mixed; the mixing thread's.
    /// The tick that the frame being mixed is for, 0 when not known, and the pacer's period. The mixing thread writes
    /// them; a picture taken on another thread reads them.
    std::atomic<REFERENCE_TIME> m_mixedFor = 0;
    std::atomic<REFERENCE_TIME> m_period = 0;
    std::mutex m_filmWaitMutex;
    std::optional<REFERENCE_TIME> m_filmWait;
    REFERENCE_TIME m_filmFrameDuration = 0;
    bool m_filmWaitFresh = false;

    mutable std::mutex m_sourcesMutex;
    std::map<SourceId, SourcePtr> m_sources;
};
