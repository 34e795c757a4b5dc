/*
 * Produces one finished frame per call, on the processor when the mixer can manage that and on a
 * graphics device otherwise. On the device a karaoke scene is drawn into an overlay first, the
 * mixer then draws the sources with that overlay as the title, post-processing moves the result to
 * the back buffer, and the captures follow the copy to the caller. The count of delivered frames
 * serves as the clock of the effects. The device, its targets and the effects are used under
 * `m_mutex` and are replaced together when the device is made anew.
 */
#include "preview/mixer/MultiStreamRenderEngine.h"

namespace {

// Frame rates are whole numbers of hundredths, so 29.97 frames a second is 2997. Dividing
// `kHighestRate` by such a rate gives the interval in milliseconds.
constexpr int kRateScale = 100;
/// A frame every millisecond.
constexpr int kHighestRate = 1000 * kRateScale;
/// Each frame moves the smoothed cost of drawing by this share of the difference.
constexpr int kCostSmoothing = 8;
/// What a mixed frame takes after the mixer until the preview has measured it: the overlays, the effects, the copies to
/// the camera and the recorder, and the window's painting.
constexpr REFERENCE_TIME kRoadToWindow = 8 * kUnitsPerMillisecond;

/// The karaoke title is laid over the rest as it is, and last, where no karaoke scene draws with it and no
/// post-processing effect moves the whole frame: the preview can draw the same lyrics itself then.
bool TitleLaidAsItIs(const EffectSelection& effects)
{
    const bool scene = effects.karaokeScene >= 1 && effects.karaokeScene <= 6;
    const bool postProcessing = effects.postProcessingKind >= 1 && effects.postProcessingKind <= 45;
    return !scene && !postProcessing;
}

} // namespace

CMultiStreamRenderEngine::CMultiStreamRenderEngine(SourceTextures& textures, const MixerPreviewParams& params)
    : m_textures(textures), m_params(params), m_mixer(textures, params)
{
    // The range is tested before the conversion to int. A rate of 0 or one out of range leaves the
    // interval at its initial value.
    if (const float rate = params.frameRate * kRateScale; rate >= 1 && rate <= kHighestRate)
        SetFrameRate(int(rate));
}

HRESULT CMultiStreamRenderEngine::ResetDevice()
{
    std::lock_guard lock(m_mutex);
    return CreateDevice();
}

// Expects `m_mutex` to be held, as `Render` comes here with it. What was made on the old device is
// let go before the device itself. After a failure `m_device` stays null, so the next frame that
// needs it tries again.
HRESULT CMultiStreamRenderEngine::CreateDevice()
{
    m_textures.ReleaseSourceSurfaces();
    m_effects = {};
    m_backBuffer.emplace();
    m_captureTarget.emplace();
    m_sceneTarget.emplace();
    m_overlayTarget.emplace();
    m_device = nullptr;

    auto device = gfx::Device::Create();
    if (!device)
        return device.Code();
    // Only the back buffer gets its size here. The other targets are empty until a frame needs
    // them, which the size comparisons before their use find out.
    RETURN_IF_FAILED((*device)->Run([this](gfx::Context& context) {
        return context.MakeTarget(*m_backBuffer, {m_params.width, m_params.height});
    }));
    m_device = std::move(*device);
    return S_OK;
}

HRESULT CMultiStreamRenderEngine::Render(MutableByteSpan buffer)
{
    std::lock_guard lock(m_mutex);
    if (m_terminated)
        return E_UNEXPECTED;
    const REFERENCE_TIME start = SteadyTime();
    // Set before either way of drawing, because both decide by it whether the title belongs in the
    // frame.
    m_mixer.LeaveTitleOut(m_titleToPreview && TitleLaidAsItIs(*m_params.effects));
    // The device, and with it the graphics driver, is made by the first frame that needs it: a film alone never does.
    const auto drawOnDevice = [&] {
        if (!m_device)
            RETURN_IF_FAILED(CreateDevice());
        return m_device->Run([&](gfx::Context& context) { return DrawFrame(context, buffer); });
    };
    // A refusal from the processor leaves the buffer and the frame count untouched, so the device
    // can draw the same frame from the start.
    const HRESULT result = DrawOnProcessor(buffer) ? S_OK : drawOnDevice();
    // The frame still fails, and the next one that needs the device makes a new one.
    if (result == gfx::kDeviceLost)
        m_device = nullptr;
    else if (Succeeded(result))
        m_renderCost = m_renderCost.load() + (SteadyTime() - start - m_renderCost.load()) / kCostSmoothing;
    return result;
}

bool CMultiStreamRenderEngine::DrawOnProcessor(MutableByteSpan buffer)
{
    const EffectSelection& effects = *m_params.effects;
    const bool plain = effects.karaokeScene < 1 || effects.karaokeScene > 6;
    const bool postProcessing = effects.postProcessingKind >= 1 && effects.postProcessingKind <= 45;
    // The mixer is asked last, since its success writes the buffer and uses up the captures due. A
    // frame laid over the previous one needs the back buffer, and a requested capture needs the
    // device, so both are left to `DrawFrame`.
    if (!plain || postProcessing || !effects.clear || effects.captureRequest != CaptureReason::None ||
        !m_mixer.RenderOnProcessor(buffer))
        return false;
    ++m_framesDelivered;
    return true;
}

HRESULT CMultiStreamRenderEngine::DrawFrame(gfx::Context& context, MutableByteSpan buffer)
{
    EffectSelection& effects = *m_params.effects;
    const int scene = effects.karaokeScene;
    const int kind = effects.postProcessingKind;
    // Read before the count goes up, so the first frame is at 0.
    const int64_t clock = ClockMilliseconds();
    ++m_framesDelivered;

    // The scene sets a target of its own, so it has to be finished before the target of the mixing
    // is chosen.
    const Result<bool> sceneDrawn = scene >= 1 && scene <= 6 ? DrawKaraokeScene(context, scene, clock) : false;
    if (!sceneDrawn)
        return sceneDrawn.Code();
    const bool postProcessing = kind >= 1 && kind <= 45;
    if (postProcessing && m_sceneTarget->Size() != m_backBuffer->Size())
        RETURN_IF_FAILED(context.MakeTarget(*m_sceneTarget, m_backBuffer->Size()));
    context.SetTarget(postProcessing ? *m_sceneTarget : *m_backBuffer);
    if (effects.clear)
        context.Clear(m_mixer.GetBackgroundColor());
    // With no scene drawn, null lets the mixer use the title source's own picture.
    const auto captures = m_mixer.Render(context, *sceneDrawn ? &*m_overlayTarget : nullptr);
    if (!captures)
        return captures.Code();
    // Drawn while the scene target is still set, so that the border goes through the effect with
    // the picture.
    if (kind == 5 || kind == 6)
        scene::DrawFrameBorder(context, 0xFFDDDD00, 0.05f);
    if (postProcessing) {
        context.SetTarget(*m_backBuffer);
        RETURN_IF_FAILED(DrawPostProcessing(context, kind, clock));
    }
    // An empty buffer asks for no copy.
    if (!buffer.empty())
        RETURN_IF_FAILED(context.ReadBack(buffer));

    // A capture draws over the mixed frame, so it comes after the copy. A frame that the next one is drawn over keeps
    // no capture: they are drawn over a copy of it.
    const CaptureReason request = effects.captureRequest.exchange(CaptureReason::None);
    if (!effects.clear && (!captures->empty() || request != CaptureReason::None)) {
        if (m_captureTarget->Size() != m_backBuffer->Size())
            RETURN_IF_FAILED(context.MakeTarget(*m_captureTarget, m_backBuffer->Size()));
        context.SetTarget(*m_captureTarget);
        context.Draw(*m_backBuffer, {}, gfx::Blend::Opaque);
    }
    for (const SourceKind kind : *captures)
        RETURN_IF_FAILED(m_mixer.RenderSourceOfKind(context, kind, CaptureReason::None));
    // Kept apart from the list so that the reason reaches the owner; the list's captures carry
    // none.
    if (request != CaptureReason::None)
        RETURN_IF_FAILED(m_mixer.RenderSourceOfKind(context, SourceKind::Player, request));
    return context.Check();
}

int64_t CMultiStreamRenderEngine::ClockMilliseconds() const
{
    // Time follows the frames and not the wall clock, so a slow frame does not make an effect
    // jump. At 25 frames a second, 50 delivered frames make 2000 milliseconds.
    const double interval = m_params.frameRate > 0 ? 1000.0 / m_params.frameRate : m_intervalMilliseconds.load();
    return int64_t(double(m_framesDelivered) * interval);
}

void CMultiStreamRenderEngine::RequestSpriteClip()
{
    if (m_requestSpriteClip)
        m_requestSpriteClip();
}

CShaderSceneEffect& CMultiStreamRenderEngine::ShaderEffect(gfx::Context&)
{
    // Made at first use and kept until `CreateDevice` empties `m_effects`. Without parameters of
    // its own the engine takes the shared table.
    if (!m_effects.shader)
        m_effects.shader = std::make_unique<CShaderSceneEffect>(m_params.frameRate, m_backBuffer->Size(),
                                                                m_params.effectParams ? *m_params.effectParams
                                                                                      : Effect3DParamTable::Instance());
    return *m_effects.shader;
}

Result<bool> CMultiStreamRenderEngine::DrawKaraokeScene(gfx::Context& context, int scene, int64_t clock)
{
    const auto title = m_mixer.GetTextureOfKind(context, SourceKind::KaraokeTitle);
    if (!title)
        return Failure{title.Code()};
    // Without a title picture there is nothing to draw the scene with; false is a success and
    // leaves the overlay unused.
    if (!*title)
        return false;
    if (m_overlayTarget->Size() != m_backBuffer->Size())
        RETURN_IF_FAILED(context.MakeTarget(*m_overlayTarget, m_backBuffer->Size()));
    context.SetTarget(*m_overlayTarget);
    // The tilted effect is the same object that post-processing kinds 5 and 6 use, so it may exist
    // already.
    if (scene == 1) {
        if (!m_effects.tilted)
            m_effects.tilted = std::make_unique<scene::CTiltedPictureSceneEffect>(context, m_backBuffer->Size(), clock);
        m_effects.tilted->Render(context, **title, 0, scene::CTiltedPictureSceneEffect::Mode::Overlay, clock);
        return true;
    }
    struct Scene {
        int shader;
        int effect;
    };
    // Entries for scenes 2 to 6, as scene 1 has returned above and `DrawFrame` lets through
    // nothing over 6. Scene 4 takes the third entry, shader 24713 with effect 19.
    constexpr Scene kScenes[] = {{711, 7}, {24134, 18}, {24713, 19}, {24145, 20}, {24721, 21}};
    // Has to come before `ShaderEffect`, which makes the object tested here. The flag keeps the
    // request from being repeated with every frame.
    if (!m_effects.shader && !m_mixer.HasSourceOfKind(SourceKind::Sprite) && !m_spriteNotice) {
        m_spriteNotice = true;
        RequestSpriteClip();
    }
    CShaderSceneEffect& effect = ShaderEffect(context);
    const auto sprite = m_mixer.GetTextureOfKind(context, SourceKind::Sprite);
    const Scene chosen = kScenes[scene - 2];
    effect.LoadShader(chosen.shader);
    // A sprite that is missing or could not be fetched is passed as null and does not fail the
    // frame.
    effect.Apply(context, chosen.effect, sprite ? sprite->get() : nullptr, **title, true, clock);
    return true;
}

HRESULT CMultiStreamRenderEngine::DrawPostProcessing(gfx::Context& context, int kind, int64_t clock)
{
    const QSize size = m_backBuffer->Size();
    const gfx::Texture& picture = *m_sceneTarget;
    // The caller has set the back buffer as the target and lets through kinds 1 to 45. Effects are
    // made when first chosen, with the current clock as their start, and stay for later frames.
    switch (kind) {
    case 1:
        if (!m_effects.cube)
            m_effects.cube = std::make_unique<scene::CLitCubeSceneEffect>(context, size, clock);
        if (m_effects.cube->IsReady())
            m_effects.cube->Render(context, picture, clock);
        return S_OK;
    case 2:
        if (!m_effects.wave)
            m_effects.wave = std::make_unique<scene::CWaveSceneEffect>(context, size, clock);
        m_effects.wave->Render(context, picture, m_mixer.GetBackgroundColor(), clock);
        return S_OK;
    case 3:
        if (!m_effects.water)
            m_effects.water = std::make_unique<scene::CWaterSceneEffect>(context, size, clock);
        m_effects.water->Render(context, picture, clock);
        return S_OK;
    case 4:
        if (!m_effects.lens)
            m_effects.lens = std::make_unique<scene::CRippleSceneEffect>(context, size, clock);
        m_effects.lens->Render(context, picture, clock);
        return S_OK;
    case 5:
    case 6:
        if (!m_effects.tilted)
            m_effects.tilted = std::make_unique<scene::CTiltedPictureSceneEffect>(context, size, clock);
        m_effects.tilted->Render(context, picture, kind == 5 ? 0 : 1,
                                 scene::CTiltedPictureSceneEffect::Mode::Background, clock);
        return S_OK;
    // Kinds 7 to 45 share one shader effect and differ in the number passed to `Apply`. The sprite
    // clip is asked for only before that effect exists.
    default: {
        if (!m_effects.shader)
            RequestSpriteClip();
        CShaderSceneEffect& effect = ShaderEffect(context);
        effect.LoadShader(m_params.postProcessingId);
        const auto sprite = m_mixer.GetTextureOfKind(context, SourceKind::Sprite);
        effect.Apply(context, kind, sprite ? sprite->get() : nullptr, picture, false, clock);
        return S_OK;
    }
    }
}

HRESULT CMultiStreamRenderEngine::Terminate()
{
    // Waits for a frame in progress; later calls of `Render` return E_UNEXPECTED.
    std::lock_guard lock(m_mutex);
    m_terminated = true;
    return S_OK;
}

int CMultiStreamRenderEngine::GetFrameRate()
{
    // The frames' arrivals are not measured, so the interval between them is not known.
    return 0;
}

int64_t CMultiStreamRenderEngine::UploadCount()
{
    std::lock_guard lock(m_mutex);
    int64_t count = 0;
    // Without a device the count is 0, as when all frames so far were mixed on the processor.
    if (m_device) {
        m_device->Run([&](gfx::Context& context) {
            count = context.UploadCount();
            return S_OK;
        });
    }
    return count;
}

HRESULT CMultiStreamRenderEngine::SetFrameRate(int rate)
{
    // A rate of 0 would be a divisor below, and one above the highest would give an interval of 0,
    // by which `GetFrameRateAvg` divides.
    if (rate < 1 || rate > kHighestRate)
        return E_INVALIDARG;
    // Whole milliseconds: 2997 gives 33.
    m_intervalMilliseconds = kHighestRate / rate;
    return S_OK;
}

REFERENCE_TIME CMultiStreamRenderEngine::PresentationDelay() const
{
    // A negative value means that nothing has been measured yet, and the estimate takes its place.
    // With an interval of 40 ms and a drawing cost of 5 ms that is 20 + 5 + 8 = 33 ms; a measured
    // 12 ms gives 32.
    const REFERENCE_TIME measured = m_showingDelay;
    return m_intervalMilliseconds * kUnitsPerMillisecond / 2 +
           (measured >= 0 ? measured : m_renderCost + kRoadToWindow);
}

int CMultiStreamRenderEngine::GetFrameRateAvg() const
{
    // Worked back from the rounded interval, so a rate set as 2997 reads 3030.
    return kHighestRate / m_intervalMilliseconds;
}
