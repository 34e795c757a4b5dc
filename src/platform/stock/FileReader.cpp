/*
 * Serves the reader filter's byte requests from one ReadableFile, which Open sets and the other
 * methods rely on.
 */
#include "platform/stock/FileReader.h"

#include "platform/graph/ClassIds.h"

CFileReader::CFileReader() : CReaderFilter(CLSID_AsyncReader) {}

HRESULT CFileReader::Open(const QString& fileName)
{
    const auto file = OpenFileForReading(fileName);
    m_file = file.ValueOr(nullptr);
    return file.Code();
}

HRESULT CFileReader::Read(int64_t position, MutableByteSpan buffer)
{
    const Result<size_t> count = m_file->ReadAt(position, buffer);
    if (!count)
        return count.Code();
    // With 40 bytes left, a request for 100 gives S_FALSE.
    return *count == buffer.size() ? S_OK : S_FALSE;
}

StreamLength CFileReader::Length()
{
    const int64_t size = m_file->Size();
    // The whole file is available from the start.
    return {size, size};
}
