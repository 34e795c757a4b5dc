#pragma once

// Subpictures of the render device: each is drawn from memory onto the device's current target as one quad, with
// the subpictures' premultiplied colours and alpha of transparency.

#include "subtitles/subpic/SubPicImpl.h"

namespace gfx {
class Context;
class Device;
class Texture;
} // namespace gfx

/// While it lives, the device pictures of this thread draw with `context`: a paint makes one around its drawing.
class SubPicContext {
public:
    explicit SubPicContext(gfx::Context& context);
    SubPicContext(const SubPicContext&) = delete;
    ~SubPicContext();

    static gfx::Context* Current();

private:
    gfx::Context* const m_previous;
};

/// One picture: its pixels in memory, and for a dynamic one also a texture of the device, which takes the dirty part
/// of the pixels when it is next drawn.
class CDX9SubPic : public ISubPicImpl {
public:
    explicit CDX9SubPic(QSize size);
    ~CDX9SubPic() override;

    /// The texture, once drawn; null before.
    void* GetDeviceObject() override;
    SubPicBufferDesc GetDesc() const override;
    /// S_FALSE when the dirty rectangle is empty; the target takes the pixels of the dirty rectangle.
    HRESULT CopyTo(ISubPic& target) override;
    /// S_FALSE when empty; a failed lock is returned and keeps the rectangle.
    HRESULT ClearDirtyRect(uint32_t color) override;
    Result<SubPicBufferDesc> Lock() override;
    /// The dirty rectangle grows by a pixel and then out to blocks of 128 by 64, within the current size.
    void Unlock(std::optional<QRect> drawn) override;
    /// On the device's thread, inside a `SubPicContext`; E_NOINTERFACE outside one.
    HRESULT AlphaBlt(const QRect& source, const QRect& destination, const SubPicBufferDesc* target) override;

    /// For a test: how the next lock goes.
    void FailNextLock() { m_failNextLock = true; }

protected:
    /// What becomes dirty when `drawn` was drawn into a picture of bounds `whole`.
    virtual QRect DirtyAfterDrawing(const QRect& drawn, const QRect& whole) const;

private:
    SubPicBufferDesc Buffer();

    mutable std::mutex m_mutex; ///< Guards the pixels and what the texture lacks of them.
    std::vector<uint32_t> m_pixels;
    QRect m_stale; ///< The part of the pixels that the texture has not yet taken.
    std::unique_ptr<gfx::Texture> m_texture;
    bool m_failNextLock = false;
};

class CDX9SubPicAllocator final : public ISubPicAllocatorImpl {
public:
    /// The device is borrowed: the presenter that owns it makes a new allocator with each new device.
    CDX9SubPicAllocator(gfx::Device* device, QSize maxSize, bool powerOfTwoTextures);

    /// E_NOINTERFACE unless given a `gfx::Device` as `IUnknown`, which this device model never does: a new device
    /// comes with a new allocator.
    HRESULT ChangeDevice(IUnknown* device) override;
    HRESULT SetMaxTextureSize(QSize size) override;

private:
    ComPtr<ISubPic> Alloc(bool isStatic) override;

    gfx::Device* m_device;
    QSize m_maxSize;
};
