/*
 * Turns the pages of one stream into packets with times, and reads the stream's comments.
 * `SplitPage` joins segments, lets the derived class parse the packets and then stamps those that
 * remain; `CollectHeaders` uses the same joining for the head of the file. An unfinished packet,
 * the expected page number and the next start time carry over from page to page, so pages must
 * come in file order, and a gap in their numbers clears this state.
 */
#include "filters/splitters/ogg/OggOutputPin.h"

#include "platform/base/ByteReader.h"
#include "util/Languages.h"

namespace {

constexpr uint8_t kFullSegment = 255;
constexpr size_t kLargestPacket = 64 << 20;
constexpr REFERENCE_TIME kLongestPacket = 60 * kUnitsPerSecond;
constexpr std::string_view kCommentHeader = "\x03vorbis";

} // namespace

COggSplitterOutputPin::COggSplitterOutputPin(CBaseSplitterFilter& filter, QString name, GranuleMark mark)
    : CBaseSplitterOutputPin(filter, std::move(name), {}), m_mark(mark)
{}

GUID COggSplitterOutputPin::MajorType()
{
    const std::vector<CMediaType> types = EnumMediaTypes();
    return types.empty() ? GUID_NULL : types.front().majortype;
}

void COggSplitterOutputPin::ResetPageState()
{
    m_unfinished.reset();
    m_nextSequence.reset();
    m_nextTime.reset();
    OnDiscontinuity();
}

std::vector<OggPacket> COggSplitterOutputPin::JoinSegments(const OggPage& page)
{
    // Also true for the first page after a reset, when no number is expected.
    if (m_nextSequence != page.sequence)
        ResetPageState();
    m_nextSequence = page.sequence + 1;
    if (!page.continuesPacket)
        m_unfinished.reset();

    std::vector<OggPacket> packets;
    ByteReader data(page.data);
    bool begins = !page.continuesPacket;
    size_t length = 0;
    for (const uint8_t& segment : page.lacing) {
        length += segment;
        const bool ends = segment != kFullSegment;
        // Full segments add up until a shorter one ends the packet or the page runs out: 255, 255,
        // 10 is taken as one piece of 520 bytes, while a closing 255 leaves its packet unfinished
        // for the next page.
        if (!ends && &segment != &page.lacing.back())
            continue;
        const ByteSpan piece = data.Take(std::exchange(length, 0));
        // On a continued page the first piece belongs to the earlier packet; if the start of that
        // one was not seen, `m_unfinished` is empty and the piece is dropped.
        if (std::exchange(begins, true))
            m_unfinished = OggPacket{{.track = page.serial}, page.position};
        if (m_unfinished && m_unfinished->data.size() < kLargestPacket)
            Append(m_unfinished->data, piece);
        if (m_unfinished && ends)
            packets.push_back(*std::exchange(m_unfinished, std::nullopt));
    }
    return packets;
}

std::vector<OggPacket> COggSplitterOutputPin::SplitPage(const OggPage& page)
{
    std::vector<OggPacket> packets;
    for (OggPacket& packet : JoinSegments(page)) {
        if (ParsePacket(packet) && packet.duration >= 0 && packet.duration <= kLongestPacket)
            packets.push_back(std::move(packet));
    }
    // Without a granule position or a running time the packets can't be timed. They have been
    // parsed all the same, which keeps the derived class's state current.
    if (!page.granule && !m_nextTime)
        return {};
    if (!packets.empty())
        Stamp(packets, page);
    return packets;
}

/// Times run on from packet to packet. The granule position corrects the last one, and after a discontinuity gives
/// them all, counting back.
void COggSplitterOutputPin::Stamp(std::vector<OggPacket>& packets, const OggPage& page)
{
    const OggPacket& last = packets.back();
    std::optional<REFERENCE_TIME> lastStart;
    // The last page's position is lowered to trim the end of the stream.
    if (page.granule && !(page.closesStream && m_mark == GranuleMark::End && m_nextTime))
        lastStart = SubtractTimes(GranuleToTime(*page.granule), m_mark == GranuleMark::End ? last.duration : 0);

    // With no running time the page must have a granule position, as `SplitPage` returned
    // otherwise, so `lastStart` is set here. With an end position of 1.0 s and durations of 0.2,
    // 0.3 and 0.1 s, the last packet starts at 0.9 s and the first at 0.4 s.
    if (!m_nextTime) {
        packets.front().discontinuity = true;
        m_nextTime = lastStart;
        for (const OggPacket& packet : std::span(packets).first(packets.size() - 1))
            m_nextTime = SubtractTimes(*m_nextTime, packet.duration);
    }
    for (OggPacket& packet : packets) {
        // Writers differ by one unit on where a position points, so such a difference corrects nothing.
        const bool corrects =
            &packet == &last && lastStart && std::abs(SubtractTimes(*lastStart, *m_nextTime)) != GranuleToTime(1);
        packet.start = corrects ? *lastStart : *m_nextTime;
        m_nextTime = AddTimes(packet.start, packet.duration);
        packet.stop = std::max(*m_nextTime, AddTimes(packet.start, 1));
    }
}

void COggSplitterOutputPin::CollectHeaders(const OggPage& page)
{
    for (const OggPacket& packet : JoinSegments(page)) {
        if (AsText(packet.data).starts_with(kCommentHeader))
            ParseComments(ByteSpan(packet.data).subspan(kCommentHeader.size()));
        // Asked anew for each packet, so data that follows the last header on the same page isn't
        // taken for a header.
        if (AwaitsHeaders())
            OnHeaderPacket(packet.data);
    }
}

void COggSplitterOutputPin::ParseComments(ByteSpan block)
{
    ByteReader in(block);
    in.Skip(in.U32LE()); // vendor
    for (uint32_t left = in.U32LE(); left > 0 && !in.Overrun(); --left) {
        const QString comment = QString::fromUtf8(QByteArrayView(in.Take(in.U32LE())));
        const qsizetype equals = comment.indexOf(u'=');
        if (equals < 0)
            continue;
        const auto& [key, value] =
            m_comments.emplace_back(comment.left(equals).trimmed().toUpper(), comment.mid(equals + 1).trimmed());
        if (key == "LANGUAGE")
            SetLanguage(value);
    }
}

void COggSplitterOutputPin::SetLanguage(const QString& value)
{
    constexpr qsizetype kCodeSize = 3;
    const QString nameOfCode = value.size() == kCodeSize ? LanguageNameOfIso6392(value) : QString();
    // Three letters that aren't a known code are treated as a name, like a longer value.
    const QString code = nameOfCode.isEmpty() ? Iso6392OfLanguageName(value) : value;
    SetName(nameOfCode.isEmpty() ? value : nameOfCode);
    if (code.isEmpty())
        SetProperty("NAME", value);
    else
        SetProperty("LANG", code);
}

QString COggSplitterOutputPin::FindComment(const QString& key) const
{
    QStringList values;
    for (const auto& [name, value] : m_comments) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values.join(u';');
}
