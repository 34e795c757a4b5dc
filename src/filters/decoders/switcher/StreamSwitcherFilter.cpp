/*
 * Keeps the list of inputs and the pointer to the active one, which the input pins consult for
 * each sample to decide whether to pass it on or wait. A stream change by Enable pauses the graph,
 * swaps the pointer between two halves of a flush, and seeks back to the old position. The list is
 * guarded by the pins lock, while the active pointer is atomic and can be read without it.
 */
#include "filters/decoders/switcher/StreamSwitcherFilter.h"

CStreamSwitcherFilter::CStreamSwitcherFilter(const CLSID& clsid) : CBaseFilter(clsid)
{
    AddInput();
    m_active = m_inputs.front().get();
}

void* CStreamSwitcherFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IAMStreamSelect>(this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CStreamSwitcherFilter::Pins()
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CBasePin*> pins{&m_output};
    for (const auto& input : m_inputs)
        pins.push_back(input.get());
    return pins;
}

std::vector<CStreamSwitcherInputPin*> CStreamSwitcherFilter::ConnectedInputs() const
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CStreamSwitcherInputPin*> connected;
    for (const auto& input : m_inputs) {
        if (input->IsConnected())
            connected.push_back(input.get());
    }
    return connected;
}

// Past construction, the caller holds the pins lock.
void CStreamSwitcherFilter::AddInput()
{
    m_inputs.push_back(
        std::make_unique<CStreamSwitcherInputPin>(*this, QString("Channel %1").arg(m_inputs.size() + 1)));
}

void CStreamSwitcherFilter::OnInputConnected(CStreamSwitcherInputPin& input)
{
    // Counted before locking, as ConnectedInputs takes the same non-recursive mutex.
    const size_t connected = ConnectedInputs().size();
    if (connected == 1)
        m_active = &input;
    std::lock_guard lock(m_pinsMutex);
    // No input is free any more: when \"Channel 1\" is connected as the only pin, \"Channel 2\"
    // follows.
    if (connected == m_inputs.size())
        AddInput();
}

std::optional<CMediaType> CStreamSwitcherFilter::ActiveInputType() const
{
    const CStreamSwitcherInputPin* input = m_active;
    return input ? input->ConnectionMediaType() : std::nullopt;
}

std::optional<StreamInfo> CStreamSwitcherFilter::Info(int index)
{
    const auto inputs = ConnectedInputs();
    // A negative index turns into a huge number here and is refused as well.
    if (size_t(index) >= inputs.size())
        return std::nullopt;
    return StreamInfo{.type = m_output.ConnectionMediaType().value_or(CMediaType()),
                      .flags = inputs[index]->IsActiveInput() ? AMSTREAMSELECTINFO_EXCLUSIVE : 0,
                      .name = inputs[index]->Name()};
}

HRESULT CStreamSwitcherFilter::Enable(int index, uint32_t flags)
{
    if (flags != AMSTREAMSELECTENABLE_ENABLE)
        return E_NOTIMPL;
    const auto inputs = ConnectedInputs();
    if (size_t(index) >= inputs.size())
        return E_INVALIDARG;
    WhilePaused([&] { ActivateInput(inputs[index]); });
    return S_OK;
}

void CStreamSwitcherFilter::WhilePaused(const std::function<void()>& change)
{
    const auto control = ComQuery<IMediaControl>(Graph());
    const auto seeking = ComQuery<IMediaSeeking>(Graph());
    // A graph that cannot be controlled or sought counts as stopped, so the change is made at
    // once.
    const FilterState state =
        control && seeking ? control->GetState(std::chrono::seconds(1)).state : FilterState::Stopped;
    if (state == FilterState::Stopped)
        return change();

    control->Pause();
    // Read before the change, because the change flushes the stream.
    const Result<REFERENCE_TIME> position = seeking->GetCurrentPosition();
    change();
    if (position)
        seeking->SeekTo(*position);
    if (state == FilterState::Running)
        control->Run();
}

void CStreamSwitcherFilter::ActivateInput(CStreamSwitcherInputPin* input)
{
    CAutoLock lock(StateLock());
    // With no active input, samples that arrive from here on are held back. The flush must come
    // before the wait: the old input may be blocked downstream while it holds its receive lock,
    // and only the flush lets it go.
    CStreamSwitcherInputPin* old = m_active.exchange(nullptr);
    m_output.DeliverBeginFlush();
    // A sample that slipped through after the flush would wait in a paused renderer, where no flush of its own
    // stream could reach it any more.
    if (old)
        old->WaitUntilIdle();
    DeliverEndFlush();

    // Set before waking, or the woken thread would find its input still inactive and go back to
    // waiting.
    m_active = input;
    if (input)
        input->Wake();
}

HRESULT CStreamSwitcherFilter::Transform(const CStreamSwitcherInputPin&, IMediaSample& input, IMediaSample& output)
{
    output.SetData(input.Data());
    return S_OK;
}

HRESULT CStreamSwitcherFilter::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_output.DeliverNewSegment(start, stop, rate);
}
