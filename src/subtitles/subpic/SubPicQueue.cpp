/*
 * Has subtitle pictures drawn by a provider and hands them out by playback time, in one of two
 * ways. In the threaded queue, setters and invalidations store a value and wake a worker, which
 * trims the queue and then renders from the end of what is left; a lookup there just searches. The
 * other queue draws inside the lookup and holds one picture. The provider's lock comes before the
 * class's own mutex, and no rendering happens under that mutex.
 */
#include "subtitles/subpic/SubPicQueue.h"

#include "platform/base/Thread.h"

#include <numeric>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr REFERENCE_TIME kLookAhead = 60 * kUnitsPerSecond;
constexpr int kWorkerNiceness = 10;

SubPicInterval IntervalOf(const ISubPic& picture)
{
    return {picture.GetStart(), picture.GetStop()};
}

} // namespace

void* ISubPicQueueImpl::NonDelegatingQueryInterface(const IID& iid)
{
    return iid == ISubPicQueue::kIid ? static_cast<ISubPicQueue*>(this) : CUnknown::NonDelegatingQueryInterface(iid);
}

void ISubPicQueueImpl::SetSubPicProvider(ISubPicProvider* provider)
{
    // The swap leaves the old provider in `other`, declared outside the block, so its release runs
    // after the mutex is free.
    ComPtr<ISubPicProvider> other = provider;
    {
        const std::lock_guard lock(m_providerMutex);
        std::swap(m_provider, other);
    }
    // Must follow the swap: invalidated earlier, the worker could fill the queue again from the
    // old provider.
    Invalidate(kInvalidateAll);
}

ComPtr<ISubPicProvider> ISubPicQueueImpl::GetSubPicProvider()
{
    const std::lock_guard lock(m_providerMutex);
    return m_provider;
}

HRESULT ISubPicQueueImpl::RenderIntoSubPic(ISubPicProvider& provider, ISubPic& picture, SubPicInterval interval,
                                           double fps)
{
    RETURN_IF_FAILED(picture.ClearDirtyRect(kTransparentSubPixel));
    const Result<SubPicBufferDesc> buffer = picture.Lock();
    if (!buffer)
        return E_FAIL;
    QRect bounds;
    // One moment stands for the whole interval: 100 to 200 is drawn as it looks at 150. A failure
    // is returned after the unlocking, so that the picture does not stay locked.
    const HRESULT result = provider.Render(*buffer, std::midpoint(interval.start, interval.stop), fps, bounds);
    picture.SetStart(interval.start);
    picture.SetStop(interval.stop);
    picture.Unlock(bounds);
    return result;
}

std::optional<SubPicTextureSize> ISubPicQueueImpl::AdoptTextureSize(ISubPicProvider& provider, SubPosition position)
{
    const std::optional<SubPicTextureSize> texture = provider.GetTextureSize(position);
    if (texture)
        m_allocator->SetMaxTextureSize(texture->maxTextureSize);
    return texture;
}

// `m_worker` is declared last, so the members the thread uses exist before it starts. They also
// outlive it, because the jthread is destroyed first and joins.
CSubPicQueue::CSubPicQueue(int maxCount, ISubPicAllocator& allocator)
    : ISubPicQueueImpl(allocator), m_maxCount(size_t(std::max(maxCount, 1))), m_worker([this] { ThreadProc(); })
{}

CSubPicQueue::~CSubPicQueue()
{
    // Set before the wake-up, or the worker could wake, miss the flag and wait again. The join
    // that follows may wait for a worker that is itself waiting for the provider's lock, hence the
    // ban on releasing the queue under it.
    m_exit = true;
    m_wake.Set();
}

void CSubPicQueue::SetFPS(double fps)
{
    m_fps = fps;
    m_wake.Set();
}

void CSubPicQueue::SetTime(REFERENCE_TIME time)
{
    m_now = time;
    m_wake.Set();
}

void CSubPicQueue::Invalidate(REFERENCE_TIME from)
{
    const std::lock_guard lock(m_queueMutex);
    // Requests merge into the earliest until the worker takes them: 500 pending and 300 new leave
    // 300. A picture being drawn meanwhile may still be appended, but the request stays pending
    // and the next trim deals with it.
    m_invalidFrom = std::min(from, m_invalidFrom.value_or(from));
    m_wake.Set();
}

ComPtr<ISubPic> CSubPicQueue::LookupSubPic(REFERENCE_TIME time)
{
    const std::lock_guard lock(m_queueMutex);
    const auto found = std::ranges::find_if(m_queue, [&](auto& p) { return IntervalOf(*p).Contains(time); });
    return found == m_queue.end() ? nullptr : *found;
}

std::optional<SubPicInterval> CSubPicQueue::GetSubPicStats(int index)
{
    const std::lock_guard lock(m_queueMutex);
    if (index < 0 || index >= std::ssize(m_queue))
        return std::nullopt;
    return IntervalOf(*m_queue[size_t(index)]);
}

SubPicQueueStats CSubPicQueue::GetQueueStats()
{
    const std::lock_guard lock(m_queueMutex);
    return {int(m_queue.size()), m_now, m_queueStart, m_queue.empty() ? m_queueStart : m_queue.back()->GetStop()};
}

void CSubPicQueue::ThreadProc()
{
    SetThreadName("subpictures");
    setpriority(PRIO_PROCESS, id_t(gettid()), kWorkerNiceness);
    for (m_wake.Wait(); !m_exit; m_wake.Wait())
        RenderAhead(TrimQueue());
}

REFERENCE_TIME CSubPicQueue::TrimQueue()
{
    const std::lock_guard lock(m_queueMutex);
    if (const std::optional<REFERENCE_TIME> from = std::exchange(m_invalidFrom, std::nullopt)) {
        while (!m_queue.empty() && (*from == kInvalidateAll || m_queue.back()->GetStart() >= *from))
            m_queue.pop_back();
        // A picture that began earlier is shortened, not dropped: with an invalidation from 150,
        // one lasting from 100 to 200 now ends at 150, and rendering resumes there.
        if (!m_queue.empty() && m_queue.back()->GetStop() > *from)
            m_queue.back()->SetStop(*from);
    }
    const REFERENCE_TIME now = m_now;
    // After a jump back the queue lacks the pictures before its first one, and rendering appends
    // at the end, so it starts afresh.
    if (now < m_queueStart)
        m_queue.clear();
    while (!m_queue.empty() && m_queue.front()->GetStop() <= now)
        m_queue.pop_front();
    m_queueStart = now;
    return m_queue.empty() ? now : m_queue.back()->GetStop();
}

bool CSubPicQueue::WantsMore()
{
    const std::lock_guard lock(m_queueMutex);
    // Asked before each picture, so that an exit or a new invalidation ends the pass early; both
    // also set the event, which brings the worker round again.
    return !m_exit && !m_invalidFrom && m_queue.size() < m_maxCount;
}

void CSubPicQueue::RenderAhead(REFERENCE_TIME readyFrom)
{
    const LockedProvider provider(GetSubPicProvider());
    if (!provider)
        return;
    const double fps = m_fps;
    for (SubPosition position = provider->GetStartPosition(readyFrom, fps); position && WantsMore();
         position = provider->GetNextPosition(position)) {
        const SubPicInterval interval{provider->GetStart(position, fps), provider->GetStop(position, fps)};
        const REFERENCE_TIME now = m_now;
        if (interval.start >= AddTimes(now, kLookAhead))
            return;
        const bool over = now >= interval.start && now >= interval.stop;
        // Skips what playback has passed and what the queue covers. With `readyFrom` at 150 after
        // a cut, the item from 100 to 200 is rendered with its full interval, and lookups before
        // 150 still find the shortened picture first. S_FALSE, nothing visible, does not end the
        // pass.
        if (!over && interval.stop > readyFrom && Failed(AppendSubPic(*provider, position, interval, fps)))
            return;
    }
}

HRESULT CSubPicQueue::AppendSubPic(ISubPicProvider& provider, SubPosition position, SubPicInterval interval, double fps)
{
    // Comes before the canvas is fetched, so that the allocator has the provider's size by then.
    const std::optional<SubPicTextureSize> texture = AdoptTextureSize(provider, position);
    const ComPtr<ISubPic> canvas = m_allocator->GetStaticSubPic();
    if (!canvas)
        return E_OUTOFMEMORY;
    if (const HRESULT result = RenderIntoSubPic(provider, *canvas, interval, fps); result != S_OK)
        return result;
    ComPtr<ISubPic> copy = m_allocator->AllocDynamicSubPic();
    if (!copy)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(canvas->CopyTo(*copy));
    // Done before the copy is queued, since from then on another thread can pick it up.
    if (texture)
        copy->SetVirtualSize(texture->virtualSize, texture->virtualTopLeft);
    const std::lock_guard lock(m_queueMutex);
    m_queue.push_back(std::move(copy));
    return S_OK;
}

void CSubPicQueueNoThread::Invalidate(REFERENCE_TIME)
{
    const std::lock_guard lock(m_mutex);
    m_picture = nullptr;
}

ComPtr<ISubPic> CSubPicQueueNoThread::LookupSubPic(REFERENCE_TIME time)
{
    // Taken before the provider is: an invalidation from here on drops this picture for good.
    ComPtr<ISubPic> picture = HeldSubPic(std::nullopt);
    if (!picture || IntervalOf(*picture).Contains(time))
        return picture;

    const LockedProvider provider(GetSubPicProvider());
    const double fps = m_fps;
    const SubPosition position = provider ? provider->GetStartPosition(time, fps) : kNoSubPosition;
    if (!position)
        return nullptr;
    // An animated item gets an interval of one unit, so a lookup at another time draws again: 1000
    // gives 1000 to 1001, whose midpoint rounds to 1000.
    const SubPicInterval interval = provider->IsAnimated(position) ? SubPicInterval{time, AddTimes(time, 1)}
                                                                   : SubPicInterval{provider->GetStart(position, fps),
                                                                                    provider->GetStop(position, fps)};
    // The position may be that of the first item after the time, which is not to be shown yet.
    if (!interval.Contains(time))
        return nullptr;

    const std::optional<SubPicTextureSize> texture = AdoptTextureSize(*provider, position);
    if (texture)
        picture = HeldSubPic(texture);
    // S_FALSE passes too, so an empty picture is held and not drawn again at each lookup in its
    // interval.
    if (!picture || Failed(Draw(*provider, *picture, interval, fps)))
        return nullptr;
    if (texture)
        picture->SetVirtualSize(texture->virtualSize, texture->virtualTopLeft);
    return picture;
}

ComPtr<ISubPic> CSubPicQueueNoThread::HeldSubPic(const std::optional<SubPicTextureSize>& texture)
{
    const std::lock_guard lock(m_mutex);
    // True when neither side is too small: a maximum of 1024x768 bounded to 800x800 gives 800x768,
    // which does not fit.
    const auto fits = [&](QSize size) { return m_picture->GetMaxSize().boundedTo(size) == size; };
    if (!m_picture || (texture && !fits(texture->maxTextureSize)))
        m_picture = m_allocator->AllocDynamicSubPic();
    return m_picture;
}

HRESULT CSubPicQueueNoThread::Draw(ISubPicProvider& provider, ISubPic& picture, SubPicInterval interval, double fps)
{
    if (!m_allocator->IsDynamicWriteOnly())
        return RenderIntoSubPic(provider, picture, interval, fps);
    const ComPtr<ISubPic> canvas = m_allocator->GetStaticSubPic();
    if (!canvas)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(RenderIntoSubPic(provider, *canvas, interval, fps));
    return canvas->CopyTo(picture);
}

std::optional<SubPicInterval> CSubPicQueueNoThread::GetSubPicStats(int index)
{
    const std::lock_guard lock(m_mutex);
    if (!m_picture || index != 0)
        return std::nullopt;
    return IntervalOf(*m_picture);
}

SubPicQueueStats CSubPicQueueNoThread::GetQueueStats()
{
    // `GetSubPicStats` takes the mutex itself, so it must not be held here.
    const std::optional<SubPicInterval> held = GetSubPicStats(0);
    return held ? SubPicQueueStats{1, m_now, held->start, held->stop} : SubPicQueueStats{.now = m_now};
}
