#include "filters/splitters/mpa/MpaSplitterFile.h"

#include "filters/splitters/base/StartCode.h"

#include <cmath>
#include <deque>

using namespace mpeg;

HRESULT CMpaSplitterFile::Init()
{
    RETURN_IF_FAILED(Attach(SourceNeed::KnownLength));
    // That would be a program stream, or video.
    if (LeadingStartCode(Peek(kStartCodeSize)))
        return E_FAIL;
    RETURN_IF_FAILED(ReadTags());
    if (!FindFirstFrame())
        return E_FAIL;
    SkipEncoderNotes();
    EstimateDuration();
    return S_OK;
}

CMediaType CMpaSplitterFile::MediaType() const
{
    return std::visit([](const auto& header) { return header.MediaType(); }, m_first);
}

HRESULT CMpaSplitterFile::ReadTags()
{
    m_end = GetLength();
    if (const int64_t tagStart = m_end - int64_t(Id3Tags::kVersion1Size); tagStart > 0 && IsRandomAccess()) {
        Seek(tagStart);
        if (m_tags.ReadVersion1(Peek(Id3Tags::kVersion1Size)))
            m_end = tagStart;
    }

    Seek(0);
    HRESULT result = S_OK;
    while ((result = m_tags.ReadVersion2(*this)) == S_OK)
        SkipPadding();
    m_start = GetPos();
    return result;
}

void CMpaSplitterFile::SkipPadding()
{
    constexpr int kMostPadding = 1 << 20;
    for (int i = 0; i < kMostPadding && AsText(PeekSound(1)).starts_with('\0'); ++i)
        Skip(1);
}

bool CMpaSplitterFile::FindFirstFrame()
{
    // Without a tag, only a frame at the very start tells such a file from any other.
    const size_t reach = m_start > 0 ? 512 : AdtsHeader::kLeastSize;
    const Bytes window = ToBytes(PeekSound(reach));
    const auto positionOf = [&](ByteSpan frame) { return m_start + std::ssize(window) - std::ssize(frame); };

    const ByteSpan mpegFrame = SkipToAudioSync(window, Mpeg25::Allowed);
    const ByteSpan adtsFrame = SkipToAudioSync(window);
    return Adopt(ReadMpegAudioHeader(mpegFrame, Mpeg25::Allowed), positionOf(mpegFrame)) ||
           Adopt(ReadAdtsHeader(adtsFrame), positionOf(adtsFrame));
}

void CMpaSplitterFile::SkipEncoderNotes()
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    if (!header)
        return;
    const int64_t next = GetPos();
    Seek(m_start);
    m_notes = ReadEncoderNotes(PeekSound(header->frameSize), *header);
    if (m_notes)
        m_start = next;
    Seek(next);
}

REFERENCE_TIME CMpaSplitterFile::LeadingTime() const
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    const std::optional<uint32_t> samples = m_notes ? m_notes->LeadingSamples() : std::nullopt;
    return header && samples ? MulDiv(*samples, kUnitsPerSecond, header->sampleRate) : 0;
}

std::optional<REFERENCE_TIME> CMpaSplitterFile::SoundEnd() const
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    if (!header || !m_notes || !m_notes->delay || m_notes->frames == 0 || header->sampleRate <= 0)
        return std::nullopt;
    const int64_t samplesPerFrame = header->layer == 1                                                         ? 384
                                    : header->layer == 2 || header->version == MpegAudioHeader::Version::Mpeg1 ? 1152
                                                                                                               : 576;
    const int64_t samples = int64_t(m_notes->frames) * samplesPerFrame - *m_notes->delay - m_notes->padding;
    if (samples <= 0)
        return std::nullopt;
    return MulDiv(samples, kUnitsPerSecond, header->sampleRate);
}

template <class Header>
bool CMpaSplitterFile::Adopt(const std::optional<Header>& header, int64_t position)
{
    if (!header)
        return false;
    m_first = *header;
    Seek(position + int64_t(header->frameSize));
    if (!MatchFrame(PeekSound(AdtsHeader::kLeastSize)))
        return false;
    m_start = position;
    return true;
}

/// Reads frames until the estimate has settled, but never for long.
void CMpaSplitterFile::EstimateDuration()
{
    constexpr int kSettledFrames = 10;
    const REFERENCE_TIME deadline = SteadyTime() + kUnitsPerSecond;
    // The first frame often holds an encoder's notes, at a rate of its own, so this goes on from the second.
    for (int unchanged = 0; unchanged < kSettledFrames && SteadyTime() < deadline;) {
        const REFERENCE_TIME before = m_duration;
        if (!ReadFrame())
            break;
        unchanged = m_duration == before ? unchanged + 1 : 0;
    }
}

REFERENCE_TIME CMpaSplitterFile::SeekToTime(REFERENCE_TIME time)
{
    Seek(m_start);
    if (time <= 0 || !IsRandomAccess())
        return 0;
    const REFERENCE_TIME target = AddTimes(time, LeadingTime());
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    // At one bit rate a frame's place follows from its number, and nothing before it is read: a seek late in a long
    // song costs what one near its start does.
    if (const std::optional<double> frameBytes = ConstantFrameBytes(); frameBytes && header->duration > 0) {
        // The frame before the one wanted gives the overlap of its first samples; a Layer III frame's data may begin
        // in the frames before it, as far back as the bit reservoir reaches, and that frame's too.
        const int64_t early = 1 + int64_t(std::ceil(double(ReservoirBytes()) / *frameBytes));
        if (const std::optional<REFERENCE_TIME> reached =
                SeekToFrameAtRate(std::max<int64_t>(0, target / header->duration - early), *frameBytes))
            return *reached;
    }
    return SeekByCounting(target);
}

int64_t CMpaSplitterFile::ReservoirBytes() const
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    if (!header || header->layer != 3)
        return 0;
    return header->version == MpegAudioHeader::Version::Mpeg1 ? 511 : 255;
}

std::optional<double> CMpaSplitterFile::ConstantFrameBytes() const
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    if (!header || header->bitRate <= 0 || header->sampleRate <= 0 || m_rateVaries ||
        (m_notes && !m_notes->constantRate))
        return std::nullopt;
    return double(header->bitRate) / 8 * double(header->duration) / double(kUnitsPerSecond);
}

std::optional<REFERENCE_TIME> CMpaSplitterFile::SeekToFrameAtRate(int64_t frame, double frameBytes)
{
    const auto* header = std::get_if<MpegAudioHeader>(&m_first);
    Seek(m_start + int64_t(std::llround(double(frame) * frameBytes)));
    const std::optional<FrameInfo> found = FindNextFrame();
    const double number = double(GetPos() - m_start) / frameBytes;
    if (!found || std::abs(number - std::round(number)) > 0.25 || found->duration != header->duration) {
        Seek(m_start);
        return std::nullopt;
    }
    return int64_t(std::llround(number)) * header->duration;
}

REFERENCE_TIME CMpaSplitterFile::SeekByCounting(REFERENCE_TIME target)
{
    // Frames differ in size, by their padding or their rate, so only counting them from the start finds the one that a
    // time names; the places noted on the way spare a later seek most of that.
    constexpr int kFramesBetweenNotes = 64;
    m_frameTimes.try_emplace(0, m_start);
    auto known = std::prev(m_frameTimes.upper_bound(target));
    Seek(known->second);

    struct Passed {
        REFERENCE_TIME time;
        int64_t position;
        int64_t size;
    };
    constexpr size_t kRemembered = 64;
    std::deque<Passed> passed;
    for (REFERENCE_TIME at = known->first, count = 1;; ++count) {
        const std::optional<FrameInfo> frame = FindNextFrame();
        if (!frame || frame->size == 0 || GetPos() + int64_t(frame->size) > m_end)
            break;
        passed.push_back({at, GetPos(), int64_t(frame->size)});
        if (passed.size() > kRemembered)
            passed.pop_front();
        if (AddTimes(at, frame->duration) > target)
            break;
        at = AddTimes(at, frame->duration);
        Skip(int64_t(frame->size));
        if (count % kFramesBetweenNotes == 0)
            m_frameTimes.try_emplace(at, GetPos());
    }
    if (passed.empty()) {
        Seek(m_start);
        return 0;
    }

    // As with one bit rate: the frame before the one wanted, and those that its bit reservoir reaches into.
    const int64_t reservoir = ReservoirBytes();
    size_t chosen = passed.size() - 1;
    if (chosen > 0)
        --chosen;
    for (int64_t reached = 0; reached < reservoir && chosen > 0;)
        reached += passed[--chosen].size;
    Seek(passed[chosen].position);
    return passed[chosen].time;
}

ByteSpan CMpaSplitterFile::PeekSound(size_t count)
{
    return Peek(size_t(std::clamp<int64_t>(m_end - GetPos(), 0, int64_t(count))));
}

std::optional<CMpaSplitterFile::FrameInfo> CMpaSplitterFile::MatchFrame(ByteSpan bytes) const
{
    if (const auto* first = std::get_if<MpegAudioHeader>(&m_first)) {
        const auto header = ReadMpegAudioHeader(bytes, Mpeg25::Allowed);
        if (!header || header->version != first->version || header->layer != first->layer ||
            header->Channels() != first->Channels())
            return std::nullopt;
        return FrameInfo{header->frameSize, 0, header->bitRate / 8, header->duration};
    }
    const auto& first = std::get<AdtsHeader>(m_first);
    const auto header = ReadAdtsHeader(bytes);
    if (!header || header->isMpeg2 != first.isMpeg2 || header->channelConfiguration != first.channelConfiguration)
        return std::nullopt;
    return FrameInfo{header->frameSize, header->headerSize, header->BytesPerSecond(), header->Duration()};
}

std::optional<CMpaSplitterFile::FrameInfo> CMpaSplitterFile::FindNextFrame()
{
    constexpr int kSearchLimit = 8192;
    for (int tried = 0; tried < kSearchLimit; ++tried, Skip(1)) {
        const ByteSpan bytes = PeekSound(AdtsHeader::kLeastSize);
        if (bytes.empty())
            break;
        if (const std::optional<FrameInfo> frame = MatchFrame(bytes))
            return frame;
    }
    return std::nullopt;
}

std::optional<CMpaSplitterFile::Frame> CMpaSplitterFile::ReadFrame()
{
    const std::optional<FrameInfo> frame = FindNextFrame();
    if (!frame)
        return std::nullopt;
    UpdateDuration(*frame);
    const ByteSpan bytes = PeekSound(frame->size);
    Skip(std::ssize(bytes));
    if (bytes.size() < frame->size)
        return std::nullopt;
    return Frame{bytes.subspan(frame->skippedHeaderSize), frame->duration};
}

/// Counts the frame at the position into the average rate, unless it has been counted before.
void CMpaSplitterFile::UpdateDuration(const FrameInfo& frame)
{
    const int64_t position = GetPos();
    auto range = m_countedRanges.upper_bound(position);
    if (range == m_countedRanges.begin() || (--range)->second < position)
        range = m_countedRanges.emplace(position, position).first;
    if (position < range->second)
        return;
    range->second += int64_t(frame.size);

    const auto* first = std::get_if<MpegAudioHeader>(&m_first);
    m_rateVaries = m_rateVaries || (first && frame.bytesPerSecond != first->bitRate / 8);
    m_rateSum += frame.bytesPerSecond;
    m_duration = MulDiv(m_end - m_start, kUnitsPerSecond, m_rateSum / ++m_countedFrames);
}
