#pragma once

#include "subtitles/subpic/SubPicImpl.h"

#include <deque>
#include <thread>

class ISubPicQueueImpl : public CUnknown, public ISubPicQueue {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    void SetSubPicProvider(ISubPicProvider* provider) override;
    ComPtr<ISubPicProvider> GetSubPicProvider() override;
    void SetFPS(double fps) override { m_fps = fps; }
    void SetTime(REFERENCE_TIME time) override { m_now = time; }

protected:
    explicit ISubPicQueueImpl(ISubPicAllocator& allocator) : m_allocator(&allocator) {}

    /// Draws the middle of the interval; the result is that of the provider, which the caller has locked.
    static HRESULT RenderIntoSubPic(ISubPicProvider& provider, ISubPic& picture, SubPicInterval interval, double fps);
    /// Sizes the allocator for a provider that has a resolution of its own.
    std::optional<SubPicTextureSize> AdoptTextureSize(ISubPicProvider& provider, SubPosition position);

    const ComPtr<ISubPicAllocator> m_allocator;
    std::atomic<double> m_fps = 25.0;
    std::atomic<REFERENCE_TIME> m_now = 0;

private:
    std::mutex m_providerMutex; ///< Guards the reference only; nothing is called under it.
    ComPtr<ISubPicProvider> m_provider;
};

/// Renders ahead of the playback time on a thread of its own. Not to be released under the provider's lock.
class CSubPicQueue : public ISubPicQueueImpl {
public:
    /// `maxCount` is at least 1.
    CSubPicQueue(int maxCount, ISubPicAllocator& allocator);
    ~CSubPicQueue() override;

    void SetFPS(double fps) override;
    void SetTime(REFERENCE_TIME time) override;
    void Invalidate(REFERENCE_TIME from = kInvalidateAll) override;
    ComPtr<ISubPic> LookupSubPic(REFERENCE_TIME time) override;
    std::optional<SubPicInterval> GetSubPicStats(int index) override;
    SubPicQueueStats GetQueueStats() override;

private:
    void ThreadProc();
    /// Drops what is void or over, and returns the time from which to render.
    REFERENCE_TIME TrimQueue();
    void RenderAhead(REFERENCE_TIME readyFrom);
    bool WantsMore();
    HRESULT AppendSubPic(ISubPicProvider& provider, SubPosition position, SubPicInterval interval, double fps);

    const size_t m_maxCount;
    std::mutex m_queueMutex; ///< Taken after the provider's lock, and never held while rendering.
    std::deque<ComPtr<ISubPic>> m_queue;
    REFERENCE_TIME m_queueStart = 0;
    std::optional<REFERENCE_TIME> m_invalidFrom; ///< The earliest invalidation that is still to be carried out.
    std::atomic<bool> m_exit = false;
    CAMEvent m_wake;
    std::jthread m_worker;
};

/// Renders on the thread that asks, and keeps the one picture.
class CSubPicQueueNoThread : public ISubPicQueueImpl {
public:
    explicit CSubPicQueueNoThread(ISubPicAllocator& allocator) : ISubPicQueueImpl(allocator) {}

    void Invalidate(REFERENCE_TIME from = kInvalidateAll) override;
    ComPtr<ISubPic> LookupSubPic(REFERENCE_TIME time) override;
    std::optional<SubPicInterval> GetSubPicStats(int index) override;
    SubPicQueueStats GetQueueStats() override;

private:
    /// The held picture, made anew when there is none or it is too small for the texture.
    ComPtr<ISubPic> HeldSubPic(const std::optional<SubPicTextureSize>& texture);
    HRESULT Draw(ISubPicProvider& provider, ISubPic& picture, SubPicInterval interval, double fps);

    std::mutex m_mutex; ///< Taken after the provider's lock.
    ComPtr<ISubPic> m_picture;
};
