#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

/// Runs calls of another thread on the UI thread and waits for them. A wait ends too when the bridge is stopped or
/// its time has run out; a call that has not started by then is dropped. Never call it on the UI thread itself.
///
/// The calls travel in a queue of its own, under its own lock, and Qt only wakes the UI thread to take them.
class UiBridge final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kLongestWait{10};

    /// Lives on the thread of `uiContext`.
    explicit UiBridge(QObject& uiContext);

    /// Ends every wait now and later, and drops the calls that have not started. On the UI thread.
    void Stop();

    /// The result, or empty when the bridge stopped or the wait ran out.
    template <typename F>
    auto Get(F call) -> std::optional<std::invoke_result_t<F>>
    {
        using T = std::invoke_result_t<F>;
        auto result = std::make_shared<std::optional<T>>();
        const bool done = Run([call = std::move(call), result] { *result = call(); });
        return done ? std::move(*result) : std::nullopt;
    }
    /// Whether it ran.
    bool Call(std::function<void()> call) { return Run(std::move(call)); }
    /// Queues the call and returns at once.
    void Post(std::function<void()> call);

private:
    struct Pending {
        bool finished = false; ///< Under the bridge's lock.
    };
    struct Queued {
        std::function<void()> call;
        std::shared_ptr<Pending> pending; ///< Null for a posted call.
    };

    bool Run(std::function<void()> call);
    void Enqueue(Queued queued);
    Q_INVOKABLE void Drain();

    std::mutex m_lock; ///< Guards everything below.
    std::condition_variable m_done;
    std::deque<Queued> m_queue;
    bool m_stopped = false;
};
