#pragma once

// The remembered disc and file positions, written while media plays so that a player that is killed loses little.

#include "platform/base/Profile.h"
#include "settings/History.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct AppSettings;

/// The positions and the settings that say whether they are stored.
struct RememberedPositions {
    bool keepHistory = false;
    bool rememberDvd = false;
    bool rememberFile = false;
    std::array<DvdPosition, kRememberedPositions> dvds{};
    std::array<FilePosition, kRememberedPositions> files{};

    static RememberedPositions Of(const AppSettings& settings);
    bool operator==(const RememberedPositions& other) const;
};

/// Writes them into the store, the disc positions with history or "Remember DVD Pos", the file positions with history
/// or "Remember File Pos"; otherwise what is stored stays.
void WritePositions(const RememberedPositions& positions, Profile& store);

/// Writes the positions on a thread of its own, so that a slow disk never holds up the window, and only when they
/// changed. Each write is one step of the store, so the file stays readable whenever the process ends.
class PositionSaver {
public:
    /// The one that `SaveSettings` settles before it writes.
    static PositionSaver& Instance();

    PositionSaver();
    PositionSaver(const PositionSaver&) = delete;
    /// A write not yet begun is dropped: the settings' own save at exit holds the positions.
    ~PositionSaver();

    /// Queues a write of `positions` into `store`, the store that `store` means on the calling thread, unless they
    /// equal those queued last. A queued write not yet begun is replaced. False when nothing changed.
    bool Post(const RememberedPositions& positions, const Profile& store);
    /// Waits for a write under way and drops one not yet begun, so that a later write of the caller's is not
    /// overwritten by older positions.
    void Settle();

private:
    struct Job {
        RememberedPositions positions;
        Profile store;
        KeyStore* keys; ///< What `store` meant on the posting thread.
    };

    void Run(const std::stop_token& stop);

    std::mutex m_mutex; ///< Guards all below.
    std::condition_variable_any m_wake;
    std::optional<RememberedPositions> m_last;
    std::optional<Job> m_queued;
    std::mutex m_writing; ///< Held while a job is written; taken before `m_mutex`.
    std::jthread m_thread;
};
