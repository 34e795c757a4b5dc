/*
 * Serves byte ranges of a torrent to a player while the torrent is still downloading.
 * SetStreamRange and PrioritizeFile raise the pieces at the ends of a range or file, and
 * GetRangeStatus waits for whole pieces and copies them into the reader's buffer. That copy takes
 * two steps: WaitForPiece waits until libtorrent has the piece, then ReadPiece registers a
 * PieceRead and sleeps until CompletePieceRead fills it from an alert. The registered reads and
 * the wake count are shared under m_readLock. The song methods get their handle from
 * StreamingHandle, which turns away torrents that have failed.
 */
#include "musicbox/BtEngine.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

namespace {

/// A range read's buffer is a few pieces; a request for more than this is refused.
constexpr int64_t kLargestRangeBuffer = int64_t(256) << 20;
// The longest sleep of a waiting reader before it checks its conditions again, so a change that
// comes without a notification is still seen within this time.
constexpr auto kPieceWait = std::chrono::milliseconds(100);
/// The pieces after a read that are raised, each by its distance, so that the sound after it comes next. Deadlines go
/// only to pieces that a player waits for: libtorrent would fetch pieces with later deadlines alongside, and slow them.
constexpr int kPiecesRaisedAhead = 16;
/// Between the deadlines of two pieces in a row: what matters is their order.
constexpr int kDeadlineStepMs = 250;
/// How long a new file priority may take to reach the pieces, after which they are raised anyway.
constexpr auto kFilePriorityWait = std::chrono::seconds(2);

// Rounds up, so the result is the index one past the last piece that [0, end) touches. With pieces
// of 100 bytes, an end of 200 gives 2 and an end of 201 gives 3.
int PiecesBefore(int64_t end, int pieceLength)
{
    return int((end + pieceLength - 1) / pieceLength);
}

// Puts the torrent under the player's control: no sequential order, which would compete with the
// priorities set here, and no queueing by libtorrent. The auto_managed flag has to go before the
// resume, or libtorrent's queue could pause the torrent again.
void NormalizeTorrent(const lt::torrent_handle& handle)
{
    const lt::torrent_flags_t flags = handle.flags();
    if (flags & lt::torrent_flags::sequential_download)
        handle.unset_flags(lt::torrent_flags::sequential_download);
    if (flags & lt::torrent_flags::auto_managed)
        handle.unset_flags(lt::torrent_flags::auto_managed);
    if (flags & lt::torrent_flags::paused)
        handle.resume();
}

// The counterpart of NormalizeTorrent: a paused torrent is resumed and handed to libtorrent's
// queue. A torrent that is already running keeps its flags.
void ResumeManaged(const lt::torrent_handle& handle)
{
    if (handle.flags() & lt::torrent_flags::paused) {
        handle.set_flags(lt::torrent_flags::auto_managed);
        handle.resume();
    }
}

// Leaves out pieces that are there or already at the top, which spares libtorrent a needless
// priority change.
void RaiseIfMissing(const lt::torrent_handle& handle, lt::piece_index_t piece)
{
    if (!handle.have_piece(piece) && handle.piece_priority(piece) != lt::top_priority)
        handle.piece_priority(piece, lt::top_priority);
}

/// The priority of the piece `ahead` pieces after the one a player needs now: the nearer, the higher, so that even
/// the requests made before any deadline counts take the pieces in the order they are played.
lt::download_priority_t PriorityAhead(int ahead)
{
    // The entries are the numbers of pieces at levels 7, 6, 5 and so on. For an `ahead` of 4, the
    // loop takes off 1 and then 2, which leaves 1; that is below the next 2, so the level is 5.
    constexpr int kPiecesAtLevel[] = {1, 2, 2, 3, 4, 4};
    int level = 7;
    for (const int pieces : kPiecesAtLevel) {
        if (ahead < pieces)
            return lt::download_priority_t{uint8_t(level)};
        ahead -= pieces;
        --level;
    }
    return lt::default_priority;
}

// Never lowers a priority: a piece that already stands at or above the asked one keeps it, so
// overlapping calls can come in any order.
void RaiseTo(const lt::torrent_handle& handle, int piece, lt::download_priority_t priority)
{
    const lt::piece_index_t index{piece};
    if (!handle.have_piece(index) && handle.piece_priority(index) < priority)
        handle.piece_priority(index, priority);
}

/// Raises the missing pieces of [first, end) to the priority of their place, counted from `firstAhead`.
void RaiseAhead(const lt::torrent_handle& handle, int first, int end, int firstAhead)
{
    for (int piece = first; piece < end; ++piece)
        RaiseTo(handle, piece, PriorityAhead(firstAhead + piece - first));
}

/// Asks for the missing pieces of [first, end) by deadline, the first at once, each later one a step after the one
/// before, and raises each to the priority of its place.
void SetDeadlines(const lt::torrent_handle& handle, int first, int end, int firstDeadlineMs = 0, int firstAhead = 0)
{
    // A piece that is there takes no deadline step but still counts for the priority. For pieces 5
    // to 7 with 6 present, 5 is due at 0 ms and 7 at 250 ms, while 7 gets the priority of two
    // pieces ahead.
    int deadline = firstDeadlineMs;
    for (int piece = first; piece < end; ++piece) {
        const lt::piece_index_t index{piece};
        if (handle.have_piece(index))
            continue;
        RaiseTo(handle, piece, PriorityAhead(firstAhead + piece - first));
        handle.set_piece_deadline(index, deadline);
        deadline += kDeadlineStepMs;
    }
}

/// The song's file in a torrent of several, when the record names one that the torrent has.
std::optional<int> SongFile(const MY_MUSIC_ITEM& song, const lt::torrent_info& info)
{
    // SizeOrIndex is a file index only when the flag is set, so the flag is tested first. An index
    // beyond the torrent's files gives nothing.
    if (!song.HasFlag(SongFlag::kTorrentFile) || int64_t(song.SizeOrIndex()) >= info.num_files())
        return std::nullopt;
    return int(song.SizeOrIndex());
}

} // namespace

// One waiting copy, which lives on the stack of ReadPiece while m_pieceReads points to it. Its
// entry must therefore be gone from the map before ReadPiece returns. The fields are read and
// written under m_readLock once the entry is registered.
struct CBTEngine::PieceRead {
    // The destination, whose size is also the piece size that the alert has to match.
    MutableByteSpan into;
    bool done = false;
    bool failed = false;
};

// A running GetRangeStatus has counted itself in `active`, so a zero seen during a wait means that
// the count was changed from elsewhere to end the read.
bool CBTEngine::ShouldStopWaiting(const BtRangeReader& reader) const
{
    return reader.active == 0 || ClosePending() || !m_ready || m_shutDown;
}

// The count changes under the lock, so a reader that noted the old count before its checks does
// not sleep through this wake. Notifying after the unlock lets the woken threads take the lock at
// once.
void CBTEngine::WakeReaders()
{
    {
        std::lock_guard lock(m_readLock);
        ++m_wakeCount;
    }
    m_readChanged.notify_all();
}

// Several readers may wait for the same piece, and one alert serves them all. The copy is made
// under m_readLock because ReadPiece removes its entry under the same lock before its buffer can
// go away.
void CBTEngine::CompletePieceRead(const lt::read_piece_alert& alert)
{
    {
        std::lock_guard lock(m_readLock);
        const auto [begin, end] = m_pieceReads.equal_range({alert.handle, int(alert.piece)});
        for (auto read = begin; read != end; ++read) {
            PieceRead& piece = *read->second;
            // A size that differs from the slot counts as a failure, since the memcpy below takes
            // its length from the slot.
            piece.failed = alert.error || alert.size != int(piece.into.size());
            if (!piece.failed)
                std::memcpy(piece.into.data(), alert.buffer.get(), piece.into.size());
            piece.done = true;
        }
        // The entries of finished reads are removed here, so ReadPiece has nothing to erase once
        // it sees `done`.
        m_pieceReads.erase(begin, end);
        ++m_wakeCount;
    }
    m_readChanged.notify_all();
}

// Returns true once the piece is downloaded, and false when the reader should stop or the torrent
// has failed. There is no time limit of its own. While it waits, reader.waitingFor holds the byte
// offset of the piece in the torrent; -1 means that nothing is awaited.
bool CBTEngine::WaitForPiece(const lt::torrent_handle& handle, int piece, BtRangeReader& reader, const InfoHash& hash)
{
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard lock(m_readLock);
            // The count is noted before the checks. A wake that falls between them and the sleep
            // then makes the counts differ, and the wait ends at once.
            seen = m_wakeCount;
        }
        // This comes before the stop test, so a piece that is already there counts as a success
        // even while the engine is closing.
        if (handle.have_piece(lt::piece_index_t{piece})) {
            reader.waitingFor = -1;
            return true;
        }
        if (ShouldStopWaiting(reader) || HasFailed(hash)) {
            reader.waitingFor = -1;
            return false;
        }
        // Widened before multiplying, as the offset may not fit an int. Piece 3 with pieces of
        // 262144 bytes gives 786432.
        reader.waitingFor = int64_t(piece) * handle.torrent_file()->piece_length();
        std::unique_lock lock(m_readLock);
        m_readChanged.wait_for(lock, kPieceWait, [&] { return m_wakeCount != seen; });
    }
}

/// Copies a downloaded piece. When the reader stops waiting, the read is forgotten, so it never writes afterwards.
bool CBTEngine::ReadPiece(const lt::torrent_handle& handle, int piece, MutableByteSpan into, BtRangeReader& reader)
{
    PieceRead read{into};
    const std::pair key{handle, piece};
    std::unique_lock lock(m_readLock);
    // Registered before the read is requested, or the alert could arrive first and find no entry
    // to fill. The lock is let go for the request itself, so it does not hold up
    // CompletePieceRead.
    const auto entry = m_pieceReads.emplace(key, &read);
    lock.unlock();
    handle.read_piece(lt::piece_index_t{piece});
    lock.lock();
    while (!read.done) {
        if (ShouldStopWaiting(reader)) {
            // The iterator is still valid here: `done` is false under the lock, so
            // CompletePieceRead has not erased the entry.
            m_pieceReads.erase(entry);
            return false;
        }
        m_readChanged.wait_for(lock, kPieceWait);
    }
    return !read.failed;
}

// Gives nothing for a torrent that is unknown, no longer valid or marked as failed; callers treat
// these three cases alike.
std::optional<lt::torrent_handle> CBTEngine::StreamingHandle(MY_MUSIC_ITEM& song)
{
    std::optional<lt::torrent_handle> handle = FindTorrent(song.infoHash);
    // A torrent that was given up stays paused: nothing streams it again.
    if (!handle || !handle->is_valid() || HasFailed(song.infoHash))
        return std::nullopt;
    return handle;
}

// Gives the file the default priority and blocks the calling thread until libtorrent reports it,
// for at most kFilePriorityWait. Call it before raising single pieces. The priorities of the other
// files stay as they are.
bool CBTEngine::SelectFile(const lt::torrent_handle& handle, int file)
{
    const lt::file_index_t index{file};
    handle.file_priority(index, lt::default_priority);
    // The pieces take a new file priority only once the storage has, and would lose what is raised before.
    const auto deadline = std::chrono::steady_clock::now() + kFilePriorityWait;
    while (handle.file_priority(index) != lt::default_priority && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// Raises the missing pieces that [start, end) touches to the top and returns how many pieces there
// are and how many are downloaded. With pieces of 100 bytes, 250 to 450 covers pieces 2, 3 and 4.
std::pair<int, int> CBTEngine::RaiseWindow(const lt::torrent_handle& handle, int64_t start, int64_t end)
{
    const std::shared_ptr<const lt::torrent_info> info = handle.torrent_file();
    const int pieceLength = info->piece_length();
    int total = 0;
    int done = 0;
    for (int piece = int(start / pieceLength); piece < PiecesBefore(end, pieceLength); ++piece) {
        // The window at the back of a short range can start before byte 0 or end after the
        // torrent, so indexes outside it are passed over and not counted.
        if (piece < 0 || piece >= info->num_pieces())
            continue;
        ++total;
        if (handle.have_piece(lt::piece_index_t{piece}))
            ++done;
        else if (handle.piece_priority(lt::piece_index_t{piece}) != lt::top_priority)
            handle.piece_priority(lt::piece_index_t{piece}, lt::top_priority);
    }
    return {total, done};
}

// Prepares a range for playing: adds the web seeds, selects the song's file, raises both ends of
// the range and then lets the torrent run. Offsets count from the start of the torrent, not of the
// file. False means that nothing can be streamed, or that libtorrent threw.
bool CBTEngine::SetStreamRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length, int64_t window)
{
    try {
        const std::optional<lt::torrent_handle> handle = StreamingHandle(song);
        if (!handle)
            return false;
        // The flag is tested and set in one step, so the seeds of a song are added once however
        // often its range is set.
        if (song.TestAndSetFlag(SongFlag::kSeedsAdded))
            BuildWebSeedUrl(*handle, song);
        const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
        if (!info)
            return false;
        // Has to come before the pieces are raised, because a file priority that takes effect
        // later would overwrite theirs.
        if (info->num_files() > 1) {
            if (const std::optional<int> file = SongFile(song, *info))
                SelectFile(*handle, *file);
        }
        if (handle->status().is_finished) {
            handle->save_resume_data();
            return true;
        }
        const int64_t total = info->total_size();
        if (offset < 0 || offset >= total)
            return false;
        // Keeps the front window inside the torrent: with a total of 1000, an offset of 900 and a
        // window of 200, it becomes 100. The back window uses the same shortened length.
        window = std::min(window, total - offset);
        if (window <= 0 || info->piece_length() <= 0)
            return false;
        RaiseWindow(*handle, offset, offset + window);
        RaiseWindow(*handle, offset + length - window, offset + length);
        // A player reads the file's first piece, then its last for the index or tag kept there, then what follows the
        // first: in that order, before the rest of the file.
        const int pieceLength = info->piece_length();
        const int first = int(offset / pieceLength);
        // Held to the torrent's last piece, since offset + length is not clipped before this.
        const int last = std::min(PiecesBefore(offset + length, pieceLength), info->num_pieces()) - 1;
        // The first piece is due at once and the last one a step later, so the player's first two
        // reads are met in that order. When both are the same piece, one deadline is enough.
        SetDeadlines(*handle, first, first + 1);
        if (last > first)
            SetDeadlines(*handle, last, last + 1, kDeadlineStepMs);
        // These pieces get priorities without deadlines, counted from 1 because the first piece
        // holds place 0. The end stops short of `last`, which was dealt with above.
        RaiseAhead(*handle, first + 1, std::min(first + 1 + kPiecesRaisedAhead, last), 1);
        {
            // The torrent is resumed after the priorities are in place, so its first requests
            // already follow them. The block ends the `listening` object before UpdateListening is
            // called.
            const auto listening = ListenFirst();
            NormalizeTorrent(*handle);
        }
        UpdateListening();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives the downloaded share of the front and back windows in percent, counted in pieces and not
// in bytes. It also raises the missing pieces again and keeps the torrent running, so it changes
// state on every poll of an unfinished torrent.
int CBTEngine::GetRangePercent(MY_MUSIC_ITEM& song, int64_t offset, int64_t length, int64_t window)
{
    try {
        const std::optional<lt::torrent_handle> handle = StreamingHandle(song);
        if (!handle)
            return 0;
        const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
        if (!info)
            return 0;
        if (handle->status().is_finished) {
            handle->save_resume_data();
            return 100;
        }
        const int64_t total = info->total_size();
        if (offset < 0 || offset >= total)
            return 0;
        window = std::min(window, total - offset);
        if (window <= 0 || info->piece_length() <= 0)
            return 0;
        const auto [frontTotal, frontDone] = RaiseWindow(*handle, offset, offset + window);
        const auto [backTotal, backDone] = RaiseWindow(*handle, offset + length - window, offset + length);
        {
            const auto listening = ListenFirst();
            NormalizeTorrent(*handle);
        }
        const int pieces = frontTotal + backTotal;
        // With 3 of 4 pieces at the front and 1 of 4 at the back, this is 4 * 100 / 8 = 50. A
        // piece that lies in both windows counts twice in both sums.
        return pieces == 0 ? 0 : (frontDone + backDone) * 100 / pieces;
    } catch (const std::exception&) {
        return 0;
    }
}

// Blocks until all pieces of the range are copied or the wait is stopped. The reader ends up with
// either the whole range, in full pieces, or an empty buffer; reader.first tells which piece the
// buffer starts with.
void CBTEngine::GetRangeStatus(BtRangeReader& reader, int64_t offset, int64_t length, MY_MUSIC_ITEM& song)
{
    Bytes pieces;
    // A reader whose count stood at -1 comes to 0 here and reads nothing; the decrement at the end
    // takes it back to -1.
    const bool open = ++reader.active != 0;
    try {
        const std::optional<lt::torrent_handle> handle = open && !ClosePending() ? StreamingHandle(song) : std::nullopt;
        const std::shared_ptr<const lt::torrent_info> info = handle ? handle->torrent_file() : nullptr;
        if (info) {
            {
                const auto listening = ListenFirst();
                NormalizeTorrent(*handle);
            }
            const int64_t total = info->total_size();
            offset = std::clamp<int64_t>(offset, 0, total);
            length = std::min(length, total - offset);
            const int pieceLength = info->piece_length();
            if (length > 0 && pieceLength > 0) {
                // The old bounds are kept because the reader's fields are overwritten below, while
                // its old buffer is still needed for reuse.
                const int previousFirst = reader.first;
                const int previousEnd = reader.end;
                // With pieces of 100 bytes, an offset of 250 and a length of 100, `first` is 2 and
                // `end` is 4, so the buffer takes 200 bytes.
                const int first = int(offset / pieceLength);
                const int end = PiecesBefore(offset + length, pieceLength);
                reader.pieceLength = pieceLength;
                reader.first = first;
                reader.end = end;
                const int64_t bytes = int64_t(end - first) * pieceLength;
                if (bytes > 0 && bytes <= kLargestRangeBuffer) {
                    pieces.resize(size_t(bytes));
                    // A finished torrent has every piece it wants, but pieces with priority 0 may
                    // still be missing. Those are asked for one by one in the loop.
                    if (!handle->status().is_finished) {
                        SetDeadlines(*handle, first, end);
                        RaiseAhead(*handle, end, std::min(end + kPiecesRaisedAhead, info->num_pieces()), 1);
                    }
                    bool missing = false;
                    for (int piece = first; piece < end && !missing; ++piece) {
                        // A slot starts at a multiple of the piece length, but spans just the
                        // piece's own size, as the last piece of a torrent may be shorter.
                        const MutableByteSpan slot =
                            MutableByteSpan(pieces).subspan(size_t(piece - first) * size_t(pieceLength),
                                                            size_t(info->piece_size(lt::piece_index_t{piece})));
                        // Reuses pieces from the previous read: after pieces 2 and 3, a read of 3
                        // and 4 copies 3 and fetches 4. The size test rejects the old buffer when
                        // that read failed and left it empty.
                        if (piece >= previousFirst && piece < previousEnd &&
                            reader.pieces.size() >= size_t(previousEnd - previousFirst) * size_t(pieceLength)) {
                            std::copy_n(reader.pieces.begin() + ptrdiff_t(piece - previousFirst) * pieceLength,
                                        slot.size(), slot.begin());
                            continue;
                        }
                        // The piece needed now becomes due at once, whatever later deadline it was
                        // given above.
                        if (!handle->have_piece(lt::piece_index_t{piece}))
                            handle->set_piece_deadline(lt::piece_index_t{piece}, 0);
                        missing = !WaitForPiece(*handle, piece, reader, song.infoHash) ||
                                  !ReadPiece(*handle, piece, slot, reader);
                    }
                    if (missing)
                        pieces.clear();
                }
            }
        }
    } catch (const std::exception&) {
        pieces.clear();
    }
    // The buffer is handed over before the count falls, so the reader still counts as active while
    // its buffer changes.
    reader.pieces = std::move(pieces);
    --reader.active;
}

// Looks without raising or resuming anything. A length of 0 is taken as one byte, so the piece at
// the offset is still checked.
bool CBTEngine::HasRange(MY_MUSIC_ITEM& song, int64_t offset, int64_t length)
{
    try {
        const std::optional<lt::torrent_handle> handle = StreamingHandle(song);
        const std::shared_ptr<const lt::torrent_info> info = handle ? handle->torrent_file() : nullptr;
        if (!info || info->piece_length() <= 0 || offset < 0)
            return false;
        const int end =
            std::min(PiecesBefore(offset + std::max<int64_t>(length, 1), info->piece_length()), info->num_pieces());
        for (int piece = int(offset / info->piece_length()); piece < end; ++piece) {
            if (!handle->have_piece(lt::piece_index_t{piece}))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Has no try of its own, so an exception from libtorrent reaches the caller; GetTorrentStatus
// catches it.
void CBTEngine::ResumeIfPaused(MY_MUSIC_ITEM& song)
{
    const std::optional<lt::torrent_handle> handle = StreamingHandle(song);
    if (!handle)
        return;
    const auto listening = ListenFirst();
    // A song that is one file of a torrent runs outside libtorrent's queue, while a whole torrent
    // is left to the queue below.
    if (song.HasFlag(SongFlag::kTorrentFile)) {
        if (handle->flags() & lt::torrent_flags::paused) {
            handle->unset_flags(lt::torrent_flags::auto_managed);
            handle->resume();
        }
        return;
    }
    if (song.TestAndSetFlag(SongFlag::kSeedsAdded))
        BuildWebSeedUrl(*handle, song);
    ResumeManaged(*handle);
    const lt::torrent_status status = handle->status();
    // The torrent still has work but is not downloading, so a paused session may be the cause; it
    // is resumed first and the torrent after it.
    if (!status.is_finished && status.has_metadata && status.state != lt::torrent_status::downloading) {
        if (m_session->is_paused())
            m_session->resume();
        ResumeManaged(*handle);
    }
}

// Selects the song's file in a torrent of several and raises its first and last pieces. A torrent
// with a single file is resumed and otherwise left alone.
void CBTEngine::PrioritizeFile(MY_MUSIC_ITEM& song)
{
    try {
        const std::optional<lt::torrent_handle> handle = StreamingHandle(song);
        if (!handle)
            return;
        handle->unset_flags(lt::torrent_flags::sequential_download);
        ResumeManaged(*handle);
        const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
        if (!info || info->num_files() <= 1)
            return;
        const std::optional<int> file = SongFile(song, *info);
        if (!file)
            return;
        SelectFile(*handle, *file);
        const lt::file_storage& files = info->files();
        const int64_t start = files.file_offset(lt::file_index_t{*file});
        const int64_t size = files.file_size(lt::file_index_t{*file});
        const int pieceLength = info->piece_length();
        RaiseIfMissing(*handle, lt::piece_index_t{int(start / pieceLength)});
        // With pieces of 100 bytes, a start of 250 and a size of 200, the last byte is 449, in
        // piece 4. An empty file counts as one byte, so that the end does not fall before the
        // start.
        RaiseIfMissing(*handle, lt::piece_index_t{int((start + std::max<int64_t>(size, 1) - 1) / pieceLength)});
        handle->save_resume_data();
    } catch (const std::exception&) {
    }
}

// Besides filling the status, this resumes a paused torrent. Both `status` and `name` may be null,
// and `name` is cleared first, so it is empty after a failure.
BtStatusResult CBTEngine::GetTorrentStatus(BtTorrentStatus* status, MY_MUSIC_ITEM* song, std::string* name)
{
    std::lock_guard lock(m_lock);
    if (name)
        name->clear();
    try {
        const std::optional<lt::torrent_handle> handle = song ? StreamingHandle(*song) : std::nullopt;
        if (!handle)
            return BtStatusResult::Unknown;
        const std::shared_ptr<const lt::torrent_info> info = handle->torrent_file();
        if (!info)
            return BtStatusResult::NoMetadata;
        if (handle->flags() & lt::torrent_flags::paused)
            ResumeIfPaused(*song);
        const bool fileRecord = song->HasFlag(SongFlag::kTorrentFile);
        // The modulo keeps the index within the torrent's files, also for a song whose SizeOrIndex
        // is not an index; `file` is not used for such a song.
        const lt::file_index_t file{int(song->SizeOrIndex() % uint32_t(info->num_files()))};
        // A file that is not selected for download is reported like an unknown torrent.
        if (fileRecord && handle->file_priority(file) == lt::dont_download)
            return BtStatusResult::Unknown;
        if (name)
            *name = (fileRecord ? info->files().file_path(file) : info->name()).substr(0, kLongestTorrentName);
        if (status) {
            const lt::torrent_status now = handle->status();
            status->peers = now.num_peers;
            status->seeds = now.num_seeds;
            status->downloadRate = now.download_rate;
            status->pieceLength = info->piece_length();
            status->pieces = info->num_pieces();
            if (fileRecord) {
                std::vector<int64_t> progress;
                handle->file_progress(progress);
                status->size = info->files().file_size(file);
                status->offset = info->files().file_offset(file);
                const int64_t done = size_t(int(file)) < progress.size() ? progress[size_t(int(file))] : 0;
                // An empty file counts as complete, which also avoids a division by zero.
                status->percent = status->size == 0 ? 100 : int(std::min<int64_t>(done * 100 / status->size, 100));
            } else {
                status->size = info->total_size();
                status->offset = 0;
                // The progress is in millionths, so 456789 gives 45.
                status->percent = std::min(now.progress_ppm / 10000, 100);
            }
        }
        return BtStatusResult::Filled;
    } catch (const std::exception&) {
        return BtStatusResult::Unknown;
    }
}
