#pragma once

// A DVD title set opened through its IFO file: the chain of its title VOB files as one MPEG-2 program stream.

#include "filters/splitters/reader/AsyncReader.h"
#include "util/VobFile.h"

class CVTSStream final : public CAsyncStream {
public:
    bool Open(const QString& ifoPath);

    /// S_FALSE when the position's sector lies outside the title set.
    HRESULT SetPosition(int64_t position) override;
    /// A sector that cannot be read before the end of the title set fails the read.
    Result<ReadOutcome> Read(MutableByteSpan buffer, bool aligned) override;
    StreamLength GetSize() override;

private:
    CVobFile m_vob; ///< Under `Lock()`.
    int m_offsetInSector = 0;
    std::atomic<int64_t> m_size = 0;
};

class CVTSReader final : public CAsyncReader, public IFileSourceFilter {
public:
    static constexpr CLSID kClsid = "773EAEDE-D5EE-4FCE-9C8F-C4F53D0A2F73"_guid;

    CVTSReader() : CAsyncReader(kClsid, m_stream) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// E_FAIL for a file that is no title set's IFO, or whose VOB files do not open.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override;

private:
    CVTSStream m_stream;
    mutable std::mutex m_nameLock;
    QString m_fileName;
};
