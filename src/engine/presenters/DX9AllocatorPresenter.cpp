/*
 * Draws the video, subtitles, a mixer bitmap and statistics into a back buffer on a render device,
 * reads it back as a QImage and hands that to the window. A decoded picture enters through
 * LoadFrame into the current slot; Paint then takes the allocator lock, runs DrawFrame as a job on
 * the device's thread and presents the result. CreateRenderDevice must come before
 * AllocateVideoSurfaces, and that before LoadFrame; after a lost device or a change of adapter,
 * RecreateDevice runs the first two again. The mixer bitmap and the colour controls have their own
 * mutex, taken inside the allocator lock where both are held.
 */
#include "engine/presenters/DX9AllocatorPresenter.h"

#include "platform/base/Time.h"
#include "platform/shaders/PixelShaderCompiler.h"
#include "settings/Settings.h"
#include "subtitles/subpic/DX9SubPic.h"

#include <QWidget>

namespace DSObjects {

// Shared by all presenters of the process and read in jobs on the devices' threads, so they are
// atomic.
std::atomic<bool> PresenterFlags::showStatistics = false;
std::atomic<bool> PresenterFlags::tearingTest = false;

// One step of the shader chain. Its program is a device object: clear the chain in a job on the
// device's thread while that device still exists.
struct ChainShader {
    std::unique_ptr<gfx::Program> program;
};

/// What one paint hands back from the device's thread.
struct CDX9AllocatorPresenter::Drawing {
    // DrawFrame uses only its size, as the size of the back buffer and of the presented picture.
    QRect window;
    // In the window's coordinates; it may reach beyond the window, so users clip it or let the
    // drawing do so.
    QRect video;
    QSize native;
    // Filled at the end of DrawFrame; if it is still null there, the paint fails with
    // E_OUTOFMEMORY.
    QImage presented;
};

namespace {

/// A bitmap header of 40 bytes, then the rows.
constexpr size_t kBitmapHeaderBytes = 40;
constexpr int kBlackPixel = 0;

// Low byte first whatever the host's byte order: 32 becomes 20 00 in hexadecimal.
void PutU16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// Low byte first as well: 40 becomes 28 00 00 00 in hexadecimal.
void PutU32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

} // namespace

// The fixed choices do not look at the screen: Max1024x768 gives 1024x768 on an 800x600 screen
// too. Any other value gives the screen's own size.
QSize SubPicTextureSize(SubPicResolution resolution, QSize screen)
{
    switch (resolution) {
    case SubPicResolution::Max1024x768:
        return {1024, 768};
    case SubPicResolution::Max800x600:
        return {800, 600};
    case SubPicResolution::Max640x480:
        return {640, 480};
    case SubPicResolution::Max512x384:
        return {512, 384};
    case SubPicResolution::Max384x288:
        return {384, 288};
    default:
        return screen;
    }
}

// Reads the surface back top-down on the device's thread, then writes the header and the rows in
// reverse order. The caller has to keep the surface alive meanwhile; GetDIB does so by holding the
// allocator lock.
Result<std::vector<uint8_t>> SurfaceBitmap(gfx::Device& device, const gfx::Texture& surface)
{
    const QSize size = surface.Size();
    // Four bytes a pixel keep each row at a multiple of four, so the bitmap needs no row padding:
    // 640 pixels are 2560 bytes.
    const size_t rowBytes = size_t(size.width()) * 4;
    std::vector<uint8_t> dib(kBitmapHeaderBytes + rowBytes * size.height());
    std::vector<uint8_t> rows(rowBytes * size.height());
    const HRESULT read = device.Run([&](gfx::Context& context) {
        context.SetTarget(surface);
        return context.ReadBack(QRect(QPoint(), size), rows.data(), int(rowBytes));
    });
    if (Failed(read))
        return Failure{read};
    // The vector starts zeroed, so the fields not written here stay 0; for the compression field
    // at offset 16 that means plain RGB.
    uint8_t* header = dib.data();
    PutU32(header, kBitmapHeaderBytes);
    PutU32(header + 4, uint32_t(size.width()));
    // A positive height declares the rows bottom-up, which is why the loop below reverses them.
    PutU32(header + 8, uint32_t(size.height()));
    PutU16(header + 12, 1);
    PutU16(header + 14, 32);
    PutU32(header + 20, uint32_t(rowBytes * size.height()));
    // With a height of 3, bitmap row 0 takes surface row 2, row 1 takes row 1 and row 2 takes row
    // 0.
    for (int y = 0; y < size.height(); ++y) {
        std::copy_n(rows.data() + rowBytes * (size.height() - 1 - y), rowBytes,
                    dib.data() + kBitmapHeaderBytes + rowBytes * y);
    }
    return dib;
}

// A failure is reported only through `result`; the object exists all the same. If it came before
// there was a device, m_device is null and a later Paint tries again through RecreateDevice.
CDX9AllocatorPresenter::CDX9AllocatorPresenter(QWidget* window, HRESULT& result)
    : ISubPicAllocatorPresenterImpl({}), m_pane(window), m_window(window)
{
    // The subtitle half has nothing that can fail.
    result = CreateRenderDevice();
}

CDX9AllocatorPresenter::~CDX9AllocatorPresenter()
{
    // The device's objects go on its thread, before the device.
    if (m_device) {
        m_device->Run([this](gfx::Context&) {
            m_shaderChain.clear();
            m_resizerShaders = {};
            m_procAmpProgram.reset();
            return S_OK;
        });
    }
    // The compiler was given a raw pointer to the device, so it goes while the device is still
    // there.
    m_compiler.reset();
}

// Answers for this class and for the frame tap, and leaves other interfaces to the base. The
// result is an untyped address, so each branch must return the pointer of exactly the type that
// was asked for.
void* CDX9AllocatorPresenter::NonDelegatingQueryInterface(const IID& iid)
{
    if (iid == kIid)
        return this;
    // The cast picks the address of the tap's part of the object, which need not be the address of
    // the object itself.
    if (iid == IPresentedFrameTap::kIid)
        return static_cast<IPresentedFrameTap*>(this);
    return ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(iid);
}

// Gives callers E_UNEXPECTED instead of a null access while there is no device, as after a failed
// CreateRenderDevice.
HRESULT CDX9AllocatorPresenter::RunOnDevice(const gfx::Device::Job& job)
{
    if (!m_device)
        return E_UNEXPECTED;
    return m_device->Run(job);
}

// Tears down what hangs on the old device and builds anew; on the first call there is simply
// nothing to tear down. The video surfaces are not touched here: RecreateDevice releases them
// before this call and allocates them after it.
HRESULT CDX9AllocatorPresenter::CreateRenderDevice()
{
    const CAutoLock lock(m_lock);
    m_compiler.reset();
    if (m_device) {
        // The programs are freed in a job on the old device's thread, so this has to happen before
        // m_device is reset.
        m_device->Run([this](gfx::Context&) {
            m_shaderChain.clear();
            m_resizerShaders = {};
            m_procAmpProgram.reset();
            return S_OK;
        });
    }
    m_device.reset();
    m_backBuffer.reset();
    m_osdTexture.reset();
    m_statisticsTexture.reset();
    m_intermediate.reset();
    m_procAmpTarget.reset();
    m_upload.reset();
    // Frames kept for later conversion were uploaded to the old device and cannot be drawn on the
    // new one.
    m_slotFrames = {};
    m_resizersTried = false;

    m_screen = m_window.Screen();
    // m_device is already null here, so a window without a usable screen is tried again by the
    // next paint.
    if (m_screen.size.isEmpty())
        return E_UNEXPECTED;
    // One snapshot serves the whole method, so the values read below belong to the same state of
    // the settings.
    const std::shared_ptr<const AppSettings> settings = SettingsSnapshot();
    m_syncFix = settings->VMRSyncFix;

    Result<std::unique_ptr<gfx::Device>> device = gfx::Device::Create();
    if (!device)
        return device.Code();
    m_device = std::move(*device);
    // Remembered for NeedsRecreation, which asks for a new device once the window's adapter
    // differs from this one.
    m_deviceAdapter = m_screen.adapter;
    m_compiler = std::make_unique<CPixelShaderCompiler>(m_device.get(), true);
    m_stretchFilter = gfx::Filter::Linear;
    m_bicubicA = 0;

    // The subpictures follow the device; the provider stays with the new queue.
    const QSize textureSize = SubPicTextureSize(settings->SPCMaxRes, m_screen.size);
    auto allocator = MakeCom<CDX9SubPicAllocator>(m_device.get(), textureSize, settings->SPCPow2Tex);
    if (!allocator)
        return E_FAIL;
    // A negative queue size in the settings counts as 0.
    CreateSubPicQueue(*allocator, std::max(settings->SPCSize, 0));
    return S_OK;
}

// Texture3D fills slots 0 to m_surfaceCount + 1, of which the last two are the shader chain's
// targets; with a count of 3, the chain uses slots 3 and 4. Other usages make just the current
// slot, as a plain surface that is blitted. An empty video size gives E_INVALIDARG, with the
// former surfaces already released.
HRESULT CDX9AllocatorPresenter::AllocateVideoSurfaces()
{
    const CAutoLock lock(m_lock);
    // This takes the allocator lock a second time, as do the calls made from Paint, so the lock
    // has to be recursive.
    ReleaseVideoSurfaces();
    const QSize native = GetVideoSize(false);
    if (native.isEmpty())
        return E_INVALIDARG;
    const SurfaceUsage usage = SettingsSnapshot()->APSurfaceUsage;
    const int last = usage == SurfaceUsage::Texture3D ? m_surfaceCount + 1 : m_currentSurface;
    const int first = usage == SurfaceUsage::Texture3D ? 0 : m_currentSurface;
    return RunOnDevice([&](gfx::Context& context) {
        for (int slot = first; slot <= last; ++slot) {
            // Moved into the slot only once it has been made, so a slot holds either nothing or a
            // complete surface.
            auto surface = std::make_unique<gfx::Texture>();
            RETURN_IF_FAILED(context.MakeSurface(*surface, native));
            m_videoSurfaces[size_t(slot)] = std::move(surface);
            m_videoTextures[size_t(slot)] = usage == SurfaceUsage::Texture3D;
        }
        // A paint that comes before the first frame then shows black and not whatever the new
        // surface contained.
        context.SetTarget(*m_videoSurfaces[size_t(m_currentSurface)]);
        context.Clear(kBlackPixel);
        return context.Check();
    });
}

void CDX9AllocatorPresenter::ReleaseVideoSurfaces()
{
    const CAutoLock lock(m_lock);
    // The bound is capped at the last slot, so a large m_surfaceCount cannot lead past the arrays.
    for (int slot = 0; slot <= std::min(m_surfaceCount + 1, kVideoSlotCount - 1); ++slot) {
        m_videoSurfaces[size_t(slot)].reset();
        m_videoTextures[size_t(slot)] = false;
        m_slotFrames[size_t(slot)] = {};
    }
    m_intermediate.reset();
}

// Runs in a job on the device's thread. A texture's frame is converted to RGB at once; a plain
// surface's frame is only uploaded and marked unconverted, and DrawSurface or
// ConvertCurrentSurface draws it later. E_FAIL if the current slot has no surface.
HRESULT CDX9AllocatorPresenter::LoadFrame(gfx::Context& context, const gfx::Pixels& pixels)
{
    const size_t slot = size_t(m_currentSurface);
    gfx::Texture* surface = m_videoSurfaces[slot].get();
    if (!surface)
        return E_FAIL;
    // Shaders and quads read a texture's RGB, and the tearing test writes into the surface. A plain surface's RGB
    // would be a whole picture drawn for each frame, on a software renderer most of a paint's cost, only to be scaled
    // down into the window: it is drawn when something asks for it.
    SlotFrame& kept = m_slotFrames[slot];
    if (!m_videoTextures[slot] && !PresenterFlags::tearingTest) {
        if (!kept.texture)
            kept.texture = std::make_unique<gfx::Texture>();
        RETURN_IF_FAILED(context.Upload(*kept.texture, pixels));
        // The uploaded size can exceed the surface's because of padding, and the later draw needs
        // it to leave that padding out.
        kept.stored = pixels.size;
        kept.unconverted = true;
        return context.Check();
    }
    // Drops a frame kept from before, as when the tearing test has just been switched on.
    // Otherwise ConvertCurrentSurface could draw that older frame over the new one.
    kept = {};
    if (!m_upload)
        m_upload = std::make_unique<gfx::Texture>();
    RETURN_IF_FAILED(context.Upload(*m_upload, pixels));
    return DrawIntoSurface(context, *surface, *m_upload, pixels.size);
}

HRESULT CDX9AllocatorPresenter::DrawIntoSurface(gfx::Context& context, gfx::Texture& surface, const gfx::Texture& frame,
                                                QSize stored)
{
    context.SetTarget(surface);
    gfx::Quad quad;
    // The surface's rows lie top-down, so the quad is drawn upside down; the stored picture's padding is left out.
    const QSize size = surface.Size();
    // A 1920x1088 stored picture for a 1920x1080 surface is read down to 1080/1088, about 0.993,
    // of its height. The limit of 1.0 makes a stored picture smaller than the surface stretch
    // instead of being read past its edge.
    quad.source = QRectF(0, 0, std::min(1.0, double(size.width()) / stored.width()),
                         std::min(1.0, double(size.height()) / stored.height()));
    quad.destination = QRectF(QPointF(0, 1), QPointF(1, 0));
    context.Draw(frame, quad, gfx::Blend::Opaque, stored == size);
    return context.Check();
}

// Brings the surface's RGB up to date for code that reads or writes the surface itself. It may be
// called repeatedly: without a surface or a waiting frame it returns S_OK and does nothing.
HRESULT CDX9AllocatorPresenter::ConvertCurrentSurface(gfx::Context& context)
{
    const size_t slot = size_t(m_currentSurface);
    gfx::Texture* surface = m_videoSurfaces[slot].get();
    SlotFrame& kept = m_slotFrames[slot];
    if (!surface || !kept.unconverted || !kept.texture)
        return S_OK;
    RETURN_IF_FAILED(DrawIntoSurface(context, *surface, *kept.texture, kept.stored));
    // Cleared only after the draw succeeded, so a failed conversion is tried again. From here on
    // DrawSurface reads the surface and no longer the kept frame; the texture stays for the next
    // upload.
    kept.unconverted = false;
    return S_OK;
}

// Writes two red bars over the full height and moves them on by seven pixels a call. The frame is
// converted first, since a later conversion would cover the bars.
void CDX9AllocatorPresenter::DrawTearingTest(gfx::Context& context)
{
    gfx::Texture* surface = m_videoSurfaces[size_t(m_currentSurface)].get();
    if (!surface || Failed(ConvertCurrentSurface(context)))
        return;
    const QSize size = surface->Size();
    // The width is a divisor below.
    if (size.width() <= 0)
        return;
    constexpr int kBarWidth = 4;
    constexpr int kBarDistance = 19;
    constexpr int kStep = 7;
    constexpr uint32_t kRed = 0xFFFF0000;
    context.SetTarget(*surface);
    const std::vector<uint32_t> bar(size_t(kBarWidth) * size.height(), kRed);
    // On a surface 720 wide with m_tearingTestX at 710, the bars start at 710 and at 729 % 720 =
    // 9; the next call starts at 717, where only three columns of the first bar fit.
    for (const int x : {m_tearingTestX, (m_tearingTestX + kBarDistance) % size.width()}) {
        // Clipped to the surface, also on a video under four pixels wide.
        const QRect area = QRect(x, 0, kBarWidth, size.height()) & QRect(QPoint(), size);
        // The row stride stays that of the full bar when the area is clipped, so the same pixels
        // serve both cases.
        if (!area.isEmpty())
            context.Write(area, reinterpret_cast<const uint8_t*>(bar.data()), kBarWidth * 4);
    }
    m_tearingTestX = (m_tearingTestX + kStep) % size.width();
}

// Returns false if there is nothing to draw or the drawing failed. After a lost device or a
// changed adapter the result tells whether the device could be made anew, so true does not prove
// that a picture was shown.
bool CDX9AllocatorPresenter::Paint(bool all)
{
    const CAutoLock lock(m_lock);
    Drawing drawing;
    drawing.window = WindowRect();
    drawing.video = VideoRect();
    drawing.native = GetVideoSize(false);
    if (drawing.window.right() < drawing.window.left() || drawing.window.bottom() < drawing.window.top() ||
        drawing.window.isEmpty() || drawing.native.width() < 1 || drawing.native.height() < 1)
        return false;
    if (!m_device && Failed(RecreateDevice()))
        return false;

    const HRESULT drawn = RunOnDevice([&](gfx::Context& context) { return DrawFrame(context, all, drawing); });
    // A paint that failed presented nothing: it is no present interval.
    if (Succeeded(drawn)) {
        // Has to come before Present, which takes the picture away. The pool and the window then
        // share the same pixels.
        KeepPicture(drawing.presented);
        m_window.Present(std::move(drawing.presented));
        RecordJitter();
    }
    // What went to a lost device is gone; the next paint draws on the new one.
    if (NeedsRecreation(drawn))
        return Succeeded(RecreateDevice());
    return Succeeded(drawn);
}

// Layers from bottom to top: black, video, subtitles, mixer bitmap, statistics. The colour
// controls run before the subtitles, so they change only the video. Without `all`, the back
// buffer's earlier content stays and only the mixer bitmap and the statistics are drawn on it.
HRESULT CDX9AllocatorPresenter::DrawFrame(gfx::Context& context, bool all, Drawing& drawing)
{
    const QSize window = drawing.window.size();
    // Only the window's part of a back buffer of the screen's size would ever be presented.
    const QSize bufferSize = window;
    if (!m_backBuffer || m_backBuffer->Size() != bufferSize) {
        m_backBuffer = std::make_unique<gfx::Texture>();
        RETURN_IF_FAILED(context.MakeSurface(*m_backBuffer, bufferSize));
    }
    context.SetTarget(*m_backBuffer);
    const QRect windowArea(QPoint(), window);
    if (all) {
        const gfx::Texture* current = m_videoSurfaces[size_t(m_currentSurface)].get();
        // An upright opaque picture over the whole window leaves nothing of the black to be seen.
        const std::array<Vector3, 4> corners = TransformRect(drawing.video);
        // Containing the window is not enough: a turned or tilted picture leaves parts of it open,
        // so the edges must also be level and upright and the depth equal. A video 800x450 in an
        // 800x600 window fails the first test, and its bars are cleared.
        const bool covered = current && drawing.video.contains(windowArea) && corners[0].y == corners[1].y &&
                             corners[0].x == corners[2].x && corners[1].x == corners[3].x &&
                             corners[2].y == corners[3].y && corners[0].z == corners[3].z;
        if (!covered)
            context.Clear(kBlackPixel);
        if (!drawing.video.isEmpty() && current) {
            if (m_videoTextures[size_t(m_currentSurface)]) {
                RETURN_IF_FAILED(DrawVideo(context, *current));
            } else {
                QRect source(QPoint(), drawing.native);
                QRect destination = drawing.video;
                // Leaves both rectangles empty if the video lies outside the back buffer, and then
                // nothing is drawn.
                ClipRectsToSurface(m_backBuffer->Size(), source, destination);
                // Rounds down to an even column, 13 to 12. setLeft keeps the right edge, so the
                // source grows by that column; the same goes for the top.
                source.setLeft(source.left() & ~1);
                source.setTop(source.top() & ~1);
                if (!destination.isEmpty())
                    DrawSurface(context, *current, source, destination);
            }
            // Clipped to the window, since the controls read this area back from the back buffer.
            RETURN_IF_FAILED(ApplyProcAmp(context, drawing.video & windowArea));
        }
        // Must stay in scope around AlphaBltSubPic, which is given the size but not the context.
        const SubPicContext subPictures(context);
        AlphaBltSubPic(window);
    }
    DrawMixerBitmap(context, windowArea);
    if (PresenterFlags::showStatistics)
        DrawStatistics(context);
    // ReadBack reads the current target, and the steps above may have set another one.
    context.SetTarget(*m_backBuffer);
    drawing.presented = FreePicture(window);
    if (drawing.presented.isNull())
        return E_OUTOFMEMORY;
    return context.ReadBack(windowArea, drawing.presented.bits(), int(drawing.presented.bytesPerLine()));
}

// Blits to the back buffer in one of two ways: from the kept frame if it is still unconverted,
// otherwise from the RGB surface. Both add 1 to right and bottom, because QRect names the last
// pixel and not the edge behind it.
void CDX9AllocatorPresenter::DrawSurface(gfx::Context& context, const gfx::Texture& surface, QRect source,
                                         QRect destination)
{
    const SlotFrame& kept = m_slotFrames[size_t(m_currentSurface)];
    if (kept.unconverted && kept.texture) {
        // The frame as it came, converted and scaled in one pass; the same edges as the surface's quad below. Its
        // stored picture may be wider and taller than the surface.
        const QSizeF stored = kept.stored;
        // Floating-point sizes keep the divisions below from being integer ones, which would turn
        // nearly all the fractions into 0.
        const QSizeF target = m_backBuffer->Size();
        gfx::Quad quad;
        // For a 1920x1080 source in a 1920x1088 stored picture, this spans 0 to 1 across and 0 to
        // 1080/1088 down.
        quad.source = QRectF(QPointF(source.left() / stored.width(), source.top() / stored.height()),
                             QPointF((source.right() + 1) / stored.width(), (source.bottom() + 1) / stored.height()));
        // Upside down, so that the rows run top-down in the back buffer's memory.
        quad.destination = QRectF(
            QPointF(destination.left() / target.width(), 1 - destination.top() / target.height()),
            QPointF((destination.right() + 1) / target.width(), 1 - (destination.bottom() + 1) / target.height()));
        context.Draw(*kept.texture, quad, gfx::Blend::Opaque,
                     m_stretchFilter == gfx::Filter::Point || source.size() == destination.size());
        return;
    }
    const std::array<Vector3, 4> corners{{{float(destination.left()), float(destination.top()), 0.5f},
                                          {float(destination.right() + 1), float(destination.top()), 0.5f},
                                          {float(destination.left()), float(destination.bottom() + 1), 0.5f},
                                          {float(destination.right() + 1), float(destination.bottom() + 1), 0.5f}}};
    gfx::Corners quad;
    const QSizeF size = surface.Size();
    const std::array<std::array<float, 2>, 4> at{
        {{float(source.left() / size.width()), float(source.top() / size.height())},
         {float((source.right() + 1) / size.width()), float(source.top() / size.height())},
         {float(source.left() / size.width()), float((source.bottom() + 1) / size.height())},
         {float((source.right() + 1) / size.width()), float((source.bottom() + 1) / size.height())}}};
    for (size_t i = 0; i < 4; ++i) {
        // As in Direct3D 9, whole coordinates mean pixel centres, so the left edge of pixel 0 lies
        // at -0.5. Without the shift an unscaled picture would be sampled between texels and
        // blurred.
        quad[i].x = corners[i].x - 0.5f;
        quad[i].y = corners[i].y - 0.5f;
        quad[i].coordinates[0] = at[i];
    }
    const gfx::Texture* textures[] = {&surface};
    context.DrawCorners(nullptr, textures, quad, m_stretchFilter, gfx::Blend::Opaque);
}

// Takes a picture out of the pool if its size fits and nobody else shares its pixels, and
// otherwise allocates one. The allocation can fail and give a null picture, which DrawFrame
// checks.
QImage CDX9AllocatorPresenter::FreePicture(QSize size)
{
    // One that the window no longer holds is written without a new allocation; it leaves the pool meanwhile, since
    // a shared picture is copied when written.
    for (QImage& picture : m_pictures) {
        // The exchange leaves a null entry behind, which KeepPicture fills again after the paint.
        if (!picture.isNull() && picture.isDetached() && picture.size() == size)
            return std::exchange(picture, QImage());
    }
    return QImage(size, QImage::Format_RGB32);
}

// Goes into the first empty entry, or replaces the first one if none is empty. A replaced picture
// that the window still holds lives on through the window's own reference.
void CDX9AllocatorPresenter::KeepPicture(const QImage& picture)
{
    const auto free = std::ranges::find_if(m_pictures, [](const QImage& kept) { return kept.isNull(); });
    *(free != m_pictures.end() ? free : m_pictures.begin()) = picture;
}

// Runs the shader chain if there is one, then scales the result into the back buffer with the
// resizer from the settings. Both of the chain's surfaces must exist, as the chain swaps between
// them.
HRESULT CDX9AllocatorPresenter::DrawVideo(gfx::Context& context, const gfx::Texture& video)
{
    int slot = m_currentSurface;
    if (!m_shaderChain.empty() && m_videoSurfaces[size_t(m_surfaceCount)] &&
        m_videoSurfaces[size_t(m_surfaceCount + 1)])
        RETURN_IF_FAILED(RunShaderChain(context, slot));
    // RunShaderChain has set `slot` to the surface with its last output; without a chain it is
    // still the current one.
    const gfx::Texture& source = slot == m_currentSurface ? video : *m_videoSurfaces[size_t(slot)];
    context.SetTarget(*m_backBuffer);

    const std::array<Vector3, 4> corners = TransformRect(VideoRect());
    const ResizerKind resizer = SettingsSnapshot()->DX9Resizer;
    float a = 0;
    if (resizer == ResizerKind::Bicubic60)
        a = -0.60f;
    else if (resizer == ResizerKind::Bicubic75)
        a = -0.751f;
    else if (resizer == ResizerKind::Bicubic100)
        a = -1.00f;
    // The comparisons rest on the order of ResizerKind: the simple filters come before
    // BilinearShader, and whatever is left after it is treated as bicubic. If the shaders cannot
    // be prepared, the video is still drawn with the simple linear filter.
    const HRESULT prepared = resizer >= ResizerKind::BilinearShader ? PrepareResizerShaders(a) : S_OK;
    const QSize native = source.Size();
    const QRect destination = VideoRect();
    if (resizer <= ResizerKind::Bilinear || native == destination.size() || Failed(prepared))
        return ResizeTextureSimple(context, source, corners,
                                   resizer == ResizerKind::Nearest ? gfx::Filter::Point : gfx::Filter::Linear);
    if (resizer == ResizerKind::BilinearShader)
        return ResizeTextureBilinearShader(context, source, corners);
    return ResizeTextureBicubicTwoPass(context, source, corners);
}

// Each shader reads the output of the one before and writes to the other of the two chain
// surfaces. The current video surface is only read, so a repaint starts again from the unfiltered
// picture.
HRESULT CDX9AllocatorPresenter::RunShaderChain(gfx::Context& context, int& slot)
{
    // The shaders take the time as a float, so it starts again every ten minutes. Start and count are the process's,
    // and each presenter paints on its own device's thread.
    static std::atomic<int64_t> start = SteadyMilliseconds();
    static std::atomic<int64_t> frameCounter = 0;
    constexpr int64_t kRestartMs = 600000;
    const int64_t now = SteadyMilliseconds();
    int64_t began = start;
    int64_t elapsed = now - began;
    if (elapsed >= kRestartMs) {
        // If several presenters get here at once, one of them sets the new start and the others
        // leave it alone; each uses 0 for this frame.
        start.compare_exchange_strong(began, now);
        elapsed = 0;
    }
    const QSizeF native = m_videoSurfaces[size_t(m_currentSurface)]->Size();
    // For 1280x720, the 42nd count and 1.5 seconds: 1280, 720, 42, 1.5, then 1/1280 and 1/720. The
    // counter rises with each run of a chain in the process and does not restart with the time.
    const std::array<std::array<float, 4>, 2> constants{
        {{float(native.width()), float(native.height()), float(frameCounter++), float(elapsed / 1000.0)},
         {float(1 / native.width()), float(1 / native.height()), 0, 0}}};
    context.SetConstants(constants);

    int source = m_currentSurface;
    int target = m_surfaceCount;
    for (const std::unique_ptr<ChainShader>& shader : m_shaderChain) {
        context.SetTarget(*m_videoSurfaces[size_t(target)]);
        RETURN_IF_FAILED(CopyTextureToTarget(context, *m_videoSurfaces[size_t(source)], *shader->program));
        source = target;
        // With m_surfaceCount at 3 the targets run 3, 4, 3, 4, so a chain of three shaders ends in
        // slot 3. Source and target are thus different surfaces at each step.
        if (++target == m_surfaceCount + 2)
            target = m_surfaceCount;
    }
    slot = source;
    return S_OK;
}

// Uploads the bitmap once after each SetMixerBitmap and draws the kept texture in later paints. A
// failed upload costs only the bitmap, not the paint.
void CDX9AllocatorPresenter::DrawMixerBitmap(gfx::Context& context, const QRect& window)
{
    MixerBitmap bitmap;
    {
        const std::lock_guard lock(m_mixerMutex);
        // The request is taken and cleared under one lock, so a bitmap set afterwards raises it
        // again and is not missed.
        const bool rebuild = m_mixerBitmap.flags & MixerBitmap::kRebuild;
        m_mixerBitmap.flags &= ~MixerBitmap::kRebuild;
        if (rebuild) {
            // The old texture goes even if the bitmap is disabled or empty, which is how a message
            // disappears.
            m_osdTexture.reset();
            if (!(m_mixerBitmap.flags & MixerBitmap::kDisable) && !m_mixerBitmap.picture.isNull())
                bitmap = m_mixerBitmap;
        }
    }
    if (!bitmap.picture.isNull()) {
        const QImage picture = bitmap.picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        auto texture = std::make_unique<gfx::Texture>();
        // Holds only a pointer to the pixels, so `picture` must outlive the upload.
        const gfx::Pixels pixels{
            gfx::PixelLayout::Bgra, picture.size(), {picture.constBits()}, {int(picture.bytesPerLine())}};
        if (Succeeded(context.Upload(*texture, pixels)))
            m_osdTexture = std::move(texture);
    }
    if (m_osdTexture) {
        QRectF fraction;
        {
            const std::lock_guard lock(m_mixerMutex);
            fraction = m_mixerBitmap.destination;
        }
        // The destination is a fraction of the window and read at each paint, so it follows a
        // resize without a new upload. Left 0.25, top 0.5, width 0.5 and height 0.1 in an 800x600
        // window give 400x60 pixels at 200, 300.
        const QRect destination(
            int(std::lround(fraction.left() * window.width())), int(std::lround(fraction.top() * window.height())),
            int(std::lround(fraction.width() * window.width())), int(std::lround(fraction.height() * window.height())));
        context.SetTarget(*m_backBuffer);
        if (!destination.isEmpty())
            AlphaBlendTexture(context, QRect(QPoint(), m_osdTexture->Size()), destination, *m_osdTexture);
    }
}

// Works on the finished video in the back buffer, whichever way it was drawn. `area` must lie
// inside the back buffer. Neutral values or an empty area cost nothing; a failure here fails the
// whole paint.
HRESULT CDX9AllocatorPresenter::ApplyProcAmp(gfx::Context& context, const QRect& area)
{
    const ProcAmp values = GetProcAmp();
    if (values.IsNeutral() || area.isEmpty())
        return S_OK;
    if (!m_procAmpProgram) {
        // In the video's YCbCr: brightness and contrast move the luma, hue turns the chroma and saturation scales it.
        m_procAmpProgram = gfx::MakeCornerProgram(R"(
uniform sampler2D s0;
uniform vec4 amp;
in vec2 t0;
out vec4 colour;

void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    float y = dot(rgb, vec3(0.299, 0.587, 0.114));
    vec2 c = vec2((rgb.b - y) * 0.564, (rgb.r - y) * 0.713);
    float turn = radians(amp.z);
    c = mat2(cos(turn), sin(turn), -sin(turn), cos(turn)) * c * amp.w;
    y = (y - 16.0 / 255.0) * amp.y + 16.0 / 255.0 + amp.x / 255.0;
    colour = vec4(clamp(vec3(y + 1.403 * c.y, y - 0.344 * c.x - 0.714 * c.y, y + 1.773 * c.x), 0.0, 1.0), 1.0);
})");
    }
    if (!m_procAmpProgram)
        return E_FAIL;
    if (!m_procAmpTarget || m_procAmpTarget->Size() != area.size()) {
        m_procAmpTarget = std::make_unique<gfx::Texture>();
        RETURN_IF_FAILED(context.MakeSurface(*m_procAmpTarget, area.size()));
    }
    // The video's part of the back buffer goes through the controls and back.
    std::vector<uint32_t> pixels(size_t(area.width()) * area.height());
    // ReadBack and Write act on the current target, so the target is switched before each. The
    // copy is needed because the program samples a texture while drawing into the back buffer.
    context.SetTarget(*m_backBuffer);
    RETURN_IF_FAILED(context.ReadBack(area, reinterpret_cast<uint8_t*>(pixels.data()), area.width() * 4));
    context.SetTarget(*m_procAmpTarget);
    RETURN_IF_FAILED(
        context.Write(QRect(QPoint(), area.size()), reinterpret_cast<const uint8_t*>(pixels.data()), area.width() * 4));
    context.SetTarget(*m_backBuffer);
    m_procAmpProgram->Use();
    // Contrast scales the luma around black at 16 and brightness is added in steps of 1/255: luma
    // 116 with contrast 1.2 and brightness 10 becomes 100 * 1.2 + 16 + 10 = 146. Hue is in
    // degrees.
    m_procAmpProgram->Set("amp", {values.brightness, values.contrast, values.hue, values.saturation});
    gfx::Corners quad;
    // The same half-pixel shift as in DrawSurface; with it and the point filter each pixel returns
    // to its own place.
    const float left = float(area.left()) - 0.5f;
    const float top = float(area.top()) - 0.5f;
    const float right = left + float(area.width());
    const float bottom = top + float(area.height());
    quad[0] = {left, top, 0.5f, 1, {{{0, 0}}}};
    quad[1] = {right, top, 0.5f, 1, {{{1, 0}}}};
    quad[2] = {left, bottom, 0.5f, 1, {{{0, 1}}}};
    quad[3] = {right, bottom, 0.5f, 1, {{{1, 1}}}};
    const gfx::Texture* textures[] = {m_procAmpTarget.get()};
    context.DrawCorners(m_procAmpProgram.get(), textures, quad, gfx::Filter::Point, gfx::Blend::Opaque);
    return context.Check();
}

// Keeps the deviation of recent present intervals from the nominal one in a ring and derives the
// average frame rate from it. Times are in units of 100 ns.
void CDX9AllocatorPresenter::RecordJitter()
{
    const REFERENCE_TIME now = SteadyTime();
    const REFERENCE_TIME nominal = m_nominalFrameDuration;
    // Gaps of three frame durations or more, such as a pause, are left out, as is everything while
    // the nominal duration is unknown.
    if (nominal != 0 && std::abs(now - m_lastPresent) < 3 * nominal) {
        m_jitterIndex = (m_jitterIndex + 1) % kJitterHistorySize;
        m_jitter[size_t(m_jitterIndex)] = now - m_lastPresent - nominal;
        int64_t sum = 0;
        for (const REFERENCE_TIME value : m_jitter)
            sum += value;
        // At a nominal 400000 (25 frames a second) and a mean deviation of 10000, the period is
        // 410000 and the rate about 24.39.
        const double period = double(sum / kJitterHistorySize + nominal);
        m_averageFrameRate = period != 0 ? 10000000.0 / period : 0;
    }
    // Also set when the interval was left out, so the next one is measured from this present and
    // not from before the gap.
    m_lastPresent = now;
}

// True for a lost device, and also after a successful paint if the window has moved to another
// adapter.
bool CDX9AllocatorPresenter::NeedsRecreation(HRESULT presented)
{
    return presented == gfx::kDeviceLost || AdapterOfWindow() != m_deviceAdapter;
}

// Takes no lock itself; Paint calls it under the allocator lock. The surfaces go before their
// device and come back after the new one, and OnDeviceRecreated runs only if both steps succeeded.
HRESULT CDX9AllocatorPresenter::RecreateDevice()
{
    ReleaseVideoSurfaces();
    RETURN_IF_FAILED(CreateRenderDevice());
    RETURN_IF_FAILED(AllocateVideoSurfaces());
    OnDeviceRecreated();
    return S_OK;
}

// Only marks the device as lost. Making a new one is left to the Paint that gets kDeviceLost back.
HRESULT CDX9AllocatorPresenter::LoseDevice()
{
    const CAutoLock lock(m_lock);
    return RunOnDevice([](gfx::Context& context) {
        context.Lose();
        return S_OK;
    });
}

// Gives the current video surface alone, without shader chain, colour controls, subtitles or mixer
// bitmap.
Result<std::vector<uint8_t>> CDX9AllocatorPresenter::GetDIB()
{
    // Other threads replace the surfaces.
    const CAutoLock lock(m_lock);
    const gfx::Texture* surface = m_videoSurfaces[size_t(m_currentSurface)].get();
    if (!surface || !m_device)
        return Failure{E_FAIL};
    // A plain surface's latest frame may still be waiting unconverted; without this step the
    // bitmap would show older content.
    if (const HRESULT converted = RunOnDevice([this](gfx::Context& context) { return ConvertCurrentSurface(context); });
        Failed(converted))
        return Failure{converted};
    return SurfaceBitmap(*m_device, *surface);
}

// Source and profile both empty clear the chain, both given append one shader, and only one of
// them is E_INVALIDARG. If compiling or making the program fails, the chain stays as it was. The
// result of the paint at the end is not reported.
HRESULT CDX9AllocatorPresenter::SetPixelShader(const QString& source, const QString& profile)
{
    if (source.isEmpty() != profile.isEmpty())
        return E_INVALIDARG;
    {
        const CAutoLock lock(m_lock);
        if (source.isEmpty()) {
            // Freeing the programs is a job for the device's thread, so clearing without a device
            // fails with E_UNEXPECTED.
            RETURN_IF_FAILED(RunOnDevice([this](gfx::Context&) {
                m_shaderChain.clear();
                return S_OK;
            }));
        } else {
            // Checked and used under the allocator lock, because CreateRenderDevice replaces the
            // compiler.
            if (!m_compiler)
                return E_FAIL;
            PixelShaderCode code;
            const QByteArray text = source.toUtf8();
            const QByteArray target = profile.toLatin1();
            RETURN_IF_FAILED(m_compiler->CompileShader(std::string_view(text.constData(), size_t(text.size())), "main",
                                                       target.constData(), 0, &code, nullptr, nullptr));
            RETURN_IF_FAILED(RunOnDevice([&](gfx::Context&) {
                auto shader = std::make_unique<ChainShader>();
                shader->program = gfx::MakeCornerProgram(code.fragment);
                if (!shader->program)
                    return E_FAIL;
                m_shaderChain.push_back(std::move(shader));
                return S_OK;
            }));
        }
    }
    // An emptied chain is shown at once as well, so that a paused picture does not keep the shaders.
    Paint(true);
    return S_OK;
}

void CDX9AllocatorPresenter::SetPlacementHandler(std::function<void()> handler)
{
    const std::lock_guard lock(m_placementMutex);
    m_placementHandler = std::move(handler);
}

// Calls a copy outside the mutex, so the handler may itself call SetPlacementHandler without a
// deadlock. A handler that is being replaced can therefore still run once more.
void CDX9AllocatorPresenter::NotifyPlacement()
{
    std::function<void()> handler;
    {
        const std::lock_guard lock(m_placementMutex);
        handler = m_placementHandler;
    }
    if (handler)
        handler();
}

void CDX9AllocatorPresenter::SetMixerBitmap(const MixerBitmap& bitmap)
{
    {
        // The pixels are copied under the allocator lock, since the caller redraws its own at once.
        const CAutoLock allocatorLock(m_lock);
        // Allocator lock first, then the mixer mutex: the order of a paint, which holds the first
        // while DrawMixerBitmap takes the second. The reverse order could deadlock.
        const std::lock_guard lock(m_mixerMutex);
        m_mixerBitmap = bitmap;
        // A deep copy: the assignment above only shares the caller's pixels.
        m_mixerBitmap.picture = bitmap.picture.copy();
        m_mixerBitmap.flags |= MixerBitmap::kRebuild;
    }
    // A paused picture gets no other paint: a message must show, and go, at once.
    Paint(true);
}

// The mutex is released before Paint, whose job takes it on the device's thread while this thread
// waits for that job.
void CDX9AllocatorPresenter::SetProcAmp(const ProcAmp& values)
{
    {
        const std::lock_guard lock(m_mixerMutex);
        m_procAmp = values;
    }
    Paint(true);
}

ProcAmp CDX9AllocatorPresenter::GetProcAmp() const
{
    const std::lock_guard lock(m_mixerMutex);
    return m_procAmp;
}

// Cuts the destination to the surface and takes the matching share off the source, so the scale
// stays the same. Both come back empty if either has no area or they lie outside the surface.
void CDX9AllocatorPresenter::ClipRectsToSurface(QSize surface, QRect& source, QRect& destination)
{
    // As edges: right and bottom lie past the last pixel.
    int sl = source.left(), st = source.top(), sr = source.right() + 1, sb = source.bottom() + 1;
    int dl = destination.left(), dt = destination.top(), dr = destination.right() + 1, db = destination.bottom() + 1;
    const int w = surface.width();
    const int h = surface.height();
    // A destination ending exactly at the left or top edge passes this test, but is cut to no
    // width or height below and so comes out empty too.
    if (!(dl < w && dr >= 0 && dt < h && db >= 0) || sr - sl <= 0 || sb - st <= 0 || dr - dl <= 0 || db - dt <= 0) {
        source = {};
        destination = {};
        return;
    }
    // Taken before any cut, so each side is scaled by the original sizes. 64 bits keep the
    // products from overflowing.
    const int64_t sw = sr - sl, sh = sb - st, dw = dr - dl, dh = db - dt;
    // Surface 800 wide, destination from -100 to 900, source 0 to 500: the right loses 500 * 100 /
    // 1000 = 50 and the left gains 50, so source 50 to 450 fills 0 to 800.
    if (dr > w) {
        sr -= int(sw * (dr - w) / dw);
        dr = w;
    }
    if (db > h) {
        sb -= int(sh * (db - h) / dh);
        db = h;
    }
    if (dl < 0) {
        sl += int(sw * -dl / dw);
        dl = 0;
    }
    if (dt < 0) {
        st += int(sh * -dt / dh);
        dt = 0;
    }
    source = QRect(QPoint(sl, st), QPoint(sr - 1, sb - 1));
    destination = QRect(QPoint(dl, dt), QPoint(dr - 1, db - 1));
}

} // namespace DSObjects
