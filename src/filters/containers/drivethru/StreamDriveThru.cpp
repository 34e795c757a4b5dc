/*
 * Moves bytes on a worker thread, block by block, from the upstream pin's IAsyncReader to the
 * downstream pin's IStream. Stop, Pause and Run change the base filter's state first and then hand
 * a command to the worker, which answers it in ThreadProc when idle or in HoldWhilePaused during a
 * copy. The position is atomic, so seeking queries read it without the lock, while m_lock keeps
 * duration queries and the copying of a block apart.
 */
#include "filters/containers/drivethru/StreamDriveThru.h"

#include "platform/graph/MediaGuids.h"

namespace {

constexpr auto kLookAgain = std::chrono::milliseconds(50);

} // namespace

CStreamDriveThruInputPin::CStreamDriveThruInputPin(CStreamDriveThruFilter& filter)
    : CBasePin(filter, PinDirection::Input, "Input")
{}

HRESULT CStreamDriveThruInputPin::CheckMediaType(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Stream ? S_OK : E_INVALIDARG;
}

HRESULT CStreamDriveThruInputPin::CheckConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBasePin::CheckConnect(peer));
    // The filter pulls its bytes, so a peer without IAsyncReader is refused.
    return ComQuery<IAsyncReader>(&peer) ? S_OK : E_NOINTERFACE;
}

HRESULT CStreamDriveThruInputPin::CompleteConnect(IPin& peer)
{
    m_reader = ComQuery<IAsyncReader>(&peer);
    return m_reader ? CBasePin::CompleteConnect(peer) : E_NOINTERFACE;
}

void CStreamDriveThruInputPin::BreakConnect()
{
    m_reader = nullptr;
    CBasePin::BreakConnect();
}

CStreamDriveThruOutputPin::CStreamDriveThruOutputPin(CStreamDriveThruFilter& filter) : CBaseOutputPin(filter, "Output")
{}

std::vector<CMediaType> CStreamDriveThruOutputPin::EnumMediaTypes()
{
    CMediaType type{MEDIATYPE_Stream};
    type.SetSampleSize(CStreamDriveThruFilter::kBlockSize);
    return {type};
}

HRESULT CStreamDriveThruOutputPin::CheckMediaType(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Stream ? S_OK : E_INVALIDARG;
}

AllocatorProperties CStreamDriveThruOutputPin::DecideBufferSize()
{
    return {1, CStreamDriveThruFilter::kBlockSize};
}

HRESULT CStreamDriveThruOutputPin::CheckConnect(IPin& peer)
{
    RETURN_IF_FAILED(CBaseOutputPin::CheckConnect(peer));
    return ComQuery<IStream>(&peer) ? S_OK : E_NOINTERFACE;
}

HRESULT CStreamDriveThruOutputPin::CompleteConnect(IPin& peer)
{
    m_stream = ComQuery<IStream>(&peer);
    return m_stream ? CBaseOutputPin::CompleteConnect(peer) : E_NOINTERFACE;
}

void CStreamDriveThruOutputPin::BreakConnect()
{
    m_stream = nullptr;
    CBaseOutputPin::BreakConnect();
}

CStreamDriveThruFilter::CStreamDriveThruFilter() : CBaseFilter(kClsid), CAMThread("drive-through")
{
    Create();
}

CStreamDriveThruFilter::~CStreamDriveThruFilter()
{
    // CallWorker returns once ThreadProc has answered Exit; Close must follow before the members
    // that the thread uses are destroyed.
    CallWorker(Exit);
    Close();
}

void* CStreamDriveThruFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IMediaSeeking>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CStreamDriveThruFilter::Stop()
{
    RETURN_IF_FAILED(CBaseFilter::Stop());
    Interrupt(StopCommand);
    return S_OK;
}

HRESULT CStreamDriveThruFilter::Pause()
{
    RETURN_IF_FAILED(CBaseFilter::Pause());
    Interrupt(PauseCommand);
    return S_OK;
}

// The flag goes up before the flush, so that Copy does not take a wait cut short by it for a read
// error. The flush lasts until the worker has answered, or the worker could go back to waiting in
// the reader without seeing the command.
void CStreamDriveThruFilter::Interrupt(Command command)
{
    // A copy that waits for bytes still to come waits in the reader, which a flush sets free.
    m_interrupting = true;
    IAsyncReader* reader = m_input.Reader();
    if (reader)
        reader->BeginFlush();
    CallWorker(command);
    if (reader)
        reader->EndFlush();
    m_interrupting = false;
}

HRESULT CStreamDriveThruFilter::Run(REFERENCE_TIME start)
{
    RETURN_IF_FAILED(CBaseFilter::Run(start));
    // A paused copy takes this in HoldWhilePaused and goes on from its position; an idle worker
    // starts a new copy from ThreadProc.
    CallWorker(RunCommand);
    return S_OK;
}

uint32_t CStreamDriveThruFilter::GetCapabilities()
{
    return AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
}

Result<StreamLength> CStreamDriveThruFilter::Length()
{
    if (!m_input.IsConnected())
        return Failure{VFW_E_NOT_CONNECTED};
    IAsyncReader* reader = m_input.Reader();
    if (!reader)
        return Failure{E_NOINTERFACE};
    return reader->Length();
}

Result<REFERENCE_TIME> CStreamDriveThruFilter::GetDuration()
{
    // CopyBlock holds this lock while it reads and writes, so a query may wait for one block.
    CAutoLock lock(m_lock);
    const Result<StreamLength> length = Length();
    if (!length)
        return Failure{length.Code()};
    return length->total;
}

void CStreamDriveThruFilter::ThreadProc()
{
    for (int command = GetRequest(); command != Exit; command = GetRequest()) {
        // The answer goes out before the copy starts, so that Run does not wait for the whole
        // copy. Stop and pause need no more than the answer here, as nothing is being copied.
        Reply(S_OK);
        if (command == RunCommand)
            Copy();
    }
    Reply(S_OK);
}

bool CStreamDriveThruFilter::HoldWhilePaused()
{
    // CheckRequest only looks at a command. One other than pause stays untaken, so that ThreadProc
    // gets it after Copy has returned.
    if (CheckRequest() != PauseCommand)
        return CheckRequest() == std::nullopt;
    GetRequest();
    Reply(S_OK);
    while (!CheckRequest())
        RequestEvent().Wait(kLookAgain);
    if (CheckRequest() != RunCommand)
        return false;
    // Run is taken here; left for ThreadProc, it would start the copy again from byte 0.
    GetRequest();
    Reply(S_OK);
    return true;
}

CStreamDriveThruFilter::Step CStreamDriveThruFilter::CopyBlock(IAsyncReader& reader, IStream& stream,
                                                               MutableByteSpan block, HRESULT& result)
{
    CAutoLock lock(m_lock);
    const Result<StreamLength> length = reader.Length();
    if (!length) {
        result = length.Code();
        return Step::Failed;
    }
    const int64_t position = m_position;
    if (length->available <= position) {
        // A download that has not finished is waited for: one short of its length, or one whose length is unknown,
        // which may not have sent its first byte yet: the wait for the next byte tells its end.
        const bool growing = length->total == 0 || position < length->total;
        return growing ? Step::Waiting : Step::Done;
    }
    // With 300000 bytes available and the position at 262144, the last 37856 are copied. At 300000
    // the next call gives Done if that is the total, or Waiting if the total is 500000.
    const auto count = size_t(std::min<int64_t>(length->available - position, kBlockSize));
    const MutableByteSpan bytes = block.first(count);
    result = reader.SyncRead(position, bytes);
    if (result != S_OK) {
        // A code such as S_FALSE counts as a success, so it becomes E_FAIL; otherwise Copy would
        // go on to commit the file.
        result = Failed(result) ? result : E_FAIL;
        return Step::Failed;
    }
    if (result = stream.Write(bytes); Failed(result))
        return Step::Failed;
    // Moved only after the write, as Copy sets the final size of the target from it.
    m_position = position + int64_t(count);
    return Step::Copied;
}

// The byte read is not used and the position stays, so CopyBlock reads it again with its block.
HRESULT CStreamDriveThruFilter::WaitForNextByte(IAsyncReader& reader, MutableByteSpan block)
{
    // Outside the lock, which progress queries take.
    return reader.SyncRead(m_position, block.first(1));
}

void CStreamDriveThruFilter::Copy()
{
    IAsyncReader* reader = m_input.Reader();
    IStream* stream = m_output.Stream();
    if (!reader || !stream)
        return;
    const auto abort = [this](HRESULT result) { NotifyEvent(EC_ERRORABORT, result); };
    HRESULT result = stream->Seek(0);
    if (Succeeded(result))
        result = stream->SetSize(0);
    if (Failed(result))
        return abort(result);
    if (const auto sink = ComQuery<IFileSinkFilter2>(&m_output.ConnectedTo()->Filter()))
        sink->SetMode(AM_FILE_OVERWRITE);

    m_position = 0;
    Bytes block(kBlockSize);
    Step step = Step::Copied;
    while (step == Step::Copied || step == Step::Waiting) {
        if (!HoldWhilePaused())
            break;
        if (step == Step::Waiting) {
            const HRESULT waited = WaitForNextByte(*reader, block);
            if (m_interrupting) {
                // A stop or a pause, which the loop takes as soon as it comes.
                RequestEvent().Wait(kLookAgain);
                // The step is still Waiting, so after a pause the wait for the same byte is taken
                // up again.
                continue;
            }
            if (Failed(waited)) {
                result = waited;
                break;
            }
            if (waited != S_OK) {
                // A reader that knows no length has read to its end; one that does not wait for what is still to come
                // is asked again a little later.
                if (const Result<StreamLength> length = reader->Length(); length && length->total == 0) {
                    step = Step::Done;
                    continue;
                }
                RequestEvent().Wait(kLookAgain);
            }
        }
        step = CopyBlock(*reader, *stream, block, result);
    }
    // A stop comes here too, with the result still a success, so what was copied is sized and
    // committed.
    if (Succeeded(result))
        result = stream->SetSize(m_position);
    if (Succeeded(result))
        result = stream->Commit();
    if (Failed(result))
        return abort(result);
    // A copy broken off by a command leaves that command pending, and then no end of stream goes
    // downstream.
    if (!CheckRequest())
        m_output.DeliverEndOfStream();
}
