#pragma once

#include "platform/base/Sync.h"
#include "subtitles/subpic/SubPicInterfaces.h"

/// The subtitle half of a video presenter. The derived class supplies the queue, the video's size and the painting.
class ISubPicAllocatorPresenterImpl : public CUnknown, public ISubPicAllocatorPresenter {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    QSize GetVideoSize(bool correctAspectRatio = true) override;
    void SetPosition(const QRect& window, const QRect& video) override;
    void SetTime(REFERENCE_TIME time) override;
    void SetSubtitleDelay(int milliseconds) override { m_subtitleDelay = milliseconds * kUnitsPerMillisecond; }
    int GetSubtitleDelay() override { return int(m_subtitleDelay / kUnitsPerMillisecond); }
    double GetFPS() override { return m_fps; }
    void SetSubPicProvider(ISubPicProvider* provider) override;
    /// The time that the subtitles are drawn for, the subtitle delay taken off; 100 ns.
    REFERENCE_TIME SubtitleTime() const { return m_now; }
    void Invalidate(REFERENCE_TIME from = kInvalidateAll) override;
    Result<std::vector<uint8_t>> GetDIB() override { return Failure{E_NOTIMPL}; }
    void SetVideoAngle(Vector3 angles, bool repaint = true) override;
    HRESULT SetPixelShader(const QString&, const QString&) override { return E_NOTIMPL; }

protected:
    /// `windowRect` is that of the video window on the screen.
    explicit ISubPicAllocatorPresenterImpl(const QRect& windowRect, IUnknown* outer = nullptr)
        : CUnknown(outer), m_windowRect(windowRect)
    {}

    /// Takes the allocator, and gives it a queue that renders that many pictures ahead, or on demand for 0.
    void CreateSubPicQueue(ISubPicAllocator& allocator, int picturesAhead);
    ComPtr<ISubPicQueue> SubPicQueue() const;
    void SetVideoSize(QSize native, QSize aspectRatio);
    /// As the last SetVideoSize gave it; empty while none is known.
    QSize AspectRatio() const;
    void SetFPS(double fps);
    QRect WindowRect() const;
    QRect VideoRect() const;

    /// Blends the subtitle of the current time over an output of that size.
    void AlphaBltSubPic(QSize size, const SubPicBufferDesc* target = nullptr);
    /// The corners (top left, top right, bottom left, bottom right) as seen at the video angle.
    std::array<Vector3, 4> TransformRect(const QRect& rect) const;

    /// For the derived class, around its painting. Taken before the provider's lock.
    CCritSec m_lock;

private:
    std::atomic<REFERENCE_TIME> m_subtitleDelay = 0;
    std::atomic<REFERENCE_TIME> m_now = 0;
    std::atomic<double> m_fps = 25.0;

    mutable std::mutex m_stateMutex; ///< Guards what follows; never held while painting or rendering.
    QSize m_nativeVideoSize{0, 0};
    QSize m_aspectRatio{0, 0};
    QRect m_videoRect;
    QRect m_windowRect;
    Transform3 m_transform;
    ComPtr<ISubPicProvider> m_provider;
    ComPtr<ISubPicAllocator> m_allocator;
    ComPtr<ISubPicQueue> m_queue;
};
