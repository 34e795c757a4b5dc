#pragma once

#include "platform/gfx/Device.h"
#include "preview/mixer/MultiStreamMixerControl.h"

/// Owns the render device and the mixer, and makes one mixed frame whenever it is asked. It has no clock of its own.
class CMultiStreamRenderEngine {
public:
    CMultiStreamRenderEngine(SourceTextures& textures, const MixerPreviewParams& params);

    /// Makes the device, or after its loss a new one; the sources' pictures go up again when they are next drawn.
    HRESULT ResetDevice();
    /// Draws a frame, copies it into `buffer` unless that is empty, and serves the captures that are due. After a
    /// failure the buffer holds no new frame.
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

    /// In hundredths of a frame a second, from 1 to 100000.
    HRESULT SetFrameRate(int rate);
    /// That rate, as whole milliseconds between frames make it.
    int GetFrameRateAvg() const;

private:
    HRESULT CreateDevice();
    HRESULT DrawFrame(gfx::Context& context, MutableByteSpan buffer);

    SourceTextures& m_textures;
    const MixerPreviewParams& m_params;
    CMultiStreamMixerControl m_mixer;
    std::atomic<int> m_intervalMilliseconds = 33;
    /// What a frame has taken to draw, smoothed.
    std::atomic<REFERENCE_TIME> m_renderCost = 0;
    std::atomic<REFERENCE_TIME> m_showingDelay = -1;

    std::mutex m_mutex;                    ///< Before the mixer's lock; guards the members below.
    std::unique_ptr<gfx::Device> m_device; ///< Null while it is lost.
    std::optional<gfx::Texture> m_backBuffer;
    /// Where the captures are drawn while the mixer does not clear the back buffer.
    std::optional<gfx::Texture> m_captureTarget;
};
