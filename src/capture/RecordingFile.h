#pragma once

#include "platform/base/Bytes.h"

#include <QString>

#include <algorithm>
#include <optional>

/// A file that a recording writes, straight to the system at each write, so that what was written survives the
/// program. It is locked while open, so that nothing takes it for one left by a program that ended. After its first
/// failure it writes nothing more and keeps the failure's text; a write that failed part of the way is cut back to the
/// end of the last whole unit, so that the owner can still close the file properly.
class RecordingFile {
public:
    /// Creates the file. One that is there stays as it was until `Commit`, and is replaced then (where the folder
    /// makes no file without a name, it is emptied at once); fails, and leaves it as it is, while another recording
    /// writes it. One made here is taken away again by a close without `Commit`.
    explicit RecordingFile(QString path);
    RecordingFile(const RecordingFile&) = delete;
    ~RecordingFile();

    bool IsOpen() const { return m_fd >= 0; }
    /// The recording's start is accepted: what was written takes the file's name, in place of the one there. False,
    /// and failed, when it cannot, or failed before; a file closed without it leaves the one there as it was, or
    /// none where there was none.
    bool Commit();
    bool Failed() const { return m_failure.has_value(); }
    /// For the user, naming the file and what went wrong; a failure before the first whole unit says that the
    /// recording cannot be written, a later one that it stopped.
    const std::optional<QString>& Failure() const { return m_failure; }

    /// Sets aside room on the disk for `bytes` from the current position, leaving the file's size as it is. Where the
    /// file system cannot, a spare file of zeros beside it holds room for as many bytes, which no other program can
    /// take, until the close needs it; where not even that can be made, the free room must hold them. False, and
    /// failed, when the disk or the file size limit has no room for them; what is written stays whole then.
    bool Reserve(int64_t bytes);
    /// All of it, or a failure.
    bool Write(ByteSpan bytes);
    bool Seek(int64_t position);
    int64_t Position() const { return m_position; }
    /// Marks the end of the last whole unit written: a write that fails later cuts the file back to it.
    /// Not after a failure, whose cut-back has already set the end.
    void MarkWhole()
    {
        if (!m_failure)
            m_whole = std::max(m_whole, m_position);
    }
    /// The close begins: a write that finds the disk full may use the room that the spare file holds, and after a
    /// failure writes and seeks go through again, so that the owner can finish the file's structure within what was
    /// kept and reserved. The failure stays.
    void BeginClosing() { m_closing = true; }
    /// Closes it; false when that failed, or it had failed before.
    bool Close();

    /// Gives back to the disk the room that recordings in `folder` still have set aside past their end, as those of a
    /// program that was killed while recording keep it, and removes the spare files, and the files not yet put in
    /// place, that such a program can leave.
    /// A file that any recording still writes, or that anything wrote to of late, is left alone. `folder` is in the
    /// file system's encoding.
    static void GiveBackRoom(const QByteArray& folder);
    /// The same, on a thread of its own that nobody waits for. While one such scan of `folder` runs, another start
    /// for it starts nothing and gives false: on a mount that hangs, each would only hang beside the first.
    static bool GiveBackRoomAside(const QString& folder);

    /// Why a recording could not be written to `path`, found without changing what is there; nothing when it can be.
    static std::optional<QString> CheckWritable(const QString& path);

private:
    bool Usable() const { return m_fd >= 0 && (!m_failure || m_closing); }
    void Fail(int error);
    /// Makes the spare file hold the room that writing `bytes` takes; false, and failed, when the disk has none.
    bool HoldSpareRoom(int64_t bytes);
    /// Hands what the spare file holds back to the disk, for the close; false when it holds nothing.
    bool GiveUpSpareRoom();
    /// Whether the file system's free room holds `bytes` more; failed when not.
    bool HasFreeRoom(int64_t bytes);

    QString m_path;
    int m_fd = -1;
    /// The file that was there, under its lock, until `Commit` replaces it.
    int m_replaced = -1;
    /// Whether the file at the path was made here, or emptied here where the folder makes no file without a name; and
    /// whether the start was accepted.
    bool m_made = false;
    bool m_emptied = false;
    bool m_committed = false;
    int64_t m_position = 0;
    int64_t m_whole = 0;
    /// The end of the room set aside on the disk.
    int64_t m_reservedTo = 0;
    /// False on a file system that cannot set room aside.
    bool m_canReserve = true;
    /// Whether room was ever set aside, or tried to be: in part, it may be.
    bool m_reserving = false;
    /// Where room cannot be set aside: the spare file, without a name once made, and the bytes of zeros it holds.
    int m_spare = -1;
    int64_t m_spareBytes = 0;
    bool m_spareTried = false;
    bool m_closing = false;
    std::optional<QString> m_failure;
};
