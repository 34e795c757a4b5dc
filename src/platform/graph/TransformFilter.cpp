/*
 * Joins an input pin and an output pin to one filter. The pins do little themselves: they pass
 * type checks, connection steps, samples, segments and flushes to virtual methods of the filter,
 * which sends its results on through the output pin. Samples, segments, ends of stream and the end
 * of a flush run under the receive lock, while the start of a flush does not. The in-place filter
 * replaces both pins and hands on the received sample itself, copying it only when it has to write
 * to a read-only one.
 */
#include "platform/graph/TransformFilter.h"

CTransformInputPin::CTransformInputPin(CTransformFilter& filter, QString name)
    : CBaseInputPin(filter, std::move(name)), m_transform(filter)
{}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType& type)
{
    // Only S_OK accepts; S_FALSE is handed back as a refusal too.
    if (const HRESULT verdict = m_transform.CheckInputType(type); verdict != S_OK)
        return verdict;
    // While streaming, a filter follows a new input type by changing its output type.
    const std::optional<CMediaType> output = m_transform.m_output->ConnectionMediaType();
    return output && !IsConnected() ? m_transform.CheckTransform(type, *output) : S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType& type)
{
    CBaseInputPin::SetMediaType(type);
    return m_transform.SetMediaType(PinDirection::Input, type);
}

HRESULT CTransformInputPin::CheckConnect(IPin& peer)
{
    RETURN_IF_FAILED(m_transform.CheckConnect(PinDirection::Input, peer));
    return CBaseInputPin::CheckConnect(peer);
}

HRESULT CTransformInputPin::CompleteConnect(IPin& peer)
{
    return m_transform.CompleteConnect(PinDirection::Input, peer);
}

void CTransformInputPin::BreakConnect()
{
    m_transform.BreakConnect(PinDirection::Input);
    CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::Receive(IMediaSample& sample)
{
    CAutoLock lock(m_transform.ReceiveLock());
    // Any result but S_OK, even a success code, keeps the sample from the filter.
    if (const HRESULT result = CBaseInputPin::Receive(sample); result != S_OK)
        return result;
    return m_transform.m_output->IsConnected() ? m_transform.Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CAutoLock lock(m_transform.ReceiveLock());
    CBaseInputPin::NewSegment(start, stop, rate);
    return m_transform.NewSegment(start, stop, rate);
}

HRESULT CTransformInputPin::EndOfStream()
{
    CAutoLock lock(m_transform.ReceiveLock());
    const HRESULT result = CheckStreaming();
    return result == S_OK ? m_transform.EndOfStream() : result;
}

// Takes no receive lock: a Receive that holds it may be blocked further downstream, and the flush
// has to overtake it.
HRESULT CTransformInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    const HRESULT result = m_transform.BeginFlush();
    // With no output connected there is nothing downstream to flush, so that counts as success.
    return result == VFW_E_NOT_CONNECTED ? S_OK : result;
}

HRESULT CTransformInputPin::EndFlush()
{
    // Taking the lock waits for a sample of the old segment that is still on its way through.
    CAutoLock lock(m_transform.ReceiveLock());
    // The reverse of BeginFlush: the filters downstream leave the flush before this pin does.
    const HRESULT result = m_transform.EndFlush();
    CBaseInputPin::EndFlush();
    return result == VFW_E_NOT_CONNECTED ? S_OK : result;
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter& filter, QString name)
    : CBaseOutputPin(filter, std::move(name)), m_transform(filter)
{}

ComPtr<IMediaSeeking> CTransformOutputPin::PassThru::Upstream()
{
    return ComQuery<IMediaSeeking>(m_pin.m_transform.m_input->ConnectedTo());
}

void* CTransformOutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = m_seeking.NonDelegatingQueryInterface(iid))
        return found;
    return CBaseOutputPin::NonDelegatingQueryInterface(iid);
}

// What can be offered depends on the input's type, so the list is empty until the input is
// connected.
std::vector<CMediaType> CTransformOutputPin::EnumMediaTypes()
{
    return m_transform.m_input->IsConnected() ? m_transform.GetOutputTypes() : std::vector<CMediaType>();
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType& type)
{
    const std::optional<CMediaType> input = m_transform.m_input->ConnectionMediaType();
    return input ? m_transform.CheckTransform(*input, type) : E_INVALIDARG;
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType& type)
{
    CBaseOutputPin::SetMediaType(type);
    return m_transform.SetMediaType(PinDirection::Output, type);
}

// S_FALSE from the filter means it did not deal with the message, which then goes on from the
// input pin.
HRESULT CTransformOutputPin::Notify(const Quality& quality)
{
    const HRESULT result = m_transform.AlterQuality(quality);
    return result == S_FALSE ? m_transform.m_input->PassNotify(quality) : result;
}

AllocatorProperties CTransformOutputPin::DecideBufferSize()
{
    return m_transform.DecideBufferSize();
}

HRESULT CTransformOutputPin::CheckConnect(IPin& peer)
{
    // The input has to be connected first, because CheckMediaType judges an output type against
    // the input's.
    if (!m_transform.m_input->IsConnected())
        return E_UNEXPECTED;
    RETURN_IF_FAILED(m_transform.CheckConnect(PinDirection::Output, peer));
    return CBaseOutputPin::CheckConnect(peer);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin& peer)
{
    RETURN_IF_FAILED(m_transform.CompleteConnect(PinDirection::Output, peer));
    return CBaseOutputPin::CompleteConnect(peer);
}

void CTransformOutputPin::BreakConnect()
{
    m_transform.BreakConnect(PinDirection::Output);
    CBaseOutputPin::BreakConnect();
}

CTransformFilter::CTransformFilter(const CLSID& clsid)
    : CBaseFilter(clsid),
      m_input(std::make_unique<CTransformInputPin>(*this)),
      m_output(std::make_unique<CTransformOutputPin>(*this))
{}

HRESULT CTransformFilter::Stop()
{
    CAutoLock lock(StateLock());
    if (IsStopped())
        return S_OK;
    // Comes before the receive lock is taken, since a streaming thread may be inside Receive and
    // holding it. Taking the lock afterwards waits for that call to leave, so StopStreaming does
    // not overlap with it.
    CBaseFilter::Stop();

    CAutoLock receiveLock(m_receiveLock);
    if (m_input->IsConnected() && m_output->IsConnected())
        StopStreaming();
    return S_OK;
}

HRESULT CTransformFilter::Pause()
{
    CAutoLock lock(StateLock());
    // Streaming starts only on the way out of the stopped state, not when a running graph pauses,
    // and on the same condition of two connected pins that Stop uses. If StartStreaming fails, the
    // base class is not paused.
    if (IsStopped() && m_input->IsConnected() && m_output->IsConnected()) {
        CAutoLock receiveLock(m_receiveLock);
        m_sampleSkipped = false;
        RETURN_IF_FAILED(StartStreaming());
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Receive(IMediaSample& sample)
{
    // Anything that is not media is passed on as it is, without a Transform.
    if (sample.Properties().streamId != AM_STREAM_MEDIA)
        return m_output->Deliver(sample);

    const auto buffer = m_output->GetDeliveryBuffer();
    if (!buffer)
        return buffer.Code();
    IMediaSample& output = **buffer;
    SampleProperties properties = sample.Properties();
    // The output buffer keeps its own media type, because the input's would describe the wrong
    // format. All other properties are taken from the input, before Transform runs, so that
    // Transform can still change them.
    properties.mediaType = std::move(output.Properties().mediaType);
    properties.discontinuity |= m_sampleSkipped;
    output.Properties() = std::move(properties);

    const HRESULT result = Transform(sample, output);
    RETURN_IF_FAILED(result);
    // Remembers a dropped sample so that the next one carries the discontinuity flag. If Transform
    // returns S_FALSE for sample 5, the source gets S_OK and sample 6 goes out marked.
    m_sampleSkipped = result == S_FALSE;
    return m_sampleSkipped ? S_OK : m_output->Deliver(output);
}

// A type that differs from the current one needs a connected output, whose peer is asked first.
// Nothing is changed when the peer refuses.
HRESULT CTransformFilter::ChangeOutputType(const CMediaType& type, IMediaSample& sample)
{
    if (type == m_output->CurrentMediaType())
        return S_OK;
    if (m_output->ConnectedTo()->QueryAccept(type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The next filter learns of the new type from the sample, just where it takes effect.
    sample.Properties().mediaType = type;
    return m_output->SetMediaType(type);
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_output->IsConnected() ? m_output->DeliverNewSegment(start, stop, rate) : S_OK;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_output->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_output->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    return m_output->DeliverEndFlush();
}

// Input and output share one type here, so a new type is put to the next filter rather than
// compared with the type the output has now. The base class's check would refuse every change
// while the output stays connected.
class CTransInPlaceFilter::InputPin final : public CTransformInputPin {
public:
    explicit InputPin(CTransInPlaceFilter& filter) : CTransformInputPin(filter), m_inPlace(filter) {}

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        if (const HRESULT verdict = m_inPlace.CheckInputType(type); verdict != S_OK)
            return verdict;
        const auto downstream = m_inPlace.m_output->ConnectedTo();
        return downstream ? downstream->QueryAccept(type) : S_OK;
    }

    /// The next filter may keep a sample while this one is handed another.
    AllocatorProperties GetAllocatorRequirements() override { return {.bufferCount = 3}; }

private:
    CTransInPlaceFilter& m_inPlace;
};

class CTransInPlaceFilter::OutputPin final : public CTransformOutputPin {
public:
    explicit OutputPin(CTransInPlaceFilter& filter) : CTransformOutputPin(filter), m_inPlace(filter) {}

private:
    // Holds only where Receive can pass a read-only sample through uncopied: the filter just looks
    // at it, and the input's samples may not be written.
    bool SharesSamples() const override
    {
        return m_inPlace.m_access == Access::Reads && m_inPlace.m_input->IsReadOnly();
    }

    CTransInPlaceFilter& m_inPlace;
};

CTransInPlaceFilter::CTransInPlaceFilter(const CLSID& clsid, Access access) : CTransformFilter(clsid), m_access(access)
{
    // Replaces the plain pins that the base constructor made.
    m_input = std::make_unique<InputPin>(*this);
    m_output = std::make_unique<OutputPin>(*this);
}

HRESULT CTransInPlaceFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    return input == output ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CTransInPlaceFilter::GetOutputTypes()
{
    return {m_input->ConnectionMediaType().value_or(CMediaType())};
}

AllocatorProperties CTransInPlaceFilter::DecideBufferSize()
{
    // A copy made in Receive has to hold as much as the sample it came from, so the output asks
    // for the same buffers as the input has.
    return m_input->Allocator() ? m_input->Allocator()->GetProperties() : AllocatorProperties();
}

HRESULT CTransInPlaceFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    // The type reaches the next filter on the sample that brought it, or else on the first one that follows.
    if (direction == PinDirection::Input && m_output->IsConnected())
        m_typeChanged = type != m_output->CurrentMediaType() || m_typeChanged;
    return S_OK;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample& received)
{
    ComPtr<IMediaSample> sample = &received;
    // A pending type change also needs a writable sample, because the new type is written into its
    // properties.
    if (m_input->IsReadOnly() && (m_access == Access::Modifies || m_typeChanged)) {
        const auto copy = m_output->GetDeliveryBuffer();
        if (!copy)
            return copy.Code();
        sample = *copy;
        sample->SetData(received.Data());
        sample->Properties() = received.Properties();
    }

    // S_FALSE drops the sample but reports S_OK upstream. Returning here leaves m_typeChanged set,
    // so the next sample that survives carries the new type.
    if (const HRESULT result = TransformInPlace(*sample); result != S_OK)
        return Failed(result) ? result : S_OK;
    if (std::exchange(m_typeChanged, false))
        RETURN_IF_FAILED(ChangeOutputType(m_input->CurrentMediaType(), *sample));
    return m_output->Deliver(*sample);
}
