/*
 * Writes bytes to a QFile, whether they come as samples or as IStream calls on the input pin. Both
 * ways lead through WithFile, which takes the lock, opens the file at first use and keeps the
 * first failure. Active clears what the last run left, and EndOfStream turns the kept failure into
 * an abort or else completes the run.
 */
#include "platform/stock/FileWriter.h"

#include "platform/base/File.h"
#include "platform/graph/ClassIds.h"

#include <cerrno>

CFileWriter::CFileWriter() : CBaseFilter(CLSID_FileWriter) {}

void* CFileWriter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSinkFilter, IFileSinkFilter2, IAMFilterMiscFlags>(this, iid))
        return found;
    if (void* found = m_seeking.NonDelegatingQueryInterface(iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

HRESULT CFileWriter::Run(REFERENCE_TIME start)
{
    RETURN_IF_FAILED(CBaseFilter::Run(start));
    // The stream may have ended while the graph was paused, when EndOfStream could only note it.
    if (m_ended)
        NotifyEvent(EC_COMPLETE);
    return S_OK;
}

HRESULT CFileWriter::SetFileName(const QString& fileName)
{
    CAutoLock stateLock(StateLock());
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    std::lock_guard lock(m_fileMutex);
    // The next WithFile opens the file under its new name.
    m_file.close();
    m_file.setFileName(fileName);
    m_failure = S_OK;
    return S_OK;
}

QString CFileWriter::GetCurFile() const
{
    std::lock_guard lock(m_fileMutex);
    return m_file.fileName();
}

HRESULT CFileWriter::SetMode(uint32_t flags)
{
    if (flags & ~AM_FILE_OVERWRITE)
        return E_INVALIDARG;
    m_mode = flags;
    return S_OK;
}

void* CFileWriter::InputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IStream>(this, iid))
        return found;
    return CBaseInputPin::NonDelegatingQueryInterface(iid);
}

HRESULT CFileWriter::InputPin::WithFile(const std::function<bool(QFile&)>& action)
{
    std::lock_guard lock(m_writer.m_fileMutex);
    QFile& file = m_writer.m_file;
    if (file.fileName().isEmpty())
        return VFW_E_WRONG_STATE;
    // Cleared so that an older error is not reported as this one.
    errno = 0;
    // ReadWrite leaves the bytes of an existing file in place; only overwrite mode empties it, in
    // Active. Unbuffered makes a failed write show in the write itself.
    const bool done = (file.isOpen() || file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) && action(file);
    if (done)
        return S_OK;
    const HRESULT failure = ResultOfErrno(errno, STG_E_WRITEFAULT);
    HRESULT none = S_OK;
    // Succeeds only while the member is still S_OK, so a later failure does not replace the first.
    m_writer.m_failure.compare_exchange_strong(none, failure);
    return failure;
}

HRESULT CFileWriter::InputPin::Active()
{
    m_writer.m_ended = false;
    // Cleared before the file is touched, as SetSize and Seek may record a failure of the new run.
    m_writer.m_failure = S_OK;
    if (m_writer.m_mode & AM_FILE_OVERWRITE)
        RETURN_IF_FAILED(SetSize(0));
    return Seek(0);
}

HRESULT CFileWriter::InputPin::Receive(IMediaSample& sample)
{
    HRESULT result = CBaseInputPin::Receive(sample);
    if (result != S_OK)
        return result;
    // A start is a byte position only in a stream type: 4096 seeks to byte 4096. In other types it
    // is ignored and the bytes are appended.
    if (const auto start = sample.Properties().start; start && CurrentMediaType().majortype == MEDIATYPE_Stream)
        result = Seek(*start);
    if (Succeeded(result))
        result = Write(sample.Data());
    if (Failed(result))
        m_writer.NotifyEvent(EC_ERRORABORT, result);
    return result;
}

HRESULT CFileWriter::InputPin::EndOfStream()
{
    if (CheckStreaming() != S_OK)
        return S_OK;
    // A failure in an IStream call has gone back to the caller alone until now; here the graph
    // learns of it.
    if (const HRESULT failure = m_writer.m_failure; Failed(failure)) {
        m_writer.NotifyEvent(EC_ERRORABORT, failure);
        return S_OK;
    }
    m_writer.m_ended = true;
    if (m_writer.State() == FilterState::Running)
        m_writer.NotifyEvent(EC_COMPLETE);
    return S_OK;
}

HRESULT CFileWriter::InputPin::EndFlush()
{
    // More data may follow a flush, so an end seen before it no longer counts.
    m_writer.m_ended = false;
    return CBaseInputPin::EndFlush();
}

HRESULT CFileWriter::InputPin::Write(ByteSpan bytes)
{
    return WithFile(
        [&](QFile& file) { return file.write(AsText(bytes).data(), std::ssize(bytes)) == std::ssize(bytes); });
}

HRESULT CFileWriter::InputPin::Seek(int64_t position)
{
    return position < 0 ? E_INVALIDARG : WithFile([&](QFile& file) { return file.seek(position); });
}

int64_t CFileWriter::InputPin::Position() const
{
    std::lock_guard lock(m_writer.m_fileMutex);
    return m_writer.m_file.pos();
}

HRESULT CFileWriter::InputPin::SetSize(int64_t size)
{
    return WithFile([&](QFile& file) { return file.size() == size || file.resize(size); });
}

HRESULT CFileWriter::InputPin::Commit()
{
    // A flush that succeeds does not make up for an earlier write that failed.
    RETURN_IF_FAILED(m_writer.m_failure.load());
    return WithFile([](QFile& file) { return file.flush(); });
}
