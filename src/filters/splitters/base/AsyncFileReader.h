#pragma once

#include "platform/base/File.h"
#include "platform/base/Sync.h"
#include "platform/graph/FilterInterfaces.h"

/// On a reader that tries a failed read again.
struct ISyncReader : virtual IUnknown {
    static constexpr IID kIid = "6DDB4EE7-45A0-4459-A508-BD77B32C91B2"_guid;

    /// Reads are tried again until this manual event is set; with none, they fail at once.
    virtual void SetAbortEvent(CAMEvent* event) = 0;
    virtual bool HasReadErrors() const = 0;
    virtual void ClearReadErrors() = 0;
};

struct IFileHandle : virtual IUnknown {
    static constexpr IID kIid = "7D55F67A-826E-40B9-8A7D-3DF0CBBD272D"_guid;

    virtual std::shared_ptr<ReadableFile> QueryHandle() const = 0;
};

/// The reader that a source filter opens for itself. It outlasts a medium that goes away for a while, such as a disc
/// or a network share, by opening the file again. For one thread at a time.
class CAsyncFileReader final : public CUnknown, public IAsyncReader, public ISyncReader, public IFileHandle {
public:
    static Result<ComPtr<CAsyncFileReader>> Open(const QString& fileName);

    CAsyncFileReader(QString fileName, std::shared_ptr<ReadableFile> file);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// E_FAIL for a range that passes the end of the file.
    HRESULT SyncRead(int64_t position, MutableByteSpan buffer) override;
    /// The length at opening, even when the file has grown since.
    Result<StreamLength> Length() override { return StreamLength{m_length, m_length}; }

    void SetAbortEvent(CAMEvent* event) override { m_abort = event; }
    bool HasReadErrors() const override { return m_hasErrors; }
    void ClearReadErrors() override { m_hasErrors = false; }
    std::shared_ptr<ReadableFile> QueryHandle() const override { return m_file; }

private:
    const QString m_fileName;
    std::shared_ptr<ReadableFile> m_file;
    const int64_t m_length;
    CAMEvent* m_abort = nullptr;
    std::atomic<bool> m_hasErrors = false;
};
