/*
 * Holds what the subtitles of a video presenter depend on, namely time, rectangles, provider and
 * video angle, and passes changes on to the picture queue and its allocator. The derived class
 * calls CreateSubPicQueue, then AlphaBltSubPic while painting, which looks up the picture for the
 * current time and blends it. m_stateMutex guards the rectangles and pointers; the time, delay and
 * frame rate are atomics. SubPicQueue hands out a counted reference, so a caller can use the queue
 * after the mutex is released.
 */
#include "subtitles/subpic/SubPicAllocatorPresenter.h"

#include "subtitles/subpic/SubPicQueue.h"

void* ISubPicAllocatorPresenterImpl::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<ISubPicAllocatorPresenter>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

QSize ISubPicAllocatorPresenterImpl::GetVideoSize(bool correctAspectRatio)
{
    const std::lock_guard lock(m_stateMutex);
    QSize size = m_nativeVideoSize;
    // The height stays and the width follows the aspect ratio: 720 by 576 at 16:9 becomes 1024 by
    // 576.
    if (correctAspectRatio && !m_aspectRatio.isEmpty())
        size.setWidth(int(MulDiv(size.height(), m_aspectRatio.width(), m_aspectRatio.height())));
    return size;
}

void ISubPicAllocatorPresenterImpl::SetPosition(const QRect& window, const QRect& video)
{
    std::unique_lock lock(m_stateMutex);
    const bool moved = window != m_windowRect;
    const bool reshaped = window.size() != m_windowRect.size() || video != m_videoRect;
    m_windowRect = window;
    m_videoRect = video;
    const ComPtr<ISubPicAllocator> allocator = m_allocator;
    // Invalidate and Paint come after this because the mutex is not recursive and Invalidate takes
    // it again through SubPicQueue. The local reference keeps the allocator alive meanwhile.
    lock.unlock();

    if (reshaped && allocator) {
        allocator->SetCurrentSize(window.size());
        allocator->SetCurrentVideoRect(video);
        // The allocator must have the new size first, so that pictures rendered again after this
        // are allocated with it.
        Invalidate();
    }
    if (moved || reshaped)
        Paint(reshaped);
}

void ISubPicAllocatorPresenterImpl::SetTime(REFERENCE_TIME time)
{
    // With a delay of 500 ms, video time 10 s looks up the subtitle for 9.5 s. A changed delay
    // takes effect at the next SetTime.
    m_now = SubtractTimes(time, m_subtitleDelay);
    if (const ComPtr<ISubPicQueue> queue = SubPicQueue())
        queue->SetTime(m_now);
}

void ISubPicAllocatorPresenterImpl::SetSubPicProvider(ISubPicProvider* provider)
{
    const std::lock_guard lock(m_stateMutex);
    m_provider = provider;
    // Storing the provider and telling the queue happen under one lock, as in CreateSubPicQueue,
    // so a queue created at the same time cannot miss the new provider.
    if (m_queue)
        m_queue->SetSubPicProvider(provider);
}

void ISubPicAllocatorPresenterImpl::Invalidate(REFERENCE_TIME from)
{
    if (const ComPtr<ISubPicQueue> queue = SubPicQueue())
        queue->Invalidate(from);
}

void ISubPicAllocatorPresenterImpl::SetVideoAngle(Vector3 angles, bool repaint)
{
    {
        const std::lock_guard lock(m_stateMutex);
        m_transform = Transform3({{}, angles}, {1, 1, 1}, false);
    }
    if (repaint)
        Paint(true);
}

void ISubPicAllocatorPresenterImpl::CreateSubPicQueue(ISubPicAllocator& allocator, int picturesAhead)
{
    ComPtr<ISubPicQueue> queue;
    if (picturesAhead > 0)
        queue = MakeCom<CSubPicQueue>(picturesAhead, allocator);
    else
        queue = MakeCom<CSubPicQueueNoThread>(allocator);
    queue->SetFPS(m_fps);
    queue->SetTime(m_now);

    // The old queue ends its worker after the lock is given up.
    const std::lock_guard lock(m_stateMutex);
    // A position that has been set already will not be set again until it changes.
    if (!m_videoRect.isEmpty()) {
        allocator.SetCurrentSize(m_windowRect.size());
        allocator.SetCurrentVideoRect(m_videoRect);
    }
    queue->SetSubPicProvider(m_provider);
    m_allocator = &allocator;
    // `queue` now holds the old queue; being declared before the lock, it is destroyed after it.
    std::swap(m_queue, queue);
}

ComPtr<ISubPicQueue> ISubPicAllocatorPresenterImpl::SubPicQueue() const
{
    const std::lock_guard lock(m_stateMutex);
    return m_queue;
}

void ISubPicAllocatorPresenterImpl::SetVideoSize(QSize native, QSize aspectRatio)
{
    const std::lock_guard lock(m_stateMutex);
    m_nativeVideoSize = native;
    m_aspectRatio = aspectRatio;
}

QSize ISubPicAllocatorPresenterImpl::AspectRatio() const
{
    const std::lock_guard lock(m_stateMutex);
    return m_aspectRatio;
}

void ISubPicAllocatorPresenterImpl::SetFPS(double fps)
{
    m_fps = fps;
    if (const ComPtr<ISubPicQueue> queue = SubPicQueue())
        queue->SetFPS(fps);
}

QRect ISubPicAllocatorPresenterImpl::WindowRect() const
{
    const std::lock_guard lock(m_stateMutex);
    return m_windowRect;
}

QRect ISubPicAllocatorPresenterImpl::VideoRect() const
{
    const std::lock_guard lock(m_stateMutex);
    return m_videoRect;
}

void ISubPicAllocatorPresenterImpl::AlphaBltSubPic(QSize size, const SubPicBufferDesc* target)
{
    const ComPtr<ISubPicQueue> queue = SubPicQueue();
    const ComPtr<ISubPic> picture = queue ? queue->LookupSubPic(m_now) : nullptr;
    if (const auto rects = picture ? picture->GetBlitRects(size) : std::nullopt)
        picture->AlphaBlt(rects->source, rects->destination, target);
}

std::array<Vector3, 4> ISubPicAllocatorPresenterImpl::TransformRect(const QRect& rect) const
{
    const float left = float(rect.x());
    const float top = float(rect.y());
    const Vector3 size{float(rect.width()), float(rect.height())};
    const Vector3 centre{std::trunc(left + size.x / 2), std::trunc(top + size.y / 2)};
    // The viewing distance exceeds the rectangle's diagonal: 640 by 480 has a diagonal of 800,
    // which gives 1201. Corners lie about 400 from the centre, so turning them keeps the depth
    // below well above zero.
    const float distance = 1 + std::trunc(1.5f * size.Length());

    std::array<Vector3, 4> corners{
        {{left, top}, {left + size.x, top}, {left, top + size.y}, {left + size.x, top + size.y}}};
    const std::lock_guard lock(m_stateMutex);
    for (Vector3& corner : corners) {
        const Vector3 turned = m_transform.Apply(corner - centre);
        // An unturned corner has z 0 and depth 0.5, so dividing by 2 * depth leaves it in place.
        // At z / distance = 0.2 the depth is 0.7, and the corner moves towards the centre by a
        // factor of 1.4.
        const float depth = turned.z / distance + 0.5f;
        corner = {turned.x / (2 * depth), turned.y / (2 * depth), depth};
        corner += centre;
    }
    return corners;
}
