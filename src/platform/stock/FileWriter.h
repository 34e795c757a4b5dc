#pragma once

#include "platform/graph/BasePin.h"
#include "platform/graph/FileSink.h"

#include <QFile>

/// Writes a byte stream to a file, as fast as it comes. A sample's start is its byte position; one without follows
/// what was written last. A multiplexer may write through the input pin's `IStream` instead.
class CFileWriter final : public CBaseFilter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    CFileWriter();

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {&m_input}; }
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
    HRESULT Run(REFERENCE_TIME start) override;

    /// The end of the stream completes the run only when every write reached the file, else it aborts it.
    HRESULT SetFileName(const QString& fileName) override;
    QString GetCurFile() const override;
    HRESULT SetMode(uint32_t flags) override;
    uint32_t GetMode() const override { return m_mode; }

private:
    class InputPin final : public CBaseInputPin, public IStream {
    public:
        explicit InputPin(CFileWriter& writer) : CBaseInputPin(writer, "in"), m_writer(writer) {}

        void* NonDelegatingQueryInterface(const IID& iid) override;
        HRESULT CheckMediaType(const CMediaType&) override { return S_OK; }
        HRESULT Active() override;
        HRESULT Receive(IMediaSample& sample) override;
        HRESULT EndOfStream() override;
        HRESULT EndFlush() override;

        HRESULT Write(ByteSpan bytes) override;
        HRESULT Seek(int64_t position) override;
        int64_t Position() const override;
        HRESULT SetSize(int64_t size) override;
        HRESULT Commit() override;

    private:
        /// Does something to the open file, under the lock.
        HRESULT WithFile(const std::function<bool(QFile&)>& action);

        CFileWriter& m_writer;
    };

    InputPin m_input{*this};
    CPosPassThru m_seeking{static_cast<IBaseFilter&>(*this), m_input};
    std::atomic<uint32_t> m_mode = 0;
    std::atomic<bool> m_ended = false;
    /// The first failure since the graph started, which leaves the file damaged whatever comes after it.
    std::atomic<HRESULT> m_failure = S_OK;
    mutable std::mutex m_fileMutex;
    QFile m_file;
};
