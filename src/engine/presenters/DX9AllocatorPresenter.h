#pragma once

// The base of the presenters that draw with the render device: frames in video surfaces, the user's pixel shaders,
// the resizers, subtitles, the on-screen display and the statistics, presented into the video pane.

#include "engine/presenters/PresentedFrames.h"
#include "engine/presenters/PresenterWindow.h"
#include "platform/gfx/Device.h"
#include "settings/SettingValues.h"
#include "subtitles/subpic/SubPicAllocatorPresenter.h"

#include <QImage>

class CPixelShaderCompiler;

namespace DSObjects {

/// The on-screen display's picture as the mixer record gives it: a copy of its pixels, taken under the allocator lock.
struct MixerBitmap {
    static constexpr uint32_t kDisable = 0x1;
    /// Asks the next paint to make the display's texture anew.
    static constexpr uint32_t kRebuild = 0x80000000;

    uint32_t flags = 0;
    QImage picture; ///< 32-bit, premultiplied alpha.
    QRect source;
    QRectF destination{0, 0, 1, 1}; ///< A fraction of the window.
    float alpha = 1;
    uint32_t colourKey = 0;
};

/// The statistics overlay and the tearing test, switched by the main window for every presenter.
struct PresenterFlags {
    static std::atomic<bool> showStatistics;
    static std::atomic<bool> tearingTest;
};

/// Colour controls answered by the presenter itself, as a mixer's proc-amp: brightness -100 to 100 (0), contrast 0 to
/// 2 (1), hue -180 to 180 degrees (0), saturation 0 to 2 (1).
struct ProcAmp {
    float brightness = 0;
    float contrast = 1;
    float hue = 0;
    float saturation = 1;

    bool IsNeutral() const { return brightness == 0 && contrast == 1 && hue == 0 && saturation == 1; }
    bool operator==(const ProcAmp&) const = default;
};

/// The subpictures' texture size for the setting `SPCMaxRes`, on a screen of that size.
QSize SubPicTextureSize(SubPicResolution resolution, QSize screen);
/// A device-independent bitmap of a surface: a 40-byte header, then 32-bit rows bottom-up. The caller holds the lock
/// that guards the surface.
Result<std::vector<uint8_t>> SurfaceBitmap(gfx::Device& device, const gfx::Texture& surface);

/// One compiled pixel shader of the user's chain.
struct ChainShader;

class CDX9AllocatorPresenter : public ISubPicAllocatorPresenterImpl, public IPresentedFrameTap {
public:
    /// Answered by every presenter of this family, for its owner.
    static constexpr IID kIid = "1E2B4B46-6F0A-4C6E-9C1D-3E2A5D8F7B10"_guid;
    static constexpr int kVideoSlotCount = 22;
    static constexpr int kJitterHistorySize = 125;
    /// No DirectX VA here.
    static constexpr const char* kDxvaModeText = "DXVA ";

    /// `window` is the pane that shows the pictures; the result carries the first failure.
    CDX9AllocatorPresenter(QWidget* window, HRESULT& result);
    ~CDX9AllocatorPresenter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    Result<ComPtr<IUnknown>> CreateRenderer() override { return Failure{E_NOTIMPL}; }
    bool Paint(bool all) override;
    /// A bitmap header and the current video surface's pixels, rows bottom-up.
    Result<std::vector<uint8_t>> GetDIB() override;
    HRESULT SetPixelShader(const QString& source, const QString& profile) override;

    /// The OSD's record. The picture is copied.
    void SetMixerBitmap(const MixerBitmap& bitmap);
    void SetProcAmp(const ProcAmp& values);
    ProcAmp GetProcAmp() const;

    /// The last picture presented into the pane, as it shows there.
    QImage Presented() const { return m_window.Presented(); }
    /// Where the presenter's pictures go; null gives them back to the pane.
    void SetPresentWindow(QWidget* window) { m_window.SetOwner(window ? window : m_pane); }
    /// The statistics' lines of text, as the overlay draws them.
    QStringList StatisticsText() const;
    /// For a test: the device behaves as a lost one from now on.
    HRESULT LoseDevice();

    /// Called on a streaming thread when the picture changes its shape, so that the owner places it anew.
    void SetPlacementHandler(std::function<void()> handler);
    void SetFrameTap(ComPtr<IVMRSurfaceAllocator9> sink, uintptr_t id) override { m_frameTap.Set(std::move(sink), id); }

    /// Clips both rectangles where the destination passes the surface of that size: each source edge moves by the
    /// same share. Both become empty when nothing of the destination lies on the surface.
    static void ClipRectsToSurface(QSize surface, QRect& source, QRect& destination);

protected:
    virtual HRESULT CreateRenderDevice();
    virtual HRESULT AllocateVideoSurfaces();
    virtual void ReleaseVideoSurfaces();
    virtual void OnDeviceRecreated() {}

    void NotifyPlacement();

    /// Runs on the device's thread; the allocator lock must be held, since the video surfaces are its.
    HRESULT RunOnDevice(const gfx::Device::Job& job);
    /// The adapter that the window is on.
    int AdapterOfWindow() const { return m_window.Screen().adapter; }

    /// Takes a frame for the current video surface. A plain surface keeps it as it came, and a paint draws it from
    /// there straight into the window, converted and scaled in one pass; a texture, and a surface that must be read
    /// or written, gets it as 32-bit RGB. Under the allocator lock.
    HRESULT LoadFrame(gfx::Context& context, const gfx::Pixels& pixels);
    /// Gives the current video surface the RGB of the frame that it keeps, if it has not yet got it. Under the
    /// allocator lock, on the device's thread.
    HRESULT ConvertCurrentSurface(gfx::Context& context);
    /// The tearing test's two red bars, clipped to the surface. Under the allocator lock, on the device's thread.
    void DrawTearingTest(gfx::Context& context);

    /// Frame counts and times, in 100 ns.
    void SetNominalFrameDuration(REFERENCE_TIME duration) { m_nominalFrameDuration = duration; }
    REFERENCE_TIME NominalFrameDuration() const { return m_nominalFrameDuration; }

    /// Where each shown picture goes besides the pane.
    PresentedFrameTap m_frameTap;
    int m_surfaceCount = 1;
    int m_currentSurface = 0;
    std::atomic<int> m_buffersInUse = 0;
    /// Under the allocator lock.
    std::array<std::unique_ptr<gfx::Texture>, kVideoSlotCount> m_videoSurfaces;
    /// Whether a slot is also a texture that shaders and quads may read, or a plain surface.
    std::array<bool, kVideoSlotCount> m_videoTextures{};

private:
    struct Drawing;
    /// A slot's frame as it came, with the size of its stored picture, and whether the surface still lacks its RGB.
    struct SlotFrame {
        std::unique_ptr<gfx::Texture> texture;
        QSize stored;
        bool unconverted = false;
    };

    /// The steps of a paint, on the device's thread.
    HRESULT DrawFrame(gfx::Context& context, bool all, Drawing& drawing);
    HRESULT RunShaderChain(gfx::Context& context, int& slot);
    HRESULT DrawVideo(gfx::Context& context, const gfx::Texture& video);
    HRESULT DrawIntoSurface(gfx::Context& context, gfx::Texture& surface, const gfx::Texture& frame, QSize stored);
    /// The current plain surface into `destination` of the back buffer, from `source` of the video.
    void DrawSurface(gfx::Context& context, const gfx::Texture& surface, QRect source, QRect destination);
    /// A picture of that size to read the back buffer into.
    QImage FreePicture(QSize size);
    void KeepPicture(const QImage& picture);
    void DrawMixerBitmap(gfx::Context& context, const QRect& window);
    HRESULT ApplyProcAmp(gfx::Context& context, const QRect& area);
    bool NeedsRecreation(HRESULT presented);
    void RecordJitter();
    HRESULT RecreateDevice();

    // The drawing operations of the resizers, the shader chain's copy and the overlays.
    HRESULT PrepareResizerShaders(float a);
    HRESULT CopyTextureToTarget(gfx::Context& context, const gfx::Texture& texture, const gfx::Program& shader);
    HRESULT ResizeTextureSimple(gfx::Context& context, const gfx::Texture& texture,
                                const std::array<Vector3, 4>& corners, gfx::Filter filter);
    HRESULT ResizeTextureBilinearShader(gfx::Context& context, const gfx::Texture& texture,
                                        const std::array<Vector3, 4>& corners);
    HRESULT ResizeTextureBicubicOnePass(gfx::Context& context, const gfx::Texture& texture,
                                        const std::array<Vector3, 4>& corners);
    HRESULT ResizeTextureBicubicTwoPass(gfx::Context& context, const gfx::Texture& texture,
                                        const std::array<Vector3, 4>& corners);
    HRESULT AlphaBlendTexture(gfx::Context& context, const QRect& source, const QRect& destination,
                              const gfx::Texture& texture);
    void DrawStatistics(gfx::Context& context);
    QImage StatisticsPicture(int width) const;

    QWidget* const m_pane;
    PresenterWindow m_window;
    std::unique_ptr<gfx::Device> m_device;
    int m_deviceAdapter = 0;
    PresenterScreen m_screen;
    bool m_syncFix = false;
    gfx::Filter m_stretchFilter = gfx::Filter::Linear;

    /// These live on the device's thread, and go with the device.
    std::unique_ptr<gfx::Texture> m_backBuffer;
    std::unique_ptr<gfx::Texture> m_upload;
    /// Under the allocator lock, as the video surfaces.
    std::array<SlotFrame, kVideoSlotCount> m_slotFrames;
    std::array<QImage, 2> m_pictures;
    std::unique_ptr<gfx::Texture> m_osdTexture;
    std::unique_ptr<gfx::Texture> m_statisticsTexture;
    std::unique_ptr<gfx::Texture> m_intermediate;
    std::unique_ptr<gfx::Texture> m_procAmpTarget;
    std::unique_ptr<gfx::Program> m_procAmpProgram;
    std::array<std::unique_ptr<gfx::Program>, 3> m_resizerShaders;
    float m_bicubicA = 0;
    bool m_resizersTried = false;
    std::vector<std::unique_ptr<ChainShader>> m_shaderChain;
    std::unique_ptr<CPixelShaderCompiler> m_compiler;

    std::mutex m_placementMutex; ///< Guards the handler.
    std::function<void()> m_placementHandler;

    mutable std::mutex m_mixerMutex; ///< Guards the three below; taken inside the allocator lock.
    MixerBitmap m_mixerBitmap;
    ProcAmp m_procAmp;
    QString m_mixerOutputName;

    std::array<REFERENCE_TIME, kJitterHistorySize> m_jitter{};
    int m_jitterIndex = 0;
    REFERENCE_TIME m_lastPresent = 0;
    std::atomic<REFERENCE_TIME> m_nominalFrameDuration = 0;
    double m_averageFrameRate = 0;

protected:
    int m_tearingTestX = 0;
    double AverageFrameRate() const { return m_averageFrameRate; }
    /// The subtype that a mixer writes into the surfaces, for the statistics; none without a mixer.
    void SetMixerOutputName(const QString& name)
    {
        const std::lock_guard lock(m_mixerMutex);
        m_mixerOutputName = name;
    }
    QString MixerOutputName() const
    {
        const std::lock_guard lock(m_mixerMutex);
        return m_mixerOutputName;
    }
    /// The screen's, read when the device is made.
    int RefreshRate() const { return m_screen.refreshRate; }
};

} // namespace DSObjects
