#pragma once

#include "platform/graph/GraphInterfaces.h"

#include <condition_variable>
#include <deque>
#include <mutex>

/// A graph's event queue. It gathers the renderers' completions into the one that the application sees.
class GraphEvents final : public CUnknown, public IMediaEventEx {
public:
    explicit GraphEvents(IUnknown& graph) : CUnknown(&graph) {}

    std::optional<GraphEvent> GetEvent(std::chrono::milliseconds timeout) override;
    HRESULT WaitForCompletion(std::chrono::milliseconds timeout) override;
    void SetNotifyCallback(std::function<void()> wake) override;

    void Post(GraphEvent event);
    /// The graph starts to run, and is complete when each of these filters has said that it is.
    void ExpectCompletionOf(std::vector<const IBaseFilter*> renderers);
    /// The streams start again: a completion that has not been read no longer holds.
    void ForgetOutcome();
    /// Lets go of the filters that unread events name.
    void Clear();

private:
    std::mutex m_mutex; ///< Innermost.
    std::condition_variable m_changed;
    std::deque<GraphEvent> m_queue;
    std::vector<const IBaseFilter*> m_unfinished;
    std::optional<HRESULT> m_outcome;
    std::function<void()> m_wake;
};
