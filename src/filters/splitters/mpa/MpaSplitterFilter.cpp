/*
 * Turns a file of MPEG audio or ADTS frames into packets for one audio pin, each with its place on
 * the sound's time line. CreateOutputs opens the file, and the loop reads from it until
 * DeleteOutputs drops it. DemuxSeek sets m_nextStart and the loop adds up frame durations from
 * there, so the times hold only while frames are read in order.
 */
#include "filters/splitters/mpa/MpaSplitterFilter.h"

namespace {

constexpr uint32_t kTrack = 0;

} // namespace

Result<REFERENCE_TIME> CMpaSplitterFilter::GetDuration()
{
    if (!HasOutputs())
        return Failure{VFW_E_NOT_CONNECTED};
    return Duration();
}

HRESULT CMpaSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CMpaSplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Init());
    AddOutputPin(kTrack, std::make_unique<CBaseSplitterOutputPin>(*this, "Audio", std::vector{m_file->MediaType()}));
    PublishDuration();

    const Id3Tags& tags = m_file->Tags();
    const QString title =
        tags.title.isEmpty() || tags.year.isEmpty() ? tags.title : tags.title + " (" + tags.year + ")";
    for (const auto& [name, text] : {std::pair("TITL", title), {"AUTH", tags.artist}, {"DESC", tags.comment}}) {
        if (!text.isEmpty())
            SetProperty(name, text);
    }
    return S_OK;
}

HRESULT CMpaSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_file.reset();
    return S_OK;
}

bool CMpaSplitterFilter::DemuxLoop()
{
    // An empty read does not end the loop, since it may have passed a stretch without a frame; a
    // read that leaves the position unchanged does.
    for (int64_t before = -1; !CheckRequest() && m_file->GetPos() != before;) {
        before = m_file->GetPos();
        const std::optional<CMpaSplitterFile::Frame> frame = m_file->ReadFrame();
        if (!frame)
            continue;
        PublishDuration();
        const REFERENCE_TIME start = std::exchange(m_nextStart, AddTimes(m_nextStart, frame->duration));
        // The frames that hold the encoder's padding still go to the decoder, which needs them for the sound before.
        const std::optional<REFERENCE_TIME> end = m_file->SoundEnd();
        // With the sound's end at 100, a frame from 90 to 116 stops at 100, and the next, from 116
        // on, gets 116 for both times, so that no stop precedes its start.
        const bool endsSound = end && m_nextStart > *end;
        if (Failed(DeliverPacket({.track = kTrack,
                                  .start = start,
                                  .stop = endsSound ? std::max(start, *end) : m_nextStart,
                                  .syncPoint = true,
                                  .endsSound = endsSound,
                                  .data = Buffers().Copy(frame->data)})))
            break;
    }
    return true;
}

void CMpaSplitterFilter::PublishDuration()
{
    SetDuration(m_file->IsRandomAccess() ? m_file->Duration() : 0);
}
