/*
 * Writes H.264 and AAC into an FLV file as a 9-byte header followed by tags, with the metadata as
 * the first tag. Each write puts down the size of the previous tag and then the new one, so one
 * size is still owed when recording ends. Close pays it, then goes back and writes the metadata
 * again with the final duration, size and rates. That works only while the metadata keeps its
 * length.
 */
#include "capture/FlvFileWriter.h"

#include "capture/RecordTexts.h"
#include "platform/graph/MediaGuids.h"

namespace {

// Type, data size, time and stream id take 1 + 3 + 4 + 3 bytes. The 4-byte size before a tag isn't
// part of it.
constexpr size_t kTagHeaderBytes = 11;
// Also the offset that the file header states, and the place Close seeks to for the metadata.
constexpr int64_t kHeaderBytes = 9;
constexpr uint8_t kHasVideo = 0x01;
constexpr uint8_t kHasAudio = 0x04;
// The high half is the frame type, 1 for a key frame and 2 for an inter frame; the low half is 7,
// for AVC.
constexpr uint8_t kAvcKeyFrame = 0x17;
constexpr uint8_t kAvcInterFrame = 0x27;
constexpr uint8_t kAvcSequenceHeader = 0;
constexpr uint8_t kAvcNalUnits = 1;
/// AAC, with the flags of 44 kHz and 16 bits that readers ignore for AAC; stereo or mono.
constexpr uint8_t kAacStereo = 0xAF;
// Differs from the stereo byte only in its lowest bit.
constexpr uint8_t kAacMono = 0xAE;
constexpr uint8_t kAacSequenceHeader = 0;
constexpr uint8_t kAacRaw = 1;
/// The sound's sample size that the metadata states, as the AAC flag byte does.
constexpr double kAudioSampleBits = 16;
/// What the close adds at the end: the size of the last tag.
constexpr int64_t kClosingBytes = 4;

using namespace Flash;

ValuePtr Number(double value)
{
    return std::make_unique<AS_Double>(value);
}

ValuePtr Boolean(bool value)
{
    return std::make_unique<AS_UInt8>(value ? 1 : 0);
}

// Bits divided by milliseconds are kbit/s: 250000 bytes over 2000 ms give 1000. With no duration
// yet, as in the first metadata, the answer is 0 and not a division by zero.
double Rate(int64_t bytes, int64_t milliseconds)
{
    return milliseconds > 0 ? double(bytes) * 8 / double(milliseconds) : 0;
}

} // namespace

// Turns an SPS and a PPS, each behind a 16-bit big-endian length, into the AVC configuration
// record. Bytes 1 to 3 of the SPS (profile, compatibility, level) are repeated in the record,
// hence the minimum of 4 bytes. Input that is cut short gives an empty record, which
// WriteSequenceHeader reports as E_FAIL.
Bytes AvcDecoderConfiguration(ByteSpan parameterSets)
{
    ByteReader in(parameterSets);
    const ByteSpan sps = in.Take(in.U16BE());
    const ByteSpan pps = in.Take(in.U16BE());
    if (in.Overrun() || sps.size() < 4 || pps.empty())
        return {};
    Bytes record;
    ByteWriter out(record);
    out.U8(1);
    out.U8(sps[1]);
    out.U8(sps[2]);
    out.U8(sps[3]);
    out.U8(0xFF); // lengths of 4 bytes
    out.U8(0xE1); // one SPS
    out.U16BE(uint16_t(sps.size()));
    out.Put(sps);
    out.U8(1);
    out.U16BE(uint16_t(pps.size()));
    out.Put(pps);
    return record;
}

CFlvFileWriter::CFlvFileWriter(const QString& path, int width, int height, int sampleRate, int channels,
                               double frameRate, QString creator)
    : m_width(width),
      m_height(height),
      m_frameRate(frameRate),
      m_channels(channels),
      m_sampleRate(sampleRate),
      m_creator(std::move(creator)),
      m_path(path),
      m_file(path)
{
    // A zero size means a recording without pictures, and zero channels or a zero sample rate one
    // without sound. This is settled before the header, whose flags depend on it.
    if (width != 0 && height != 0)
        m_videoCodecId = kAvcCodecId;
    if (channels != 0 && sampleRate != 0)
        m_audioCodecId = kAacCodecId;

    Bytes header;
    ByteWriter out(header);
    out.Put(AsBytes(std::string_view("FLV")));
    out.U8(1);
    out.U8((HasVideo() ? kHasVideo : 0) | (HasAudio() ? kHasAudio : 0));
    out.U32BE(uint32_t(kHeaderBytes));
    // The metadata written here holds zeros for duration and rates; it reserves the place that
    // Close fills in.
    if (m_file.Write(header))
        WriteMetaData();
}

CFlvFileWriter::~CFlvFileWriter()
{
    Close();
}

// Which entries appear depends on the streams present, not on their amounts, and the changing
// amounts are all numbers of one kind. So the first and the final version come out equally long.
Bytes CFlvFileWriter::MetaData() const
{
    AS_ECMA_Array array;
    array.Add("duration", Number(double(m_duration) / 1000));
    array.Add("filesize", Number(double(m_fileSize)));
    array.Add("metadatacreator", std::make_unique<AS_String>(m_creator));
    array.Add("hasCuePoints", Boolean(false));
    array.Add("canSeekToEnd", Boolean(false));
    array.Add("hasKeyframes", Boolean(false));
    array.Add("lasttimestamp", Number(double(m_lastTagTime) / 1000));
    array.Add("hasVideo", Boolean(HasVideo()));
    if (HasVideo()) {
        array.Add("width", Number(m_width));
        array.Add("height", Number(m_height));
        array.Add("framerate", Number(m_frameRate));
        array.Add("videocodecid", Number(kAvcCodecId));
        array.Add("videodatarate", Number(Rate(m_videoBytes, m_duration)));
    }
    array.Add("hasAudio", Boolean(HasAudio()));
    if (HasAudio()) {
        array.Add("audiocodecid", Number(kAacCodecId));
        array.Add("audiosamplerate", Number(m_sampleRate));
        array.Add("audiosamplesize", Number(kAudioSampleBits));
        array.Add("stereo", Boolean(m_channels >= 2));
        array.Add("audiodatarate", Number(Rate(m_audioBytes, m_duration)));
    }

    Bytes data;
    ByteWriter out(data);
    AS_String("onMetaData").Write(out);
    array.Write(out);
    return data;
}

bool CFlvFileWriter::WriteMetaData()
{
    const Bytes data = MetaData();
    // The close writes it again in place: one of another length would break the tags after it.
    if (m_metaDataBytes != 0 && data.size() != m_metaDataBytes)
        return false;
    m_metaDataBytes = data.size();
    // The metadata is the first tag in both passes, and the size before the first tag is 0. On the
    // second pass this overwrites the owed size, so Close must have written that already.
    m_previousTagSize = 0;
    return WriteTagBytes(TagType::Script, 0, {}, data);
}

// Writes the owed size and a whole tag in one go. With 5 head bytes and a payload of 1000, the
// data size is 1005, the size remembered for the next call 1016, and 1020 bytes reach the file.
// That size changes only after a successful write, so it keeps describing the last whole tag.
bool CFlvFileWriter::WriteTagBytes(TagType type, int64_t milliseconds, ByteSpan head, ByteSpan payload)
{
    const size_t dataSize = head.size() + payload.size();
    // A tag's size has 24 bits.
    if (dataSize >= (1u << 24)) {
        if (!m_refusal)
            m_refusal = Tr(kFrameTooLargeText).arg(m_path);
        return false;
    }
    const uint32_t time = uint32_t(std::max<int64_t>(milliseconds, 0));
    Bytes tag;
    tag.reserve(4 + kTagHeaderBytes + dataSize);
    ByteWriter out(tag);
    out.U32BE(m_previousTagSize);
    out.U8(uint8_t(type));
    out.U24BE(uint32_t(dataSize));
    // The low 24 bits of the time come first and the high 8 bits after them: 20000000 ms is
    // 0x1312D00, written as 0x312D00 and then 0x01.
    out.U24BE(time & 0xFFFFFF);
    out.U8(uint8_t(time >> 24));
    out.U24BE(0);
    out.Put(head);
    out.Put(payload);
    // Each tag comes with the room to close the file after it, so that a full disk still leaves a finished file.
    if (!m_closed && !m_file.Reserve(int64_t(tag.size()) + kClosingBytes))
        return false;
    if (!m_file.Write(tag))
        return false;
    if (!m_closed)
        m_file.MarkWhole();
    m_fileSize = m_file.Position();
    m_previousTagSize = uint32_t(kTagHeaderBytes + dataSize);
    return true;
}

// S_FALSE means that the file has no such stream and nothing was written, which is no failure. The
// header tags go out at time 0 and don't count towards the data rates.
HRESULT CFlvFileWriter::WriteSequenceHeader(const GUID& majorType, ByteSpan configuration)
{
    if (majorType == MEDIATYPE_Video) {
        if (!HasVideo())
            return S_FALSE;
        const Bytes record = AvcDecoderConfiguration(configuration);
        const uint8_t head[]{kAvcKeyFrame, kAvcSequenceHeader, 0, 0, 0};
        return !record.empty() && WriteTagBytes(TagType::Video, 0, head, record) ? S_OK : E_FAIL;
    }
    if (majorType == MEDIATYPE_Audio) {
        if (!HasAudio())
            return S_FALSE;
        const uint8_t head[]{kAacStereo, kAacSequenceHeader};
        return WriteTagBytes(TagType::Audio, 0, head, configuration) ? S_OK : E_FAIL;
    }
    return S_FALSE;
}

HRESULT CFlvFileWriter::WriteTag(const GUID& majorType, ByteSpan payload, REFERENCE_TIME time,
                                 REFERENCE_TIME compositionOffset, bool keyFrame)
{
    // Times go from 100 ns units to whole milliseconds, rounded down; a negative time becomes 0.
    const int64_t milliseconds = std::max<int64_t>(time / kUnitsPerMillisecond, 0);
    bool written = false;
    if (majorType == MEDIATYPE_Video) {
        if (!HasVideo())
            return S_FALSE;
        // How much later than its decoding the picture is shown, in 24 bits: an offset of 666667
        // units is 66 ms, written as 0, 0, 66. Negative offsets become 0.
        const uint32_t composition = uint32_t(std::max<int64_t>(compositionOffset / kUnitsPerMillisecond, 0));
        const uint8_t head[]{keyFrame ? kAvcKeyFrame : kAvcInterFrame, kAvcNalUnits, uint8_t(composition >> 16),
                             uint8_t(composition >> 8), uint8_t(composition)};
        written = WriteTagBytes(TagType::Video, milliseconds, head, payload);
        if (written)
            m_videoBytes += int64_t(payload.size());
    } else if (majorType == MEDIATYPE_Audio) {
        if (!HasAudio())
            return S_FALSE;
        const uint8_t head[]{m_channels == 2 ? kAacStereo : kAacMono, kAacRaw};
        written = WriteTagBytes(TagType::Audio, milliseconds, head, payload);
        if (written)
            m_audioBytes += int64_t(payload.size());
    } else {
        return S_FALSE;
    }
    if (!written)
        return E_FAIL;
    // Sound and picture tags may arrive slightly out of step, so the latest time seen counts, not
    // the last one written.
    m_lastTagTime = std::max(m_lastTagTime, milliseconds);
    m_duration = m_lastTagTime;
    return S_OK;
}

bool CFlvFileWriter::Commit()
{
    return m_file.Commit();
}

// Can be called again, as the destructor does: a later call writes nothing and only reports
// whether the file failed.
bool CFlvFileWriter::Close()
{
    if (m_closed)
        return !m_file.Failed();
    // Set before the writes below, because WriteTagBytes then neither reserves more room nor marks
    // the file whole.
    m_closed = true;
    // After a failed write the file ends at its last whole tag: it is finished there.
    m_file.BeginClosing();
    // The owed size goes at the end before the seek, since rewriting the metadata resets
    // m_previousTagSize. The file size is taken here as well, so that the metadata can state it.
    Bytes last;
    ByteWriter(last).U32BE(m_previousTagSize);
    if (m_file.Write(last))
        m_fileSize = m_file.Position();
    // In place, so even a disk without room for the last size takes it.
    if (m_file.Seek(kHeaderBytes))
        WriteMetaData();
    return m_file.Close();
}
