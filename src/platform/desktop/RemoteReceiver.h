#pragma once

// The infrared remote's USB receiver, a HID device of vendor 4572 and product 4572. Its reports are read from the
// kernel's hidraw nodes; each is one read of exactly 8 bytes, and anything else is dropped whole.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

inline constexpr uint16_t kRemoteReceiverVendor = 0x4572;
inline constexpr uint16_t kRemoteReceiverProduct = 0x4572;
inline constexpr size_t kRemoteReportBytes = 8;
/// No report is longer than this; a read of more is dropped too.
inline constexpr size_t kLargestRemoteRead = 4096;

/// A key of the remote: its code (the row), its name, and the report that the receiver sends for it.
struct RemoteKey {
    int code;
    const char* name;
    std::array<uint8_t, kRemoteReportBytes> report;
};

std::span<const RemoteKey> RemoteKeys();
/// The first key whose report equals the bytes exactly; null for any other bytes, also of another length.
const RemoteKey* FindRemoteKey(std::span<const uint8_t> report);
/// The command that a key's code sends, or 0 for a key that sends none.
uint16_t RemoteKeyCommand(int code);

/// Whether a hidraw node's uevent text (its "HID_ID=0003:00004572:00004572" line) names the receiver.
bool IsRemoteReceiverUevent(const QByteArray& uevent);
/// Whether an id file of the test folder ("4572:4572") names the receiver.
bool IsRemoteReceiverId(const QByteArray& id);

/// Reads every receiver that is plugged in, and those plugged in later, on a thread of its own. `key` runs on that
/// thread with the code of each known key. The destructor wakes the thread and joins it.
///
/// The nodes are the /dev/hidraw* of the receiver's id; when MELODRA_HIDRAW_DEVICES is set, the FIFOs in that folder
/// stand for them, each with a NAME.id file beside it.
class RemoteReceiverReader {
public:
    explicit RemoteReceiverReader(std::function<void(int code)> key);
    ~RemoteReceiverReader();
    RemoteReceiverReader(const RemoteReceiverReader&) = delete;
    RemoteReceiverReader& operator=(const RemoteReceiverReader&) = delete;

    /// The nodes of receivers that are plugged in now.
    static QStringList FindReceivers();

private:
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};
