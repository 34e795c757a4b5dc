#pragma once

#include "subtitles/subpic/SubPicImpl.h"

/// A subpicture in memory, which blends onto a 32-bit buffer.
class CMemSubPic : public ISubPicImpl {
public:
    explicit CMemSubPic(QSize maxSize);

    void* GetDeviceObject() override { return m_pixels.data(); }
    HRESULT CopyTo(ISubPic& target) override;
    HRESULT ClearDirtyRect(uint32_t color) override;
    Result<SubPicBufferDesc> Lock() override { return Buffer(); }
    /// The dirty rectangle gets a rim of one pixel, which `GetBlitRects` takes off again; it may pass the edges.
    void Unlock(std::optional<QRect> drawn) override;
    /// Stretches bilinearly where the sizes differ. The target's alpha bytes stay.
    HRESULT AlphaBlt(const QRect& source, const QRect& destination, const SubPicBufferDesc* target) override;

private:
    SubPicBufferDesc Buffer();
    QRect DirtyPixels() const { return GetDirtyRect() & QRect(QPoint(), GetMaxSize()); }

    std::vector<uint32_t> m_pixels;
};

class CMemSubPicAllocator : public ISubPicAllocatorImpl {
public:
    explicit CMemSubPicAllocator(QSize maxSize) : ISubPicAllocatorImpl(maxSize, true, false), m_maxSize(maxSize) {}

    HRESULT SetMaxTextureSize(QSize size) override;

private:
    ComPtr<ISubPic> Alloc(bool isStatic) override;

    QSize m_maxSize;
};
