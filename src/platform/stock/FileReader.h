#pragma once

#include "platform/base/File.h"
#include "platform/stock/ReaderFilter.h"

/// Reads a file on disk or in memory.
class CFileReader final : public CReaderFilter {
public:
    CFileReader();

private:
    HRESULT Open(const QString& fileName) override;
    HRESULT Read(int64_t position, MutableByteSpan buffer) override;
    StreamLength Length() override;

    std::shared_ptr<ReadableFile> m_file;
};
