#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

/// Runs calls of another thread on the thread of a context object (the UI thread) and waits for them. A wait ends
/// too when the bridge is stopped or its time has run out; the call may then still run later, but its result goes
/// nowhere. Never call it on the context's own thread.
class UiBridge {
public:
    static constexpr std::chrono::seconds kLongestWait{10};

    explicit UiBridge(QObject& context) : m_context(&context) {}

    /// Ends every wait now and later; calls that have not started are dropped.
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
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };

    bool Run(std::function<void()> call);

    QPointer<QObject> m_context;
    std::atomic<bool> m_stopped = false;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::mutex m_lock; ///< Guards `m_waiting`.
    std::vector<std::weak_ptr<Pending>> m_waiting;
};
