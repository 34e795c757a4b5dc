#pragma once

// Subpictures of the DirectDraw-7 presenters: drawn like those of the Direct3D-9 ones, with a dirty rectangle that
// grows by one pixel only.

#include "subtitles/subpic/DX9SubPic.h"

class CDX7SubPic final : public CDX9SubPic {
public:
    using CDX9SubPic::CDX9SubPic;

private:
    QRect DirtyAfterDrawing(const QRect& drawn, const QRect& whole) const override;
};

class CDX7SubPicAllocator final : public ISubPicAllocatorImpl {
public:
    /// The device is borrowed: the presenter that owns it makes a new allocator with each new device.
    CDX7SubPicAllocator(gfx::Device* device, QSize maxSize, bool powerOfTwoTextures);

    /// E_NOINTERFACE: a new device comes with a new allocator.
    HRESULT ChangeDevice(IUnknown* device) override;

private:
    ComPtr<ISubPic> Alloc(bool isStatic) override;

    gfx::Device* m_device;
    QSize m_maxSize;
};
