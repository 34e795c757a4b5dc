/*
 * Reads byte ranges from a file for a splitter, opening the file again by name after a failed read
 * until one succeeds or the abort event is set.
 */
#include "filters/splitters/base/AsyncFileReader.h"

Result<ComPtr<CAsyncFileReader>> CAsyncFileReader::Open(const QString& fileName)
{
    auto file = OpenFileForReading(fileName);
    if (!file)
        return Failure{E_FAIL};
    return MakeCom<CAsyncFileReader>(fileName, *std::move(file));
}

CAsyncFileReader::CAsyncFileReader(QString fileName, std::shared_ptr<ReadableFile> file)
    : m_fileName(std::move(fileName)), m_file(std::move(file)), m_length(m_file->Size())
{}

void* CAsyncFileReader::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IAsyncReader, ISyncReader, IFileHandle>(this, iid);
}

HRESULT CAsyncFileReader::SyncRead(int64_t position, MutableByteSpan buffer)
{
    constexpr auto kRetryPause = std::chrono::milliseconds(1);
    // Keeps position plus size within 64 bits.
    if (position < 0 || position > std::numeric_limits<int64_t>::max() - int64_t(buffer.size()))
        return E_FAIL;
    do {
        // A short read counts as an answer, so it fails at once without a retry.
        if (const Result<size_t> count = m_file->ReadAt(position, buffer))
            return *count == buffer.size() ? S_OK : E_FAIL;
        m_hasErrors = true;
        // If the file can't be opened, the old handle stays for the next try.
        m_file = OpenFileForReading(m_fileName).ValueOr(m_file);
    } while (m_abort && !m_abort->Wait(kRetryPause));
    return E_FAIL;
}
