/*
 * Merges the queues of several inputs into one sequence of packets and feeds it to the stages of a
 * container. A run request makes `ThreadProc` note the connected inputs, answer, and call
 * `MuxRun`, which goes through init, header, packets and footer and then ends the output streams.
 * In between, `MuxStages` asks `TakeNextPacket` for one packet after another until a request comes
 * or the inputs have ended, and then empties the queues. `m_activePins` shrinks as streams end,
 * while `m_runPins` stays whole so that footers and ends of stream reach the raw output of each
 * input in the run.
 */
#include "filters/containers/muxer/BaseMuxerFilter.h"

#include "util/GraphHelpers.h"

CBaseMuxerFilter::CBaseMuxerFilter(const CLSID& clsid) : CMuxingThreadFilter(clsid, "muxer")
{
    AddInput();
}

void* CBaseMuxerFilter::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found =
            FindInterface<IMediaSeeking, IPropertyBag, IPropertyBag2, IDSMPropertyBag, IDSMResourceBag, IDSMChapterBag>(
                this, iid))
        return found;
    return CBaseFilter::NonDelegatingQueryInterface(iid);
}

std::vector<CBasePin*> CBaseMuxerFilter::Pins()
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CBasePin*> pins;
    for (const auto& input : m_inputs)
        pins.push_back(input.get());
    pins.push_back(&m_output);
    for (const auto& raw : m_rawOutputs)
        pins.push_back(raw.get());
    return pins;
}

std::vector<CBaseMuxerInputPin*> CBaseMuxerFilter::Inputs() const
{
    std::lock_guard lock(m_pinsMutex);
    std::vector<CBaseMuxerInputPin*> inputs;
    for (const auto& input : m_inputs)
        inputs.push_back(input.get());
    return inputs;
}

void CBaseMuxerFilter::AddInput()
{
    // Held from the search for a free input to the last push, so that two callers cannot both add
    // one. `CreateInput` and `CreateRawOutput` run under this mutex, which is not recursive: an
    // override that calls `Pins`, `Inputs` or `AddInput` would deadlock.
    std::lock_guard lock(m_pinsMutex);
    if (std::ranges::any_of(m_inputs, [](const auto& input) { return !input->IsConnected(); }))
        return;
    auto input = CreateInput(QStringLiteral("Input %1").arg(m_inputs.size() + 1));
    if (!input || !*input)
        return;
    // When this fails, the new input is destroyed on return and neither list has changed, so the
    // two lists keep the same length.
    auto raw = CreateRawOutput(QStringLiteral("~Output %1").arg(m_rawOutputs.size() + 1));
    if (!raw || !*raw)
        return;
    (*input)->SetPairedPin(raw->get());
    (*raw)->SetPairedPin(input->get());
    m_inputs.push_back(std::move(*input));
    m_rawOutputs.push_back(std::move(*raw));
}

Result<std::unique_ptr<CBaseMuxerInputPin>> CBaseMuxerFilter::CreateInput(const QString& name)
{
    return std::make_unique<CBaseMuxerInputPin>(name, *this);
}

Result<std::unique_ptr<CBaseMuxerRawOutputPin>> CBaseMuxerFilter::CreateRawOutput(const QString& name)
{
    return std::make_unique<CBaseMuxerRawOutputPin>(name, *this);
}

// Seeking

Result<REFERENCE_TIME> CBaseMuxerFilter::GetDuration()
{
    REFERENCE_TIME duration = 0;
    for (const CBaseMuxerInputPin* input : Inputs())
        duration = std::max(duration, input->Duration());
    return duration;
}

HRESULT CBaseMuxerFilter::SetPositions(SeekPosition current, SeekPosition stop)
{
    CAutoLock lock(StateLock());
    if (!IsStopped())
        return VFW_E_WRONG_STATE;
    HRESULT first = S_OK;
    for (CBaseMuxerInputPin* input : Inputs()) {
        const ComPtr<IPin> upstream = input->ConnectedTo();
        ComPtr<IMediaSeeking> seeking = ComQuery<IMediaSeeking>(upstream.Get());
        if (!seeking)
            seeking = ComQuery<IMediaSeeking>(PinOwnerFilter(upstream.Get()));
        if (!seeking)
            continue;
        // A failure does not end the loop: the remaining sources still get the seek, and those
        // that already moved stay where they are. Inputs with nothing to seek upstream were
        // skipped and do not count as failures.
        if (const HRESULT result = seeking->SetPositions(current, stop); Failed(result) && Succeeded(first))
            first = result;
    }
    return first;
}

// The multiplexer's thread

void CBaseMuxerFilter::ThreadProc()
{
    while (GetRequest() == kRun) {
        m_activePins.clear();
        for (CBaseMuxerInputPin* input : Inputs()) {
            if (input->IsConnected())
                m_activePins.push_back(input);
        }
        m_runPins = m_activePins;
        m_currentTime = 0;
        // Answered once the lists and the time are ready but before the run, so that the requester
        // does not wait for the whole file.
        Reply(S_OK);
        MuxRun();
        m_activePins.clear();
        m_runPins.clear();
    }
    Reply(S_OK);
}

CBaseMuxerRawOutputPin* CBaseMuxerFilter::RawOutputOf(CBaseMuxerInputPin& input) const
{
    return dynamic_cast<CBaseMuxerRawOutputPin*>(input.GetPairedPin());
}

void CBaseMuxerFilter::MuxRun()
{
    try {
        MuxInit();
        IBitStream* stream = m_output.AcquireBitStream();
        if (stream)
            MuxHeader(*stream);
        MuxHeader();
        for (CBaseMuxerInputPin* input : m_runPins) {
            if (CBaseMuxerRawOutputPin* raw = RawOutputOf(*input))
                raw->MuxHeader(input->CurrentMediaType());
        }
        MuxStages(stream);
        if (stream)
            MuxFooter(*stream);
        MuxFooter();
        for (CBaseMuxerInputPin* input : m_runPins) {
            if (CBaseMuxerRawOutputPin* raw = RawOutputOf(*input))
                raw->MuxFooter(input->CurrentMediaType());
        }
    } catch (const BitStreamFailure& failure) {
        // A failed write skips whatever stages are left, footers included. The ends of stream
        // below lie outside the `try`, so they are delivered even then.
        NotifyEvent(EC_ERRORABORT, failure.code, 0);
    }
    m_output.DeliverEndOfStream();
    for (CBaseMuxerInputPin* input : m_runPins) {
        if (CBaseMuxerRawOutputPin* raw = RawOutputOf(*input))
            raw->DeliverEndOfStream();
    }
}

void CBaseMuxerFilter::MuxStages(IBitStream* stream)
{
    const auto mux = [&](const MuxerQueuedPacket& packet) {
        if (packet.IsTimeValid())
            m_currentTime = packet.start;
        // The end-of-stream packet still goes on to the stages below; only the waiting for this
        // input ends here.
        if (packet.IsEndOfStream())
            std::erase(m_activePins, packet.pin);
        if (stream)
            MuxPacket(*stream, packet);
        MuxPacket(packet);
        if (CBaseMuxerRawOutputPin* raw = RawOutputOf(*packet.pin))
            raw->MuxPacket(packet.pin->CurrentMediaType(), packet);
    };
    while (!CheckRequest() && !m_activePins.empty()) {
        // Nothing is taken while paused. Waiting on the request event instead of sleeping lets a
        // stop or another request through at once.
        if (State() == FilterState::Paused) {
            RequestEvent().Wait(std::chrono::milliseconds(10));
            continue;
        }
        const auto packet = TakeNextPacket();
        if (!packet) {
            RequestEvent().Wait(std::chrono::milliseconds(1));
            continue;
        }
        mux(*packet);
    }
    // A stop ends the file with what the inputs still hold, earliest first: a live source stops without an end of
    // stream, and the packets that waited for the other streams are its last seconds.
    for (;;) {
        CBaseMuxerInputPin* best = nullptr;
        REFERENCE_TIME earliest = kMaxTime;
        for (CBaseMuxerInputPin* pin : m_activePins) {
            pin->LookAtOldest([&](const MuxerQueuedPacket* packet) {
                // The first packet found is taken whatever its time, and a timed one replaces it
                // if earlier. With heads of no time, 500 and 300, `best` moves from the first
                // input to the second and then the third. Untimed packets and ends of stream thus
                // go last, and an empty queue holds nobody up, unlike in `TakeNextPacket`.
                if (packet && (!best || (packet->IsTimeValid() && packet->start < earliest))) {
                    best = pin;
                    earliest = packet->IsTimeValid() ? packet->start : earliest;
                }
                return false;
            });
        }
        if (!best)
            break;
        const auto packet = best->TakeQueuedPacket();
        if (!packet)
            break;
        mux(*packet);
    }
}

std::unique_ptr<MuxerQueuedPacket> CBaseMuxerFilter::TakeNextPacket()
{
    // Counts the inputs not yet seen to hold a packet. With heads at 400, 100 and an empty queue
    // it ends at 1 and nothing is taken, since the third input may still deliver 50. Once that one
    // holds 250, it ends at 0 and the packet at 100 goes. On equal times the earlier input wins.
    size_t waiting = m_activePins.size();
    CBaseMuxerInputPin* best = nullptr;
    REFERENCE_TIME earliest = kMaxTime;
    for (CBaseMuxerInputPin* pin : m_activePins) {
        const bool atOnce = pin->LookAtOldest([&](const MuxerQueuedPacket* packet) {
            if (!packet)
                return false;
            // These have no time that can be compared, so they go ahead of everything. An end of
            // stream must not wait either: its input leaves the active list only when the packet
            // is taken.
            if (packet->IsUnreliable() || !packet->IsTimeValid() || packet->IsEndOfStream())
                return true;
            if (packet->start < earliest) {
                earliest = packet->start;
                best = pin;
            }
            --waiting;
            return false;
        });
        if (atOnce) {
            best = pin;
            waiting = 0;
            break;
        }
    }
    if (best && waiting == 0)
        return best->TakeQueuedPacket();
    // Some input is empty while others may be full. If one upstream thread feeds them all, it
    // could be stuck on a full queue and never reach the empty one, so full queues are opened for
    // more.
    for (CBaseMuxerInputPin* pin : m_activePins)
        pin->AcceptMore();
    return nullptr;
}
