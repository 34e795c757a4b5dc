/*
 * Implements what the kinds of subpicture, allocator and provider share, leaving pixels and
 * drawing to derived classes. An allocator gives each picture it hands out the current size and
 * video rectangle, and SetSize fits these into the picture's maximum. GetBlitRects later turns the
 * dirty rectangle into a source and a destination for the output. The allocator's state is guarded
 * by its m_lock, while a provider only borrows its owner's lock.
 */
#include "subtitles/subpic/SubPicImpl.h"

#include <bit>
#include <cmath>

namespace {

int ScaleRounded(int value, int numerator, int denominator)
{
    return denominator ? int(std::llround(double(value) * numerator / denominator)) : 0;
}

/// Scales the edges rather than the size, so that neighbouring rectangles stay neighbours.
template <class Scale>
QRect ScaleEdges(const QRect& rect, QSize to, QSize from, Scale scale)
{
    // Scaled by 300 / 200, columns 1 and 2, each one wide, get the edges 2, 3 and 5: widths of 1
    // and 2, with no gap or overlap.
    const int left = int(scale(rect.x(), to.width(), from.width()));
    const int top = int(scale(rect.y(), to.height(), from.height()));
    const int right = int(scale(rect.x() + rect.width(), to.width(), from.width()));
    const int bottom = int(scale(rect.y() + rect.height(), to.height(), from.height()));
    return {left, top, right - left, bottom - top};
}

} // namespace

void* ISubPicImpl::NonDelegatingQueryInterface(const IID& iid)
{
    return iid == ISubPic::kIid ? static_cast<ISubPic*>(this) : CUnknown::NonDelegatingQueryInterface(iid);
}

HRESULT ISubPicImpl::CopyTo(ISubPic& target)
{
    target.SetStart(m_start);
    target.SetStop(m_stop);
    target.SetDirtyRect(m_dirtyRect);
    target.SetSize(m_size, m_videoRect);
    // This must follow SetSize, which resets the target's virtual size to its real one.
    target.SetVirtualSize(m_virtualSize, m_virtualTopLeft);
    return S_OK;
}

void ISubPicImpl::SetSize(QSize size, const QRect& videoRect)
{
    m_size = size;
    if (m_size.width() > m_maxSize.width())
        m_size = {m_maxSize.width(), ScaleRounded(m_size.height(), m_maxSize.width(), m_size.width())};
    // Width is fitted first, then height, each scaling the other side along: 1920 by 1200 within
    // 1024 by 512 becomes 1024 by 640, then 819 by 512.
    if (m_size.height() > m_maxSize.height())
        m_size = {ScaleRounded(m_size.width(), m_maxSize.height(), m_size.height()), m_maxSize.height()};
    m_videoRect = m_size == size ? videoRect : ScaleEdges(videoRect, m_size, size, ScaleRounded);
    m_virtualSize = m_size;
}

std::optional<SubPicBlitRects> ISubPicImpl::GetBlitRects(QSize output) const
{
    if (m_size.isEmpty())
        return std::nullopt;
    // The dirty rectangle carries a rim of one pixel, which is taken off here. An empty one leaves
    // an empty source rather than no result, and AlphaBlt then has nothing to draw.
    const QRect source = m_dirtyRect.adjusted(1, 1, -1, -1);
    return SubPicBlitRects{source, ScaleEdges(source.translated(m_virtualTopLeft), output, m_virtualSize, MulDiv)};
}

void ISubPicImpl::SetVirtualSize(QSize size, QPoint topLeft)
{
    m_virtualSize = size;
    m_virtualTopLeft = topLeft;
}

ISubPicAllocatorImpl::ISubPicAllocatorImpl(QSize currentSize, bool dynamicWriteOnly, bool powerOfTwoTextures)
    : m_dynamicWriteOnly(dynamicWriteOnly),
      m_powerOfTwoTextures(powerOfTwoTextures),
      m_currentSize(currentSize),
      m_currentVideoRect(QPoint(), currentSize)
{}

void* ISubPicAllocatorImpl::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<ISubPicAllocator>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

void ISubPicAllocatorImpl::SetCurrentSize(QSize size)
{
    const CAutoLock lock(m_lock);
    m_currentSize = size;
}

void ISubPicAllocatorImpl::SetCurrentVideoRect(const QRect& rect)
{
    const CAutoLock lock(m_lock);
    m_currentVideoRect = rect;
}

ComPtr<ISubPic> ISubPicAllocatorImpl::GetStaticSubPic()
{
    const CAutoLock lock(m_lock);
    // The static picture is made on first use and shared until ChangeDevice drops it; a failed
    // Alloc is tried again on the next call. Its size is set anew each time.
    if (!m_static)
        m_static = Alloc(true);
    if (m_static)
        m_static->SetSize(m_currentSize, m_currentVideoRect);
    return m_static;
}

ComPtr<ISubPic> ISubPicAllocatorImpl::AllocDynamicSubPic()
{
    const CAutoLock lock(m_lock);
    ComPtr<ISubPic> picture = Alloc(false);
    if (picture)
        picture->SetSize(m_currentSize, m_currentVideoRect);
    return picture;
}

HRESULT ISubPicAllocatorImpl::ChangeDevice(IUnknown*)
{
    const CAutoLock lock(m_lock);
    m_static = nullptr;
    return S_OK;
}

QSize ISubPicAllocatorImpl::SurfaceSize(QSize size) const
{
    if (!m_powerOfTwoTextures)
        return size;
    // 720 by 480 becomes 1024 by 512; a side that is a power of two already stays as it is.
    return {int(std::bit_ceil(unsigned(size.width()))), int(std::bit_ceil(unsigned(size.height())))};
}

void* ISubPicProviderImpl::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<ISubPicProvider>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

HRESULT ISubPicProviderImpl::Lock()
{
    if (!m_lock)
        return E_FAIL;
    // Each successful Lock needs one Unlock from the same thread, which LockedProvider takes care
    // of.
    m_lock->lock();
    return S_OK;
}

HRESULT ISubPicProviderImpl::Unlock()
{
    if (!m_lock)
        return E_FAIL;
    m_lock->unlock();
    return S_OK;
}

void ReloadSubtitleStreams(const std::vector<ComPtr<ISubStream>>& providers, CCritSec& lock)
{
    const CAutoLock held(lock);
    // One lock spans the whole loop, so nothing that draws under it sees some providers reloaded
    // and others not. No entry may be null.
    for (const ComPtr<ISubStream>& provider : providers)
        provider->Reload();
}
