/*
 * Feeds an asynchronous reader filter from one of two sources: a local file held whole in memory,
 * or a range of a torrent's data fetched through the engine. The presence of a song record picks
 * the source, so a torrent source has to be set before loading. Reads advance a shared position,
 * and cancelling is final: it ends a waiting read and turns later engine reads away.
 */
#include "musicbox/BTAsyncFilter.h"

#include "platform/base/File.h"

void CBTMemStream::SetMemory(Bytes image)
{
    std::lock_guard lock(Lock());
    // Taken before the move, which may leave `image` empty.
    m_size = int64_t(image.size());
    m_image = std::move(image);
}

void CBTMemStream::SetTorrentSource(SongRecord song, int64_t size, int64_t fileOffset)
{
    std::lock_guard lock(Lock());
    m_song = std::move(song);
    m_size = size;
    m_fileOffset = fileOffset;
    m_position = 0;
}

void CBTMemStream::CancelReads()
{
    if (m_cancelled.exchange(true))
        return;
    // An idle reader goes from 0 to -1, which ends it here and makes later reads fail their check
    // for 0. With a read inside the engine the count stays at 0 or above, and the loop below waits
    // until it drops under that.
    if (--m_reader.active < 0)
        return;
    BtEngineWakeReaders();
    for (int active = m_reader.active; active >= 0; active = m_reader.active)
        m_reader.active.wait(active);
}

HRESULT CBTMemStream::SetPosition(int64_t position)
{
    if (position < 0 || position > m_size)
        return S_FALSE;
    m_position = position;
    return S_OK;
}

Result<CAsyncStream::ReadOutcome> CBTMemStream::Read(MutableByteSpan buffer, bool)
{
    // With 1000 bytes, position 900 and a buffer of 256, this gives 100; at the end it gives 0.
    const auto count = size_t(std::clamp<int64_t>(m_size - m_position, 0, std::ssize(buffer)));
    if (count == 0)
        return ReadOutcome{0};
    if (!m_song) {
        std::copy_n(m_image.begin() + m_position, count, buffer.begin());
    } else {
        const uint8_t* bytes = ReadThroughEngine(m_position, int64_t(count));
        // The position stays where it was, since nothing was delivered.
        if (!bytes)
            return ReadOutcome{0};
        std::copy_n(bytes, count, buffer.begin());
    }
    m_position += int64_t(count);
    return ReadOutcome{count};
}

std::optional<int64_t> CBTMemStream::WaitingAt() const
{
    const int64_t at = m_reader.waitingFor;
    if (at < 0)
        return std::nullopt;
    // A piece can begin before the song's file does: waiting at 900 with a file offset of 1000
    // gives 0, not -100.
    return std::max<int64_t>(at - m_fileOffset, 0);
}

StreamLength CBTMemStream::GetSize()
{
    return {m_size, m_size};
}

const uint8_t* CBTMemStream::ReadThroughEngine(int64_t position, int64_t length)
{
    std::lock_guard lock(m_engineReadLock);
    if (m_reader.active != 0)
        return nullptr;
    const int64_t offset = m_fileOffset + position;
    if (const uint8_t* held = m_reader.Find(offset, length))
        return held;
    BtEngineGetRangeStatus(m_reader, offset, length, *m_song);
    // Wakes `CancelReads`, which may be waiting for this read to leave the engine.
    m_reader.active.notify_all();
    return m_reader.Find(offset, length);
}

void* CBTAsyncFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter>(this, iid))
        return found;
    return CAsyncReader::NonDelegatingQueryInterface(iid);
}

void CBTAsyncFilter::SetTorrentSource(SongRecord song, int64_t size, int64_t fileOffset)
{
    CAutoLock lock(StateLock());
    m_stream.SetTorrentSource(std::move(song), size, fileOffset);
}

HRESULT CBTAsyncFilter::Load(const QString& fileName, const CMediaType* type)
{
    CAutoLock lock(StateLock());
    if (!m_stream.IsTorrent()) {
        Result<Bytes> contents = ReadWholeFile(fileName);
        if (!contents)
            return E_FAIL;
        m_stream.SetMemory(std::move(*contents));
    }
    // Without a type from the caller, the output offers a plain byte stream.
    m_output.SetOfferedType(type ? *type : CMediaType(MEDIATYPE_Stream));
    const std::lock_guard nameLock(m_nameLock);
    m_fileName = fileName;
    return S_OK;
}

QString CBTAsyncFilter::GetCurFile() const
{
    const std::lock_guard lock(m_nameLock);
    return m_fileName;
}

void CBTAsyncFilter::FinalRelease()
{
    // A read that waits for a piece would hold up the flush for good.
    m_stream.CancelReads();
    CAsyncReader::FinalRelease();
}

FilterRegistration BTAsyncFilterRegistration()
{
    return {.clsid = CBTAsyncFilter::kClsid,
            .name = CBTAsyncFilter::kName,
            .merit = MERIT_UNLIKELY,
            .factory = MakeObject<CBTAsyncFilter>};
}

void RegisterMusicBoxFilters()
{
    SystemFilterMapper().RegisterFilter(BTAsyncFilterRegistration());
}
