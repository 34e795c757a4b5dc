#include "preview/mixer/MultiStreamRenderEngine.h"

namespace {

constexpr int kRateScale = 100;
/// A frame every millisecond.
constexpr int kHighestRate = 1000 * kRateScale;
/// Each frame moves the smoothed cost of drawing by this share of the difference.
constexpr int kCostSmoothing = 8;
/// What a mixed frame takes after the mixer until the preview has measured it: the overlays, the effects, the copies to
/// the camera and the recorder, and the window's painting.
constexpr REFERENCE_TIME kRoadToWindow = 8 * kUnitsPerMillisecond;

} // namespace

CMultiStreamRenderEngine::CMultiStreamRenderEngine(SourceTextures& textures, const MixerPreviewParams& params)
    : m_textures(textures), m_params(params), m_mixer(textures, params)
{
    if (const float rate = params.frameRate * kRateScale; rate >= 1 && rate <= kHighestRate)
        SetFrameRate(int(rate));
}

HRESULT CMultiStreamRenderEngine::ResetDevice()
{
    std::lock_guard lock(m_mutex);
    return CreateDevice();
}

HRESULT CMultiStreamRenderEngine::CreateDevice()
{
    m_textures.ReleaseSourceSurfaces();
    m_backBuffer.emplace();
    m_captureTarget.emplace();
    m_device = nullptr;

    auto device = gfx::Device::Create();
    if (!device)
        return device.Code();
    RETURN_IF_FAILED((*device)->Run([this](gfx::Context& context) {
        return context.MakeTarget(*m_backBuffer, {m_params.width, m_params.height});
    }));
    m_device = std::move(*device);
    return S_OK;
}

HRESULT CMultiStreamRenderEngine::Render(MutableByteSpan buffer)
{
    std::lock_guard lock(m_mutex);
    if (!m_device)
        RETURN_IF_FAILED(CreateDevice());
    const REFERENCE_TIME start = SteadyTime();
    const HRESULT result = m_device->Run([&](gfx::Context& context) { return DrawFrame(context, buffer); });
    if (result == gfx::kDeviceLost)
        m_device = nullptr;
    else if (Succeeded(result))
        m_renderCost = m_renderCost.load() + (SteadyTime() - start - m_renderCost.load()) / kCostSmoothing;
    return result;
}

HRESULT CMultiStreamRenderEngine::DrawFrame(gfx::Context& context, MutableByteSpan buffer)
{
    EffectSelection& effects = *m_params.effects;
    context.SetTarget(*m_backBuffer);
    if (effects.clear)
        context.Clear(m_mixer.GetBackgroundColor());
    const auto captures = m_mixer.Render(context, nullptr);
    if (!captures)
        return captures.Code();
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
    if (request != CaptureReason::None)
        RETURN_IF_FAILED(m_mixer.RenderSourceOfKind(context, SourceKind::Player, request));
    return context.Check();
}

int64_t CMultiStreamRenderEngine::UploadCount()
{
    std::lock_guard lock(m_mutex);
    int64_t count = 0;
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
    if (rate < 1 || rate > kHighestRate)
        return E_INVALIDARG;
    m_intervalMilliseconds = kHighestRate / rate;
    return S_OK;
}

REFERENCE_TIME CMultiStreamRenderEngine::PresentationDelay() const
{
    const REFERENCE_TIME measured = m_showingDelay;
    return m_intervalMilliseconds * kUnitsPerMillisecond / 2 +
           (measured >= 0 ? measured : m_renderCost + kRoadToWindow);
}

int CMultiStreamRenderEngine::GetFrameRateAvg() const
{
    return kHighestRate / m_intervalMilliseconds;
}
