#pragma once

#include "platform/base/Sync.h"
#include "subtitles/subpic/SubPicInterfaces.h"

/// The times and geometry of a subpicture; the derived class has the pixels.
class ISubPicImpl : public CUnknown, public ISubPic {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    REFERENCE_TIME GetStart() const override { return m_start; }
    REFERENCE_TIME GetStop() const override { return m_stop; }
    void SetStart(REFERENCE_TIME time) override { m_start = time; }
    void SetStop(REFERENCE_TIME time) override { m_stop = time; }
    SubPicBufferDesc GetDesc() const override { return {m_size.width(), m_size.height(), 0, nullptr, m_videoRect}; }
    /// Copies everything but the pixels.
    HRESULT CopyTo(ISubPic& target) override;
    QRect GetDirtyRect() const override { return m_dirtyRect; }
    void SetDirtyRect(const QRect& rect) override { m_dirtyRect = rect; }
    QSize GetMaxSize() const override { return m_maxSize; }
    void SetSize(QSize size, const QRect& videoRect) override;
    std::optional<SubPicBlitRects> GetBlitRects(QSize output) const override;
    void SetVirtualSize(QSize size, QPoint topLeft) override;

protected:
    explicit ISubPicImpl(QSize maxSize) : m_maxSize(maxSize) {}

private:
    const QSize m_maxSize;
    std::atomic<REFERENCE_TIME> m_start = 0;
    std::atomic<REFERENCE_TIME> m_stop = 0; ///< The queue may cut a picture short while it is shown.
    QRect m_dirtyRect;
    QSize m_size{0, 0};
    QRect m_videoRect;
    QSize m_virtualSize{0, 0};
    QPoint m_virtualTopLeft;
};

/// Safe to call from any thread.
class ISubPicAllocatorImpl : public CUnknown, public ISubPicAllocator {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    void SetCurrentSize(QSize size) override;
    void SetCurrentVideoRect(const QRect& rect) override;
    ComPtr<ISubPic> GetStaticSubPic() override;
    ComPtr<ISubPic> AllocDynamicSubPic() override;
    bool IsDynamicWriteOnly() const override { return m_dynamicWriteOnly; }
    HRESULT ChangeDevice(IUnknown* device) override;
    HRESULT SetMaxTextureSize(QSize) override { return E_NOTIMPL; }

protected:
    ISubPicAllocatorImpl(QSize currentSize, bool dynamicWriteOnly, bool powerOfTwoTextures);

    /// Called under `m_lock`; null on failure.
    virtual ComPtr<ISubPic> Alloc(bool isStatic) = 0;
    /// The surface that holds a picture of that size.
    QSize SurfaceSize(QSize size) const;

    CCritSec m_lock;

private:
    const bool m_dynamicWriteOnly;
    const bool m_powerOfTwoTextures;
    ComPtr<ISubPic> m_static;
    QSize m_currentSize;
    QRect m_currentVideoRect;
};

class ISubPicProviderImpl : public CUnknown, public ISubPicProvider {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT Lock() override;
    HRESULT Unlock() override;
    std::optional<SubPicTextureSize> GetTextureSize(SubPosition) override { return std::nullopt; }

protected:
    /// The lock is the owner's and outlives the provider. Without one, `Lock` fails.
    explicit ISubPicProviderImpl(CCritSec* lock) : m_lock(lock) {}

    CCritSec* const m_lock;
};

/// Holds a provider and its lock for a scope. False without a provider or when it cannot be locked.
class LockedProvider {
public:
    explicit LockedProvider(ComPtr<ISubPicProvider> provider)
        : m_provider(provider && Succeeded(provider->Lock()) ? std::move(provider) : nullptr)
    {}
    LockedProvider(const LockedProvider&) = delete;
    LockedProvider& operator=(const LockedProvider&) = delete;
    ~LockedProvider()
    {
        if (m_provider)
            m_provider->Unlock();
    }

    explicit operator bool() const { return m_provider; }
    ISubPicProvider* operator->() const { return m_provider; }
    ISubPicProvider& operator*() const { return *m_provider; }

private:
    const ComPtr<ISubPicProvider> m_provider;
};

/// Reads each provider's source again. The queue's worker draws under `lock`, the owner's, and a provider that
/// re-reads frees what it drew from, so all of them reload while it is held.
void ReloadSubtitleStreams(const std::vector<ComPtr<ISubStream>>& providers, CCritSec& lock);
