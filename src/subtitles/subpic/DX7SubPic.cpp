/*
 * Creates subpictures for a device within a size limit, and widens the area they report as drawn.
 */
#include "subtitles/subpic/DX7SubPic.h"

QRect CDX7SubPic::DirtyAfterDrawing(const QRect& drawn, const QRect& whole) const
{
    // One pixel more on each side, clipped to `whole`.
    return drawn.adjusted(-1, -1, 1, 1) & whole;
}

CDX7SubPicAllocator::CDX7SubPicAllocator(gfx::Device* device, QSize maxSize, bool powerOfTwoTextures)
    : ISubPicAllocatorImpl(maxSize, true, powerOfTwoTextures), m_device(device), m_maxSize(maxSize)
{}

HRESULT CDX7SubPicAllocator::ChangeDevice(IUnknown*)
{
    return E_NOINTERFACE;
}

ComPtr<ISubPic> CDX7SubPicAllocator::Alloc(bool)
{
    constexpr int kMaxSide = 8192;
    // Gives null without a device, for an empty size, or above 8192 on either side.
    if (!m_device || m_maxSize.isEmpty() || std::max(m_maxSize.width(), m_maxSize.height()) > kMaxSide)
        return nullptr;
    return MakeCom<CDX7SubPic>(SurfaceSize(m_maxSize));
}
