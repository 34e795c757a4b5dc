#pragma once

// Copies a byte stream from a pull reader to a file writer's stream while the graph runs, and tells the bytes copied
// as its position.

#include "platform/base/Thread.h"
#include "platform/graph/BasePin.h"
#include "platform/graph/FileSink.h"
#include "platform/graph/Seeking.h"

class CStreamDriveThruFilter;

class CStreamDriveThruInputPin final : public CBasePin {
public:
    explicit CStreamDriveThruInputPin(CStreamDriveThruFilter& filter);

    HRESULT CheckMediaType(const CMediaType& type) override;
    /// Held while connected.
    IAsyncReader* Reader() const { return m_reader; }

private:
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

    ComPtr<IAsyncReader> m_reader;
};

class CStreamDriveThruOutputPin final : public CBaseOutputPin {
public:
    explicit CStreamDriveThruOutputPin(CStreamDriveThruFilter& filter);

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    /// Held while connected.
    IStream* Stream() const { return m_stream; }

private:
    AllocatorProperties DecideBufferSize() override;
    HRESULT CheckConnect(IPin& peer) override;
    HRESULT CompleteConnect(IPin& peer) override;
    void BreakConnect() override;

    ComPtr<IStream> m_stream;
};

/// The copy starts from byte 0 with each run and truncates the target; a stop leaves what was copied. A failed read,
/// write or commit aborts the run (EC_ERRORABORT) instead of ending the stream, and a source still downloading is
/// waited for, in the reader, so that a download that breaks off is a failed read.
class CStreamDriveThruFilter final : public CBaseFilter, public IMediaSeeking, private CAMThread {
public:
    static constexpr CLSID kClsid = "534FE6FD-F1F0-4AEC-9F45-FF397320CE33"_guid;
    /// Large enough that the two calls per block cost little beside its bytes, small enough to stay in the cache.
    static constexpr size_t kBlockSize = 131072;

    CStreamDriveThruFilter();
    ~CStreamDriveThruFilter() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override { return {&m_input, &m_output}; }
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    /// Positions are bytes.
    uint32_t GetCapabilities() override;
    Result<REFERENCE_TIME> GetDuration() override;
    Result<REFERENCE_TIME> GetStopPosition() override { return GetDuration(); }
    Result<REFERENCE_TIME> GetCurrentPosition() override { return m_position.load(); }
    HRESULT SetPositions(SeekPosition, SeekPosition) override { return E_NOTIMPL; }
    HRESULT SetRate(double) override { return E_NOTIMPL; }
    double GetRate() override { return 1.0; }

private:
    enum Command { Exit, StopCommand, PauseCommand, RunCommand };

    enum class Step { Copied, Waiting, Done, Failed };

    void ThreadProc() override;
    void Copy();
    /// The next block at the copy position, under the lock.
    Step CopyBlock(IAsyncReader& reader, IStream& stream, MutableByteSpan block, HRESULT& result);
    /// Waits while paused; false when a command other than run came.
    bool HoldWhilePaused();
    /// Sends the command, setting free a copy that waits in the reader.
    void Interrupt(Command command);
    /// Waits in the reader for the byte at the copy position: S_OK once it is there, S_FALSE when the reader does not
    /// wait, or its failure.
    HRESULT WaitForNextByte(IAsyncReader& reader, MutableByteSpan block);
    /// What the reader holds now, or a failure.
    Result<StreamLength> Length();

    CCritSec m_lock;
    CStreamDriveThruInputPin m_input{*this};
    CStreamDriveThruOutputPin m_output{*this};
    std::atomic<int64_t> m_position = 0;
    std::atomic<bool> m_interrupting = false; ///< While a command is on its way to the copy.
};
