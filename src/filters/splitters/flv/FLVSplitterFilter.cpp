/*
 * Splits an FLV file into audio and video pins, numbered by tag kind. CreateOutputs checks the
 * header, lets the opening tags describe the streams and takes the duration from the last tags.
 * DemuxSeek only chooses `m_startPosition`, from which DemuxLoop walks from tag to tag. A tag's
 * position is that of the size field before its header, so the end of one tag is the position of
 * the next. Whether those fields lead back correctly, as noted in AddStreams, decides how a seek
 * searches.
 */
#include "filters/splitters/flv/FLVSplitterFilter.h"

#include "filters/splitters/flv/TagTypes.h"

#include <set>

using namespace flv;

namespace {

constexpr std::string_view kSignature = "FLV\x01";
constexpr size_t kFileHeaderSize = 9;
/// How many tags may pass before a stream has said what it is.
constexpr int kMostOpeningTags = 100;
/// How far back a search for tags begins.
constexpr int64_t kSearchSpan = 256 * 1024;

} // namespace

// Opening

HRESULT CFLVSplitterFilter::CreateOutputs(IAsyncReader& reader)
{
    m_file = std::make_unique<CBaseSplitterFile>(reader);
    RETURN_IF_FAILED(m_file->Attach(SourceNeed::KnownLength));

    ByteReader in(m_file->Peek(kFileHeaderSize));
    const bool isFlv = AsText(in.Take(kSignature.size())) == kSignature;
    in.Skip(1); // which streams there are, which writers often get wrong
    m_dataOffset = in.U32BE();
    if (!isFlv || in.Overrun())
        return E_FAIL;

    AddStreams();
    if (m_file->IsRandomAccess())
        SetDuration(FindDuration());
    return HasOutputs() ? S_OK : E_FAIL;
}

HRESULT CFLVSplitterFilter::DeleteOutputs()
{
    RETURN_IF_FAILED(CBaseSplitterFilter::DeleteOutputs());
    m_file.reset();
    // AddStreams only ever sets this flag, so without the reset the next file would inherit it.
    m_ignorePreviousTagSizes = false;
    return S_OK;
}

void CFLVSplitterFilter::AddStreams()
{
    std::set<TagKind> wanted{TagKind::Audio, TagKind::Video};
    std::optional<Tag> previous;
    for (int count = 0; count < kMostOpeningTags && !wanted.empty(); ++count) {
        const std::optional<Tag> tag = ReadTagHeader(previous ? previous->End() : m_dataOffset);
        if (!tag)
            return;
        // The size field should lead back to the tag just read. One mismatch marks the whole file,
        // and seeks then scan forward. Script tags take part too, which is why this comes before
        // they are skipped.
        m_ignorePreviousTagSizes |= previous && tag->PreviousPosition() != previous->position;
        previous = tag;
        if (!tag->IsMedia() || !wanted.contains(tag->kind))
            continue;

        m_file->Seek(tag->DataPosition());
        const Result<Bytes> data = m_file->ReadBytes(tag->dataSize);
        if (!data)
            return;
        const StreamVerdict verdict = DescribeStream(tag->kind, *data);
        if (verdict.isFinal)
            wanted.erase(tag->kind);
        if (verdict.type) {
            const QString name = tag->kind == TagKind::Audio ? "Audio" : "Video";
            AddOutputPin(uint32_t(tag->kind),
                         std::make_unique<CBaseSplitterOutputPin>(*this, name, std::vector{*verdict.type}));
        }
    }
}

REFERENCE_TIME CFLVSplitterFilter::FindDuration()
{
    REFERENCE_TIME duration = 0;
    // The duration is the latest start among the tags near the end, without the length of the last
    // one. It stays 0 if no tag is found, and DemuxSeek then starts at the first tag.
    for (auto tag = Resync(m_file->GetLength() - kSearchSpan); tag; tag = ReadTagHeader(tag->End())) {
        if (tag->IsMedia())
            duration = std::max(duration, tag->time);
    }
    return duration;
}

// Finding tags

std::optional<Tag> CFLVSplitterFilter::ReadTagHeader(int64_t position)
{
    m_file->Seek(position);
    ByteReader in(m_file->Peek(Tag::kHeaderSize));
    Tag tag{.position = position};
    tag.previousSize = in.U32BE();
    tag.kind = TagKind(in.U8());
    tag.dataSize = in.U24BE();
    const uint32_t lowBits = in.U24BE();
    // The low 24 bits come first and the high byte after them: 00 00 10, then 01, is 0x01000010,
    // or 16777232 milliseconds.
    tag.time = (uint32_t(in.U8()) << 24 | lowBits) * kUnitsPerMillisecond;
    in.Skip(3); // stream
    if (in.Overrun() || position < 0 || tag.End() > m_file->GetLength())
        return std::nullopt;
    return tag;
}

std::optional<Frame> CFLVSplitterFilter::ReadFrameHeader(const Tag& tag)
{
    m_file->Seek(tag.DataPosition());
    return FrameOf(tag, m_file->Peek(Frame::kLongestPrefix));
}

std::optional<Tag> CFLVSplitterFilter::Resync(int64_t position)
{
    // Begins one size field early, so that a header right at the requested place is found, but
    // never before the first tag. It then tries each byte, and the kind is tested first to spare
    // most of them a full read.
    for (position = std::max(position - Tag::kPreviousSizeBytes, m_dataOffset);; ++position) {
        m_file->Seek(position);
        const ByteSpan header = m_file->Peek(Tag::kHeaderSize);
        if (header.size() < Tag::kHeaderSize)
            return std::nullopt;
        if (const auto kind = TagKind(header[Tag::kPreviousSizeBytes]);
            kind != TagKind::Audio && kind != TagKind::Video)
            continue;
        if (const std::optional<Tag> tag = ReadTagHeader(position); tag && IsConfirmedByNext(*tag))
            return tag;
    }
}

bool CFLVSplitterFilter::IsConfirmedByNext(const Tag& tag)
{
    if (tag.End() + Tag::kPreviousSizeBytes == m_file->GetLength())
        return true;
    const std::optional<Tag> next = ReadTagHeader(tag.End());
    if (!next || (next->kind != TagKind::Audio && next->kind != TagKind::Video && next->kind != TagKind::Script))
        return false;
    // Where size fields are unreliable, closeness in time confirms instead: after a tag at 5000
    // ms, one at 5040 ms does, one at 4990 or 6001 ms does not.
    const bool followsSoon = next->time >= tag.time && next->time - tag.time <= kUnitsPerSecond;
    return next->PreviousPosition() == tag.position || (m_ignorePreviousTagSizes && followsSoon);
}

// Seeking

void CFLVSplitterFilter::DemuxSeek(REFERENCE_TIME time)
{
    m_startPosition = m_dataOffset;
    if (time <= 0 || Duration() <= 0)
        return;
    // Assumes that time is spread evenly over the bytes. A quarter of the duration in 1000000
    // bytes of tags gives 250000 bytes past the first tag.
    const int64_t estimate =
        m_dataOffset + MulDiv(m_file->GetLength() - m_dataOffset, std::min(time, Duration()), Duration());
    m_startPosition = m_ignorePreviousTagSizes ? SeekByScanning(estimate, time) : SeekByIndex(estimate, time);
}

bool CFLVSplitterFilter::CanStartAt(const Tag& tag, REFERENCE_TIME time)
{
    const std::optional<Frame> frame = ReadFrameHeader(tag);
    return frame && frame->isSyncPoint && frame->time <= time;
}

/// Goes on to the time, then back from tag to tag until each stream has had a place to start at.
int64_t CFLVSplitterFilter::SeekByIndex(int64_t estimate, REFERENCE_TIME time)
{
    std::optional<Tag> tag = Resync(estimate);
    if (!tag)
        return SeekByScanning(estimate, time);
    // Ends on the first tag past the time, or on the last of the file. If the estimate is already
    // past the time, the way back starts there.
    for (auto next = tag; next && tag->time <= time && !CheckRequest(); next = ReadTagHeader(tag->End()))
        tag = next;

    bool needsAudio = HasPin(TagKind::Audio);
    bool needsVideo = HasPin(TagKind::Video);
    // The tag that satisfies the last stream lies before the other's starting place, so reading
    // from it covers both. A link that leads nowhere ends the walk, and the file is read from its
    // first tag.
    for (; tag && tag->position > m_dataOffset && !CheckRequest(); tag = ReadTagHeader(tag->PreviousPosition())) {
        if (CanStartAt(*tag, time))
            (tag->kind == TagKind::Audio ? needsAudio : needsVideo) = false;
        if (!needsAudio && !needsVideo)
            return tag->position;
    }
    return m_dataOffset;
}

/// Reads forward to the time from ever further back, for files whose tags do not lead backwards.
int64_t CFLVSplitterFilter::SeekByScanning(int64_t estimate, REFERENCE_TIME time)
{
    const TagKind leading = HasPin(TagKind::Video) ? TagKind::Video : TagKind::Audio;
    // The distance doubles from 256 KiB to 512 KiB, 1 MiB and so on, until a pass meets a starting
    // place for each pin or has begun at the first tag. `best` ends as the last such place of the
    // leading stream.
    for (int64_t backOff = kSearchSpan; !CheckRequest(); backOff *= 2) {
        std::optional<int64_t> best;
        bool needsAudio = HasPin(TagKind::Audio);
        auto tag = Resync(estimate - backOff);
        for (; tag && tag->time <= time && !CheckRequest(); tag = ReadTagHeader(tag->End())) {
            if (!CanStartAt(*tag, time))
                continue;
            needsAudio &= tag->kind != TagKind::Audio;
            if (tag->kind == leading)
                best = tag->position;
        }
        if (best && !needsAudio)
            return *best;
        if (estimate - backOff <= m_dataOffset)
            break;
    }
    return m_dataOffset;
}

// Demultiplexing

bool CFLVSplitterFilter::DemuxLoop()
{
    // A seek that goes back for sound may pass pictures that cannot be decoded.
    bool awaitsKeyFrame = m_startPosition != m_dataOffset;
    for (auto tag = ReadTagHeader(m_startPosition); tag && !CheckRequest(); tag = ReadTagHeader(tag->End())) {
        const std::optional<Frame> frame = ReadFrameHeader(*tag);
        if (!frame || (awaitsKeyFrame && !frame->isSyncPoint))
            continue;
        // The first picture that gets this far is a sync point if one was awaited, so later ones
        // need no test. Sound passes in the meantime.
        awaitsKeyFrame &= tag->kind != TagKind::Video;

        m_file->Seek(frame->position);
        Result<Bytes> data = m_file->ReadBytes(frame->size, Buffers().Take(frame->size));
        if (!data)
            break;
        // A tag has a time but no duration, so the stop is just one unit after the start.
        Packet packet{uint32_t(tag->kind), frame->time, frame->time + 1, frame->isSyncPoint};
        packet.data = *std::move(data);
        if (Failed(DeliverPacket(std::move(packet))))
            break;
    }
    return true;
}
