/*
 * Keeps each subpicture's pixels in memory and, when one is drawn, uploads them to a texture and
 * draws that as a quad. A writer calls Lock, fills the buffer and calls Unlock, which sets the
 * dirty rectangle and adds the same area to m_stale; AlphaBlt uploads when m_stale is not empty.
 * AlphaBlt must run inside a SubPicContext on the same thread, as the current context is kept per
 * thread. The allocator makes each picture at its maximum size.
 */
#include "subtitles/subpic/DX9SubPic.h"

#include "platform/gfx/Context.h"

namespace {

thread_local gfx::Context* t_context = nullptr;

constexpr int kBlockWidth = 128;
constexpr int kBlockHeight = 64;

int RoundDown(int value, int step)
{
    // Integer division truncates towards zero, which would round a negative value up, so its
    // magnitude is rounded up instead: -5 with step 128 gives -((5 + 127) / 128 * 128) = -128.
    return value >= 0 ? value / step * step : -((-value + step - 1) / step * step);
}

int RoundUp(int value, int step)
{
    return -RoundDown(-value, step);
}

} // namespace

SubPicContext::SubPicContext(gfx::Context& context) : m_previous(std::exchange(t_context, &context)) {}

SubPicContext::~SubPicContext()
{
    t_context = m_previous;
}

gfx::Context* SubPicContext::Current()
{
    return t_context;
}

CDX9SubPic::CDX9SubPic(QSize size)
    : ISubPicImpl(size), m_pixels(size_t(size.width()) * size_t(size.height()), kTransparentSubPixel)
{
    SetDirtyRect(QRect(QPoint(), size));
    m_stale = QRect(QPoint(), size);
}

CDX9SubPic::~CDX9SubPic() = default;

void* CDX9SubPic::GetDeviceObject()
{
    const std::lock_guard lock(m_mutex);
    return m_texture.get();
}

SubPicBufferDesc CDX9SubPic::GetDesc() const
{
    SubPicBufferDesc desc = ISubPicImpl::GetDesc();
    desc.pitch = 0;
    desc.bits = nullptr;
    return desc;
}

SubPicBufferDesc CDX9SubPic::Buffer()
{
    SubPicBufferDesc buffer = ISubPicImpl::GetDesc();
    buffer.pitch = GetMaxSize().width() * int(sizeof(uint32_t));
    buffer.bits = reinterpret_cast<uint8_t*>(m_pixels.data());
    return buffer;
}

HRESULT CDX9SubPic::CopyTo(ISubPic& target)
{
    ISubPicImpl::CopyTo(target);
    // Times and geometry are copied by now, even if S_FALSE or a failure follows. The area is cut
    // to both pixel stores because the row copies below check nothing.
    const QRect area = GetDirtyRect() & QRect(QPoint(), GetMaxSize()) & QRect(QPoint(), target.GetMaxSize());
    if (area.isEmpty())
        return S_FALSE;
    const Result<SubPicBufferDesc> to = target.Lock();
    if (!to)
        return E_FAIL;
    {
        const std::lock_guard lock(m_mutex);
        const SubPicBufferDesc from = Buffer();
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::copy_n(from.Row(y) + area.x(), area.width(), to->Row(y) + area.x());
    }
    target.Unlock(area);
    // Unlock has set the target's dirty rectangle by the rules of its own class; this puts back
    // the exact one of this picture.
    target.SetDirtyRect(GetDirtyRect());
    return S_OK;
}

HRESULT CDX9SubPic::ClearDirtyRect(uint32_t color)
{
    const QRect area = GetDirtyRect() & QRect(QPoint(), GetMaxSize());
    if (area.isEmpty())
        return S_FALSE;
    const Result<SubPicBufferDesc> buffer = Lock();
    if (!buffer)
        return buffer.Code();
    {
        const std::lock_guard lock(m_mutex);
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(buffer->Row(y) + area.x(), area.width(), color);
        m_stale |= area;
    }
    SetDirtyRect({});
    return S_OK;
}

Result<SubPicBufferDesc> CDX9SubPic::Lock()
{
    if (std::exchange(m_failNextLock, false))
        return Failure{E_FAIL};
    return Buffer();
}

QRect CDX9SubPic::DirtyAfterDrawing(const QRect& drawn, const QRect& whole) const
{
    // As edges, the right and bottom ones past the last pixel.
    const QRect grown = drawn.adjusted(-1, -1, 1, 1);
    // Columns 0 to 127 grow to -1 to 128, so the edges -1 and 129 round out to -128 and 256; the
    // cut with `whole` then leaves columns 0 to 255 of a picture at least 256 wide.
    const int left = RoundDown(grown.left(), kBlockWidth);
    const int top = RoundDown(grown.top(), kBlockHeight);
    const int right = RoundUp(grown.right() + 1, kBlockWidth);
    const int bottom = RoundUp(grown.bottom() + 1, kBlockHeight);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & whole;
}

void CDX9SubPic::Unlock(std::optional<QRect> drawn)
{
    const QRect whole = ISubPicImpl::GetDesc().Bounds();
    const QRect area = drawn ? DirtyAfterDrawing(*drawn, whole) : whole;
    SetDirtyRect(area);
    const std::lock_guard lock(m_mutex);
    // The dirty rectangle is replaced but m_stale adds up: an area wiped by ClearDirtyRect since
    // the last upload still counts when the new drawing lies elsewhere.
    m_stale |= area;
}

HRESULT CDX9SubPic::AlphaBlt(const QRect& source, const QRect& destination, const SubPicBufferDesc*)
{
    gfx::Context* context = SubPicContext::Current();
    if (!context)
        return E_NOINTERFACE;
    if (source.isEmpty() || destination.isEmpty())
        return S_OK;
    const QSize size = GetMaxSize();
    {
        const std::lock_guard lock(m_mutex);
        // m_stale only decides whether to upload: the whole store goes up even for a small area. A
        // failed upload returns before m_stale is cleared, so the next call tries again.
        if (!m_texture || !m_stale.isEmpty()) {
            if (!m_texture)
                m_texture = std::make_unique<gfx::Texture>();
            const gfx::Pixels pixels{gfx::PixelLayout::Bgra,
                                     size,
                                     {reinterpret_cast<const uint8_t*>(m_pixels.data())},
                                     {size.width() * int(sizeof(uint32_t))}};
            RETURN_IF_FAILED(context->Upload(*m_texture, pixels));
            m_stale = {};
        }
    }
    const float w = float(size.width());
    const float h = float(size.height());
    const float left = float(destination.left());
    const float top = float(destination.top());
    const float right = float(destination.right() + 1);
    const float bottom = float(destination.bottom() + 1);
    // Texture coordinates are shares of the maximum size, which the texture covers, not of the
    // current size. QRect's right and bottom are the last pixels, hence the + 1: source columns 64
    // to 127 of 256 give 0.25 to 0.5.
    const float u0 = float(source.left()) / w;
    const float v0 = float(source.top()) / h;
    const float u1 = float(source.right() + 1) / w;
    const float v1 = float(source.bottom() + 1) / h;
    gfx::Corners corners;
    corners[0] = {left, top, 0.5f, 2, {{{u0, v0}}}};
    corners[1] = {right, top, 0.5f, 2, {{{u1, v0}}}};
    corners[2] = {left, bottom, 0.5f, 2, {{{u0, v1}}}};
    corners[3] = {right, bottom, 0.5f, 2, {{{u1, v1}}}};
    const gfx::Texture* textures[] = {m_texture.get()};
    context->DrawCorners(nullptr, textures, corners, gfx::Filter::Linear, gfx::Blend::Remaining);
    return context->Check();
}

CDX9SubPicAllocator::CDX9SubPicAllocator(gfx::Device* device, QSize maxSize, bool powerOfTwoTextures)
    : ISubPicAllocatorImpl(maxSize, true, powerOfTwoTextures), m_device(device), m_maxSize(maxSize)
{}

HRESULT CDX9SubPicAllocator::ChangeDevice(IUnknown*)
{
    return E_NOINTERFACE;
}

HRESULT CDX9SubPicAllocator::SetMaxTextureSize(QSize size)
{
    const CAutoLock lock(m_lock);
    // This class's own ChangeDevice refuses and would leave the static picture at its old size, so
    // the base's version is called to drop it.
    if (std::exchange(m_maxSize, size) != size)
        ISubPicAllocatorImpl::ChangeDevice(nullptr);
    SetCurrentSize(size);
    return S_OK;
}

ComPtr<ISubPic> CDX9SubPicAllocator::Alloc(bool)
{
    constexpr int kMaxSide = 8192;
    if (!m_device || m_maxSize.isEmpty() || std::max(m_maxSize.width(), m_maxSize.height()) > kMaxSide)
        return nullptr;
    return MakeCom<CDX9SubPic>(SurfaceSize(m_maxSize));
}
