#include "settings/PositionSaver.h"

#include "settings/Persistence.h"
#include "settings/Settings.h"
#include "util/Text.h"

#include <cstring>

RememberedPositions RememberedPositions::Of(const AppSettings& settings)
{
    RememberedPositions positions;
    positions.keepHistory = settings.KeepHistory;
    positions.rememberDvd = settings.RememberDVDPos;
    positions.rememberFile = settings.RememberFilePos;
    positions.dvds = settings.DvdPositions;
    positions.files = settings.FilePositions;
    return positions;
}

bool RememberedPositions::operator==(const RememberedPositions& other) const
{
    const auto sameFile = [](const FilePosition& a, const FilePosition& b) {
        return a.File == b.File && a.Position == b.Position;
    };
    return keepHistory == other.keepHistory && rememberDvd == other.rememberDvd && rememberFile == other.rememberFile &&
           std::memcmp(dvds.data(), other.dvds.data(), sizeof dvds) == 0 &&
           std::equal(files.begin(), files.end(), other.files.begin(), sameFile);
}

void WritePositions(const RememberedPositions& positions, Profile& store)
{
    if (positions.keepHistory || positions.rememberDvd) {
        for (int i = 0; i < kRememberedPositions; ++i) {
            const ByteSpan bytes(reinterpret_cast<const uint8_t*>(&positions.dvds[i]), sizeof(DvdPosition));
            store.WriteString(kSettingsSection, QString("DVD Position %1").arg(i), BytesToHexText(bytes).toLower());
        }
    }
    if (positions.keepHistory || positions.rememberFile) {
        for (int i = 0; i < kRememberedPositions; ++i) {
            store.WriteString(kSettingsSection, QString("File Name %1").arg(i), positions.files[i].File);
            store.WriteString(kSettingsSection, QString("File Position %1").arg(i),
                              QString::number(qlonglong(positions.files[i].Position)));
        }
    }
}

PositionSaver& PositionSaver::Instance()
{
    static PositionSaver saver;
    return saver;
}

PositionSaver::PositionSaver() : m_thread([this](const std::stop_token& stop) { Run(stop); }) {}

PositionSaver::~PositionSaver()
{
    m_thread.request_stop();
    m_wake.notify_all();
}

bool PositionSaver::Post(const RememberedPositions& positions, const Profile& store)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_last == positions)
            return false;
        m_last = positions;
        m_queued = Job{positions, store, &store.Keys()};
    }
    m_wake.notify_all();
    return true;
}

void PositionSaver::Settle()
{
    const std::lock_guard writing(m_writing);
    const std::lock_guard lock(m_mutex);
    m_queued.reset();
    // What the caller writes next is what is stored; a later post of the same positions must write again.
    m_last.reset();
}

void PositionSaver::Run(const std::stop_token& stop)
{
    while (!stop.stop_requested()) {
        std::unique_lock writing(m_writing);
        std::optional<Job> job;
        {
            std::unique_lock lock(m_mutex);
            // The writing lock is let go while idle, so that `Settle` never waits for a post.
            writing.unlock();
            if (!m_wake.wait(lock, stop, [this] { return m_queued.has_value(); }))
                return;
            lock.unlock();
            writing.lock();
            lock.lock();
            job = std::exchange(m_queued, std::nullopt);
        }
        if (!job)
            continue;
        const KeyStoreRedirect redirect(*job->keys);
        job->store.Batch([&] { WritePositions(job->positions, job->store); });
    }
}
