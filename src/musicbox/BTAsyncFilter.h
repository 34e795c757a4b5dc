#pragma once

// The source of the music box's player: a whole local file in memory, or a song's file inside its torrent, whose reads
// wait for the pieces that have not arrived.

#include "filters/splitters/reader/AsyncReader.h"
#include "musicbox/BtEntryPoints.h"
#include "platform/graph/ClassRegistry.h"

/// The bytes behind the filter. In torrent mode a read waits inside the engine until its pieces are there, the reader
/// is cancelled, or the program closes; it then gives no bytes.
class CBTMemStream final : public CAsyncStream {
public:
    void SetMemory(Bytes image);
    void SetTorrentSource(SongRecord song, int64_t size, int64_t fileOffset);
    bool IsTorrent() const { return m_song != nullptr; }
    /// Makes the running read give up, and every later one return at once. Waits for the running one.
    void CancelReads();
    /// The position in the song's file of the piece that a read waits for, while one waits.
    std::optional<int64_t> WaitingAt() const;
    const SongRecord& Song() const { return m_song; }
    int64_t FileOffset() const { return m_fileOffset; }
    int64_t Size() const { return m_size; }

    /// S_FALSE outside [0, size].
    HRESULT SetPosition(int64_t position) override;
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool aligned) override;
    StreamLength GetSize() override;

private:
    /// The torrent's bytes of the song's file from `position`, when they are all there.
    const uint8_t* ReadThroughEngine(int64_t position, int64_t length);

    Bytes m_image;
    std::atomic<int64_t> m_size = 0;
    int64_t m_position = 0; ///< Under `Lock()`.
    SongRecord m_song;
    int64_t m_fileOffset = 0;
    std::mutex m_engineReadLock; ///< Held while the engine is asked for data.
    BtRangeReader m_reader;
    std::atomic<bool> m_cancelled = false;
};

class CBTAsyncFilter final : public CAsyncReader, public IFileSourceFilter {
public:
    static constexpr CLSID kClsid = "D437E943-AECF-4007-B0F9-BB21D18E6239"_guid;
    static inline const QString kName = QStringLiteral("BT File Source (Async.)");

    CBTAsyncFilter() : CAsyncReader(kClsid, m_stream) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Before `Load`: the song, its file's size and its offset in the torrent's data.
    void SetTorrentSource(SongRecord song, int64_t size, int64_t fileOffset);
    /// Before the graph stops, so that its flush does not wait for a piece.
    void CancelReads() { m_stream.CancelReads(); }
    /// See `CBTMemStream::WaitingAt`: a read of the torrent's song waits for a piece that has not arrived.
    std::optional<int64_t> WaitingAt() const { return m_stream.WaitingAt(); }
    const CBTMemStream& Stream() const { return m_stream; }

    /// E_FAIL for a local file that cannot be read whole. A torrent's song is not opened.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override;

private:
    void FinalRelease() override;

    CBTMemStream m_stream;
    /// Guards the name alone, which pins ask for while they hold their own locks.
    mutable std::mutex m_nameLock;
    QString m_fileName;
};

/// The filter's entry in the class registry, for those that make it by its class.
FilterRegistration BTAsyncFilterRegistration();
/// Adds the music box's filters to the process's registry.
void RegisterMusicBoxFilters();
