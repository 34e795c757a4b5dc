// The stream of one input, written alone as a file that other programs open.

#include "filters/containers/muxer/BaseMuxerRawOutputPin.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/base/CodePage.h"
#include "platform/graph/FormatBlocks.h"
#include "util/GraphHelpers.h"
#include "util/Languages.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The wave format tag takes the place of the FourCC in the first field of the GUID.
constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = FourCCGuid(3);
constexpr GUID MEDIASUBTYPE_EXTENSIBLE = FourCCGuid(0xFFFE);
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr size_t kVobSubPack = 2048;

// The format block must be MPEG2VIDEOINFO, since both the parameter sets and the size of the
// length prefixes are read from it.
bool IsH264(const CMediaType& type)
{
    return (type.subtype == FourCCGuid(FourCC("AVC1")) || type.subtype == FourCCGuid(FourCC("avc1"))) &&
           type.formattype == FORMAT_MPEG2Video;
}

bool IsAac(const CMediaType& type)
{
    return type.subtype == MEDIASUBTYPE_AAC && type.Format<WAVEFORMATEX>();
}

bool IsPcm(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Audio &&
           (type.subtype == MEDIASUBTYPE_PCM || type.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO ||
            type.subtype == MEDIASUBTYPE_EXTENSIBLE || type.subtype == MEDIASUBTYPE_IEEE_FLOAT);
}

bool IsSrt(const CMediaType& type)
{
    return type.subtype == MEDIASUBTYPE_UTF8 || type.majortype == MEDIATYPE_Text;
}

bool IsSubStation(const CMediaType& type)
{
    return type.subtype == MEDIASUBTYPE_SSA || type.subtype == MEDIASUBTYPE_ASS || type.subtype == MEDIASUBTYPE_ASS2;
}

/// The text after the subtitle information record.
std::string_view HeaderText(const CMediaType& type)
{
    // The offset counts from the start of the format block. One past its end gives an empty text,
    // as does a missing record.
    const SUBTITLEINFO* info = type.Format<SUBTITLEINFO>();
    if (!info || info->dwOffset > type.format.size())
        return {};
    return AsText(ByteSpan(type.format).subspan(info->dwOffset));
}

struct Clock {
    int hours, minutes, seconds, milliseconds;
};

// Negative times count as zero and fractions of a millisecond are cut off. 3723004 ms gives 1, 2,
// 3 and 4; hours are not wrapped at 24.
Clock ClockOf(REFERENCE_TIME time)
{
    const int64_t ms = std::max<int64_t>(time, 0) / kUnitsPerMillisecond;
    return {int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)};
}

std::string Trimmed(ByteSpan payload)
{
    return ToByteArray(payload).trimmed().toStdString();
}

/// The parameter sets of the format block, each after a start code. False when a length passes the block.
void WriteParameterSets(IBitStream& out, const CMediaType& type)
{
    const MPEG2VIDEOINFO* info = type.Format<MPEG2VIDEOINFO>();
    const ByteSpan after = type.BytesAfter<MPEG2VIDEOINFO>();
    // The declared length is cut to the bytes that really follow the structure. Each set has a
    // two-byte big-endian length in front, so fewer than three bytes cannot hold a set with
    // content.
    ByteReader in(after.first(std::min<size_t>(info->cbSequenceHeader, after.size())));
    while (in.Remaining() >= 3) {
        const ByteSpan set = in.Take(in.U16BE());
        // Checked before the start code goes out, so a set that is cut short leaves no trace in
        // the file.
        if (in.Overrun())
            break;
        out.WriteBytes(kStartCode);
        out.WriteBytes(set);
    }
}

/// Length-prefixed units as start codes and units; unchanged when the lengths do not chain to the end.
void WriteNalUnits(IBitStream& out, const CMediaType& type, ByteSpan payload)
{
    const uint32_t flags = type.Format<MPEG2VIDEOINFO>()->dwFlags;
    // dwFlags holds the size of the length prefix; a value other than 1, 2 or 4 is read as 4.
    const size_t lengthSize = flags == 1 || flags == 2 || flags == 4 ? flags : 4;
    // A dry run over the lengths comes first, because once a start code is written the payload can
    // no longer be passed on unchanged. With 4-byte prefixes, 00 00 00 01 65 88 84 reads as a unit
    // of one byte and then runs out of data, so it is written as it came.
    for (ByteReader in(payload); !in.AtEnd();) {
        in.Skip(in.UIntBE(lengthSize));
        if (in.Overrun()) {
            out.WriteBytes(payload);
            return;
        }
    }
    // The lengths are now known to end exactly at the payload's end. With 2-byte prefixes, 00 03
    // AA BB CC becomes 00 00 00 01 AA BB CC.
    for (ByteReader in(payload); !in.AtEnd();) {
        const uint64_t length = in.UIntBE(lengthSize);
        out.WriteBytes(kStartCode);
        out.WriteBytes(in.Take(length));
    }
}

// Maps a sample rate to the index that ADTS uses, taking the first entry whose lower bound it
// reaches, so that rates slightly off the standard ones still match. 44100 is below 46009 but not
// below 37566, which gives 4; rates under 9391 give 11.
uint8_t FrequencyIndex(uint32_t rate)
{
    constexpr uint32_t kLowest[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
    for (uint8_t i = 0; i < std::size(kLowest); ++i) {
        if (rate >= kLowest[i])
            return i;
    }
    return 11;
}

// Builds the seven-byte header that goes before each AAC frame and makes it decodable without a
// file header.
Bytes AdtsHeader(const CMediaType& type, size_t payloadLength)
{
    const WAVEFORMATEX& format = *type.Format<WAVEFORMATEX>();
    const ByteSpan extra =
        type.BytesAfter<WAVEFORMATEX>().first(std::min<size_t>(format.cbSize, type.BytesAfter<WAVEFORMATEX>().size()));
    int profile = 0;
    int frequency = FrequencyIndex(format.nSamplesPerSec);
    int channels = format.nChannels;
    // The codec's configuration bytes, when present, take precedence over the wave format: five
    // bits of object type, four of frequency index, four of channels. 0x12 0x10 gives object type
    // 2, so profile 1, with frequency index 4 and 2 channels.
    if (extra.size() >= 2) {
        profile = (extra[0] >> 3) - 1;
        frequency = (extra[0] & 7) << 1 | extra[1] >> 7;
        channels = extra[1] >> 3 & 15;
    }
    // The frame length includes the header itself and is spread over three bytes as 2, 8 and 3
    // bits. A payload of 100 bytes gives 107, stored as 0, 0x0D and the top three bits of 0x7F.
    const auto length = uint32_t(payloadLength + 7) & 0x1FFF;
    return {0xFF,
            0xF9,
            uint8_t(profile << 6 | frequency << 2 | (channels >> 2 & 1)),
            uint8_t((channels & 3) << 6 | length >> 11),
            uint8_t(length >> 3),
            uint8_t((length & 7) << 5 | 0x1F),
            0xFC};
}

// Numbers come from the sample's arrival index, which starts at 0, so a sample that was left out
// leaves a gap in the numbering. The empty line at the end closes the entry.
std::string SrtEntry(const MuxerQueuedPacket& packet, const std::string& text)
{
    const Clock a = ClockOf(packet.start);
    const Clock b = ClockOf(packet.stop);
    return QString::asprintf("%d\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\n", packet.index + 1, a.hours, a.minutes,
                             a.seconds, a.milliseconds, b.hours, b.minutes, b.seconds, b.milliseconds)
               .toStdString() +
           text + "\n\n";
}

/// Empty when the event has too few fields.
std::string DialogueLine(const CMediaType& type, const MuxerQueuedPacket& packet, const std::string& text)
{
    // ASS2 events carry a separate bottom margin, hence one field more than the others.
    const bool hasBottomMargin = type.subtype == MEDIASUBTYPE_ASS2;
    const int count = hasBottomMargin ? 10 : 9;
    QList<QByteArray> fields;
    QByteArray rest = QByteArray::fromStdString(text);
    // Splitting stops one field early, so the last one keeps its commas: they belong to the spoken
    // text.
    while (fields.size() + 1 < count) {
        const qsizetype comma = rest.indexOf(',');
        if (comma < 0)
            break;
        fields.push_back(rest.left(comma).trimmed());
        rest = rest.mid(comma + 1);
    }
    fields.push_back(rest.trimmed());
    if (fields.size() < count)
        return {};
    // The packet's first field is not written, and the times, which the packet carries outside its
    // text, are put in after the layer. Both ASS2 margins go out side by side.
    QByteArray vertical = fields[6];
    if (hasBottomMargin)
        vertical += ',' + fields[7];
    // SSA has a Marked field where ASS has the layer.
    const QByteArray layer = type.subtype == MEDIASUBTYPE_SSA ? QByteArray("Marked=0") : fields[1];
    const QByteArray& effect = fields[count - 2];
    const QByteArray& words = fields[count - 1];
    const Clock a = ClockOf(packet.start);
    const Clock b = ClockOf(packet.stop);
    // Script times have hundredths, so milliseconds are cut, not rounded: 999 becomes 99.
    return QString::asprintf("Dialogue: %s,%d:%02d:%02d.%02d,%d:%02d:%02d.%02d,%s,%s,%s,%s,%s,%s,%s\n",
                             layer.constData(), a.hours, a.minutes, a.seconds, a.milliseconds / 10, b.hours, b.minutes,
                             b.seconds, b.milliseconds / 10, fields[2].constData(), fields[3].constData(),
                             fields[4].constData(), fields[5].constData(), vertical.constData(), effect.constData(),
                             words.constData())
        .toStdString();
}

/// Program-stream packs of exactly 2048 bytes. A pack whose leftover is too small for a padding packet is filled
/// with stuffing bytes in its PES header instead.
void WriteVobSubPacks(IBitStream& out, ByteSpan payload, bool timed)
{
    // The first round runs even for an empty payload, so each call writes at least one pack. A
    // timed payload of 3000 bytes takes two: 2019 bytes in the first and 981 in the second.
    for (bool first = true; first || !payload.empty(); first = false) {
        const bool stamped = first && timed;
        // What 2048 leaves after 14 bytes of pack header, 9 of PES header and 1 of substream
        // number, less 5 more when a time stamp is present.
        const size_t room = stamped ? 2019 : 2024;
        const size_t chunk = std::min(room, payload.size());
        size_t padding = room - chunk;
        // A padding packet needs 6 bytes for its own start code and length, so a leftover of 1 to
        // 5 goes into the PES header. A stamped chunk of 2016 bytes leaves 3: the header length
        // becomes 8, the packet length 2028, and with the 20 bytes before it the pack is 2048.
        const size_t stuffing = padding > 0 && padding < 6 ? padding : 0;
        padding -= stuffing;
        Bytes pack{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0xF8, 0, 0, 1, 0xBD};
        ByteWriter w(pack);
        // Counts everything after this field: two flag bytes, the header length byte, the stamp if
        // present, the stuffing, the substream number and the chunk.
        w.U16BE(uint16_t(chunk + (stamped ? 9 : 4) + stuffing));
        const uint8_t headerLength = uint8_t((stamped ? 5 : 0) + stuffing);
        w.U8(0x81);
        w.U8(stamped ? 0x80 : 0x00);
        w.U8(headerLength);
        // The stamp is a constant encoding of time zero with its marker bits; the real time goes
        // into the index file.
        if (stamped)
            w.Put(Bytes{0x21, 0, 1, 0, 1});
        w.Put(Bytes(stuffing, 0xFF));
        w.U8(0x20);
        w.Put(payload.first(chunk));
        if (padding > 0) {
            w.Put(Bytes{0, 0, 1, 0xBE});
            w.U16BE(uint16_t(padding - 6));
            w.Put(Bytes(padding - 6, 0xFF));
        }
        payload = payload.subspan(chunk);
        out.WriteBytes(pack);
    }
}

} // namespace

// Writes what must come before the first packet, or prepares the state that MuxPacket fills and
// MuxFooter writes out. Types without a branch here, such as AAC, start directly with their
// packets.
void CBaseMuxerRawOutputPin::MuxHeader(const CMediaType& type)
{
    IBitStream* out = AcquireBitStream();
    if (!out)
        return;
    if (IsH264(type) && type.Format<MPEG2VIDEOINFO>()) {
        WriteParameterSets(*out, type);
    } else if (type.subtype == MEDIASUBTYPE_UTF8 && type.majortype != MEDIATYPE_Text) {
        out->WriteBytes(AsBytes(kUtf8Mark));
    } else if (IsSubStation(type)) {
        const std::string_view header = HeaderText(type);
        // A header that brings its own byte order mark must not get a second one.
        if (!header.starts_with(kUtf8Mark))
            out->WriteBytes(AsBytes(kUtf8Mark));
        out->WriteText(std::string(header) + "\n", true);
        // Dialogue lines follow straight after the header, so the section they belong to has to be
        // open by then.
        if (header.find("[Events]") == std::string_view::npos)
            out->WriteText("\n\n[Events]\n", true);
    } else if (type.subtype == MEDIASUBTYPE_SSF) {
        // Nothing reaches the file yet: the subtitles are collected in memory and dumped by
        // MuxFooter. A header that fails to parse does not stop the run.
        m_subtitles = std::make_unique<ssf::SubtitleFile>();
        const std::string_view header = HeaderText(type);
        ssf::MemoryInputStream in(AsBytes(header), false);
        try {
            m_subtitles->Parse(in);
        } catch (const ssf::Exception&) {
        }
    } else if (type.subtype == MEDIASUBTYPE_VOBSUB) {
        // Entries of an earlier run would point into a file that is gone.
        m_index.clear();
    } else if (IsPcm(type) && type.formattype == FORMAT_WaveFormatEx) {
        Bytes header;
        ByteWriter w(header);
        // Both sizes are zero for now and are filled in by MuxFooter. The explicit lengths keep
        // the zero bytes, at which a plain literal would end.
        w.Put(AsBytes(std::string_view("RIFF\0\0\0\0WAVEfmt ", 16)));
        w.U32LE(uint32_t(type.format.size()));
        w.Put(type.format);
        w.Put(AsBytes(std::string_view("data\0\0\0\0", 8)));
        out->WriteBytes(header);
    }
}

// Converts one sample to the file form of its type; a type without a branch is copied byte for
// byte. The end-of-stream marker carries nothing to write.
void CBaseMuxerRawOutputPin::MuxPacket(const CMediaType& type, const MuxerQueuedPacket& packet)
{
    IBitStream* out = AcquireBitStream();
    if (!out || packet.IsEndOfStream())
        return;
    const ByteSpan payload = packet.data;
    if (IsAac(type)) {
        out->WriteBytes(AdtsHeader(type, payload.size()));
        out->WriteBytes(payload);
    } else if (IsH264(type) && type.Format<MPEG2VIDEOINFO>()) {
        WriteNalUnits(*out, type, payload);
    } else if (IsSrt(type) || IsSubStation(type)) {
        const std::string text = Trimmed(payload);
        // A text without a time has no place in a script.
        if (text.empty() || !packet.IsTimeValid())
            return;
        out->WriteText(IsSrt(type) ? SrtEntry(packet, text) : DialogueLine(type, packet, text), true);
    } else if (type.subtype == MEDIASUBTYPE_SSF) {
        if (!m_subtitles)
            return;
        ssf::WCharInputStream in(DecodeText(payload, CodePage::Utf8));
        try {
            m_subtitles->Append(in, float(packet.start / 1e7), float(packet.stop / 1e7), true);
        } catch (const ssf::Exception&) {
            // A subtitle that cannot be read is left out.
        }
    } else if (type.subtype == MEDIASUBTYPE_VOBSUB) {
        // The position has to be taken before the packs are written, so that the entry points at
        // the sample's first pack. Untimed samples are written but get no entry.
        if (packet.IsTimeValid())
            m_index.push_back({packet.start, out->GetPosition()});
        WriteVobSubPacks(*out, payload, packet.IsTimeValid());
    } else if (type.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO && type.Format<WAVEFORMATEX>()) {
        // WAV wants little-endian samples, so the bytes of each sample are reversed: 12 34 becomes
        // 34 12. At least one byte per step keeps the loop moving when the format gives fewer than
        // 8 bits, and an incomplete sample at the end stays as it is.
        const size_t sampleSize = std::max(type.Format<WAVEFORMATEX>()->wBitsPerSample / 8, 1);
        Bytes swapped(payload.begin(), payload.end());
        for (size_t at = 0; at + sampleSize <= swapped.size(); at += sampleSize)
            std::reverse(swapped.begin() + ptrdiff_t(at), swapped.begin() + ptrdiff_t(at + sampleSize));
        out->WriteBytes(swapped);
    } else {
        out->WriteBytes(payload);
    }
}

// Completes what could not be known earlier: the WAV sizes, the collected SSF text or the VobSub
// index.
void CBaseMuxerRawOutputPin::MuxFooter(const CMediaType& type)
{
    IBitStream* out = AcquireBitStream();
    if (!out)
        return;
    if (IsPcm(type) && type.formattype == FORMAT_WaveFormatEx) {
        // Pending bits are not part of the position, so they go out before the end is measured.
        out->FlushBits();
        const int64_t end = out->GetPosition();
        const auto formatLength = int64_t(type.format.size());
        Bytes size;
        // The RIFF size, at offset 4, leaves out the first 8 bytes. With an 18-byte format and
        // 1000 bytes of samples the file ends at 1046, so 1038 goes here.
        ByteWriter(size).U32LE(uint32_t(end - 8));
        out->SeekTo(4);
        out->WriteBytes(size);
        size.clear();
        // The data size leaves out all 28 bytes of chunk headers and the format: 1046 gives 1000,
        // written at offset 42.
        ByteWriter(size).U32LE(uint32_t(std::max<int64_t>(end - 8 - formatLength - 20, 0)));
        out->SeekTo(formatLength + 24);
        out->WriteBytes(size);
        // Puts the position back at the end of the file after the two patches.
        out->SeekTo(end);
    } else if (type.subtype == MEDIASUBTYPE_SSF && m_subtitles) {
        ssf::WCharOutputStream text;
        try {
            m_subtitles->Dump(text);
        } catch (const ssf::Exception&) {
        }
        out->WriteText(text.GetString().toUtf8().toStdString(), true);
    } else if (type.subtype == MEDIASUBTYPE_VOBSUB) {
        WriteVobSubIndex(type);
    }
}

// The index is a second file beside the one that the connected filter writes, with the same base
// name. Without a file sink downstream, or without a file name, there is no place for it and it is
// skipped.
void CBaseMuxerRawOutputPin::WriteVobSubIndex(const CMediaType& type)
{
    const ComPtr<IPin> peer = ConnectedTo();
    const auto sink = ComQuery<IFileSinkFilter>(PinOwnerFilter(peer.Get()));
    if (!sink || sink->GetCurFile().isEmpty())
        return;
    const QFileInfo info(sink->GetCurFile());
    QFile file(info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".idx"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The index bypasses the bit stream, so its failures are thrown here in the same form.
        throw BitStreamFailure{E_FAIL};
    }
    QString text = QStringLiteral("# VobSub index file, v7 (do not modify this line!)\n");
    text += DecodeText(AsBytes(HeaderText(type)), CodePage::Utf8);
    QString language = QStringLiteral("--");
    QString track;
    if (const SUBTITLEINFO* subtitle = type.Format<SUBTITLEINFO>()) {
        // The language field is at most four characters and need not end in a zero. A code without
        // a two-letter equivalent leaves the language as two dashes.
        const QString code = QString::fromLatin1(reinterpret_cast<const char*>(subtitle->IsoLang),
                                                 qstrnlen(reinterpret_cast<const char*>(subtitle->IsoLang), 4));
        if (const QString two = Iso6391OfIso6392(code); !two.isEmpty())
            language = two;
        track =
            QString::fromUtf16(subtitle->TrackName, qsizetype(std::char_traits<char16_t>::length(subtitle->TrackName)));
    }
    text += QStringLiteral("\nlangidx: 0\n\nid: %1, index: 0\n").arg(language);
    if (!track.isEmpty())
        text += QStringLiteral("alt: %1\n").arg(track);
    for (const IndexEntry& entry : m_index) {
        const Clock clock = ClockOf(entry.start);
        // The file position is in hexadecimal: an entry for the second pack, at 2048, reads
        // 000000800.
        text += QString::asprintf("timestamp: %02d:%02d:%02d:%03d, filepos: %09llx\n", clock.hours, clock.minutes,
                                  clock.seconds, clock.milliseconds, static_cast<unsigned long long>(entry.position));
    }
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    if (file.write(text.toUtf8()) < 0 || !file.flush())
        throw BitStreamFailure{E_FAIL};
}
