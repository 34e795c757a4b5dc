#pragma once

#include "platform/gfx/Device.h"
#include "preview/mixer/GeometricSceneEffects.h"
#include "preview/mixer/MultiStreamMixerControl.h"
#include "preview/mixer/ShaderSceneEffect.h"

#include <functional>

/// Owns the render device and the mixer, and makes one mixed frame whenever it is asked. It has no clock of its own.
class CMultiStreamRenderEngine {
public:
    CMultiStreamRenderEngine(SourceTextures& textures, const MixerPreviewParams& params);

    /// Makes the device, or after its loss a new one; the sources' pictures go up again when they are next drawn.
    HRESULT ResetDevice();
    /// Draws a frame, copies it into `buffer` unless that is empty, and serves the captures that are due. After a
    /// failure the buffer holds no new frame. The first frame that the device draws makes it, unless `ResetDevice` did.
    HRESULT Render(MutableByteSpan buffer);

    CMultiStreamMixerControl& GetMixerControl() { return m_mixer; }
    /// How many pictures have gone up to the present device.
    int64_t UploadCount();

    /// How long a source's picture takes from its presenting to the screen, on average: half a frame's wait for the
    /// next frame, then the drawing of that frame and its way to the screen.
    REFERENCE_TIME PresentationDelay() const;
    /// What a frame takes from its tick to the screen, as the preview measures it. Until it is given, the drawing's
    /// own cost and an allowance for the rest stand for it.
    void SetShowingDelay(REFERENCE_TIME delay) { m_showingDelay = delay; }

    /// Whether the frames to come leave the karaoke title to the preview, where it would be laid over the rest as it
    /// is: the preview draws the same lyrics over them itself, at the time that each of its pictures is seen. Off at
    /// first.
    void LeaveTitleToPreview(bool leave) { m_titleToPreview = leave; }
    /// Whether the latest frame left out a karaoke title that it would have shown.
    bool TitleLeftOut() const { return m_mixer.TitleLeftOut(); }

    /// In hundredths of a frame a second, from 1 to 100000.
    HRESULT SetFrameRate(int rate);
    /// That rate, as whole milliseconds between frames make it.
    int GetFrameRateAvg() const;
    /// The rate that frames were measured to come at; nothing measures them, so it is 0.
    int GetFrameRate();
    /// The layer of controls drawn over the mix; the preview has none, so it is null.
    void* GetUILayer() const { return nullptr; }
    /// Lets the mixer go: later frames fail with E_UNEXPECTED. The device stays until the engine goes.
    HRESULT Terminate();

    /// The animation clock of the scene effects: the frames delivered times the output's frame interval.
    int64_t ClockMilliseconds() const;
    /// The karaoke scene and post-processing effect shaders seen so far, for tests of their compiling.
    const CShaderSceneEffect* ShaderEffect() const { return m_effects.shader.get(); }
    /// Called on the device's thread when a scene wants the karaoke sprite clip and none plays.
    void SetSpriteClipRequest(std::function<void()> request) { m_requestSpriteClip = std::move(request); }

private:
    struct SceneEffects {
        std::unique_ptr<scene::CTiltedPictureSceneEffect> tilted;
        std::unique_ptr<scene::CWaterSceneEffect> water;
        std::unique_ptr<scene::CRippleSceneEffect> lens;
        std::unique_ptr<CShaderSceneEffect> shader;
        std::unique_ptr<scene::CLitCubeSceneEffect> cube;
        std::unique_ptr<scene::CWaveSceneEffect> wave;
    };

    HRESULT CreateDevice();
    /// Mixes a frame that needs nothing of the device without it; false when the device is to draw it.
    bool DrawOnProcessor(MutableByteSpan buffer);
    HRESULT DrawFrame(gfx::Context& context, MutableByteSpan buffer);
    /// Draws the karaoke scene into the overlay target; false when there was no title to draw it with.
    Result<bool> DrawKaraokeScene(gfx::Context& context, int scene, int64_t clock);
    HRESULT DrawPostProcessing(gfx::Context& context, int kind, int64_t clock);
    CShaderSceneEffect& ShaderEffect(gfx::Context& context);
    void RequestSpriteClip();

    SourceTextures& m_textures;
    const MixerPreviewParams& m_params;
    CMultiStreamMixerControl m_mixer;
    std::atomic<int> m_intervalMilliseconds = 33;
    /// What a frame has taken to draw, smoothed.
    std::atomic<REFERENCE_TIME> m_renderCost = 0;
    std::atomic<REFERENCE_TIME> m_showingDelay = -1;
    std::atomic<bool> m_titleToPreview = false;

    std::mutex m_mutex;                    ///< Before the mixer's lock; guards the members below.
    std::unique_ptr<gfx::Device> m_device; ///< Null while it is lost.
    std::optional<gfx::Texture> m_backBuffer;
    /// Where the captures are drawn while the mixer does not clear the back buffer.
    std::optional<gfx::Texture> m_captureTarget;
    /// The mixed picture while a post-processing effect follows, and the karaoke scene over the title.
    std::optional<gfx::Texture> m_sceneTarget;
    std::optional<gfx::Texture> m_overlayTarget;
    /// Made on the first frame that needs each, kept until the device goes.
    SceneEffects m_effects;
    int64_t m_framesDelivered = 0;
    bool m_terminated = false;
    /// The karaoke sprite clip was asked for once already.
    bool m_spriteNotice = false;
    std::function<void()> m_requestSpriteClip;
};
