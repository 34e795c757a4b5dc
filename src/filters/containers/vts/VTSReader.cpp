/*
 * Presents the sectors of a title set as one seekable run of bytes and offers it as an MPEG-2
 * program stream. Load opens the set and then publishes the type and file name. Positions are kept
 * as the sector at which the VOB chain stands plus an offset into it, which SetPosition sets and
 * Read carries on from.
 */
#include "filters/containers/vts/VTSReader.h"

#include <array>
#include <cstring>

bool CVTSStream::Open(const QString& ifoPath)
{
    const std::lock_guard lock(Lock());
    // Opened into a local object, so a failure leaves the title set that was open before
    // untouched.
    CVobFile vob;
    if (!vob.OpenIFO(ifoPath) || vob.GetLength() <= 0)
        return false;
    m_vob = std::move(vob);
    m_offsetInSector = 0;
    m_size = int64_t(m_vob.GetLength()) * CVobFile::kSectorSize;
    return true;
}

HRESULT CVTSStream::SetPosition(int64_t position)
{
    if (position < 0)
        return S_FALSE;
    const int64_t sector = position / CVobFile::kSectorSize;
    // With 2048-byte sectors, position 5000 is sector 2, offset 904.
    m_offsetInSector = int(position % CVobFile::kSectorSize);
    if (sector >= m_vob.GetLength())
        return S_FALSE;
    return m_vob.Seek(int(sector)) == sector ? S_OK : S_FALSE;
}

// Sectors are read whole and the wanted part is copied out, so the buffer needs no alignment. At
// the end of the title set the read succeeds with the bytes copied so far, possibly none.
Result<CAsyncStream::ReadOutcome> CVTSStream::Read(MutableByteSpan buffer, bool)
{
    std::array<uint8_t, CVobFile::kSectorSize> sector{};
    size_t copied = 0;
    while (copied < buffer.size()) {
        if (!m_vob.Read(sector)) {
            // A failed read counts as the end only when no sectors are left.
            if (m_vob.GetPosition() < m_vob.GetLength())
                return Failure{E_FAIL};
            break;
        }
        const size_t count = std::min(size_t(CVobFile::kSectorSize - m_offsetInSector), buffer.size() - copied);
        std::memcpy(buffer.data() + copied, sector.data() + m_offsetInSector, count);
        copied += count;
        m_offsetInSector = int((m_offsetInSector + count) % CVobFile::kSectorSize);
        // The rest of a sector that was only partly used comes with the next read.
        if (m_offsetInSector != 0)
            m_vob.Seek(m_vob.GetPosition() - 1);
    }
    return ReadOutcome{copied};
}

StreamLength CVTSStream::GetSize()
{
    return {m_size, m_size};
}

void* CVTSReader::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter>(this, iid))
        return found;
    return CAsyncReader::NonDelegatingQueryInterface(iid);
}

HRESULT CVTSReader::Load(const QString& fileName, const CMediaType*)
{
    CAutoLock lock(StateLock());
    if (!m_stream.Open(fileName))
        return E_FAIL;
    m_output.SetOfferedType(CMediaType{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM});
    // The name has a lock of its own, so GetCurFile does not have to wait for the filter's state
    // lock.
    const std::lock_guard nameLock(m_nameLock);
    m_fileName = fileName;
    return S_OK;
}

QString CVTSReader::GetCurFile() const
{
    const std::lock_guard lock(m_nameLock);
    return m_fileName;
}
