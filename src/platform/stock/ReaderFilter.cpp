/*
 * Presents a derived class's byte reader as a file source with one output pin that is read on
 * request. `Load` opens the name through `Open`, and only then does the pin appear. The pin checks
 * each read's range and passes reads and flushes on to the reader.
 */
#include "platform/stock/ReaderFilter.h"

#include "platform/graph/Topology.h"

void* CReaderFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IFileSourceFilter>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CReaderFilter::Pins()
{
    if (!m_loaded)
        return {};
    return {&m_output};
}

HRESULT CReaderFilter::Load(const QString& fileName, const CMediaType* type)
{
    if (m_loaded)
        return fileName == m_fileName ? Reopen() : E_UNEXPECTED;
    CAutoLock lock(StateLock());
    // Two threads can both pass the test above, so it is made again now that the lock lets in one
    // at a time.
    if (m_loaded)
        return E_UNEXPECTED;
    RETURN_IF_FAILED(Open(fileName));
    m_fileName = fileName;
    if (type)
        m_type.subtype = type->subtype;
    // Set last, because other threads test this flag without the lock and then read the name and
    // type.
    m_loaded = true;
    return S_OK;
}

void* CReaderFilter::OutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAsyncReader>(this, iid))
        return found;
    return CBasePin::NonDelegatingQueryInterface(iid);
}

HRESULT CReaderFilter::OutputPin::CheckMediaType(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Stream && m_reader.m_type.Pair().Matches(type.Pair()) ? S_OK : S_FALSE;
}

HRESULT CReaderFilter::OutputPin::CheckConnect(IPin& peer)
{
    // A renderer that waits for samples would wait for ever.
    return ComQuery<IMemInputPin>(&peer) && IsRenderer(peer.Filter()) ? VFW_E_NO_TRANSPORT
                                                                      : CBasePin::CheckConnect(peer);
}

HRESULT CReaderFilter::OutputPin::SyncRead(int64_t position, MutableByteSpan buffer)
{
    // The length is subtracted from the limit, since adding it to a position near the limit could
    // overflow.
    if (position < 0 || position > kMaxTime - std::ssize(buffer))
        return E_INVALIDARG;
    return m_reader.Read(position, buffer);
}

HRESULT CReaderFilter::OutputPin::BeginFlush()
{
    m_reader.SetFlushing(true);
    return S_OK;
}

HRESULT CReaderFilter::OutputPin::EndFlush()
{
    m_reader.SetFlushing(false);
    return S_OK;
}
