// Flash Video files that ffmpeg does not write.

#include "filters/splitters/flv/FLVSplitterFilter.h"
#include "filters/splitters/flv/TagTypes.h"
#include "platform/base/ByteWriter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace flv;

namespace {

// fromHex skips characters that aren't hex digits, so spaces in the strings only group the bytes.
StreamVerdict Describe(TagKind kind, const char* hex)
{
    return DescribeStream(kind, AsBytes(QByteArray::fromHex(hex)));
}

// Collects tags behind a file header in memory. The bytes are public so that a test can spoil the
// header.
class FlvFile {
public:
    explicit FlvFile(bool hasTrueSizes = true) : m_hasTrueSizes(hasTrueSizes) {}

    // Writes the 11 bytes of tag header, the data and the tag's size. The time is split: its low
    // 24 bits come first, then the top 8, so 0x1000002 is written as 00 00 02 and 01. The
    // little-endian word that holds the top byte also supplies the three zero bytes of the stream
    // id.
    void Add(TagKind kind, uint32_t milliseconds, const char* hex, int padding = 0)
    {
        const QByteArray data = QByteArray::fromHex(hex) + QByteArray(padding, 9);
        ByteWriter out(bytes);
        out.U8(uint8_t(kind));
        out.U24BE(uint32_t(data.size()));
        out.U24BE(milliseconds);
        out.U32LE(milliseconds >> 24);
        out.Put(AsBytes(data));
        // The size covers the header as well. With false sizes it is 0, so nobody can step back
        // from tag to tag.
        out.U32BE(m_hasTrueSizes ? uint32_t(data.size()) + 11 : 0);
    }

    auto Play(REFERENCE_TIME from = 0) const
    {
        return DemuxRun(MakeCom<CFLVSourceFilter>(), ScratchFile("made.flv", bytes)).Play(from);
    }

    // The flags after the version are 0 and promise neither sound nor pictures, so the streams
    // have to be found from the tags. The last four bytes are the size of the tag before the
    // first, which is none.
    Bytes bytes{'F', 'L', 'V', 1, 0, 0, 0, 0, 9, 0, 0, 0, 0};

private:
    bool m_hasTrueSizes;
};

constexpr char kVp6Key[] = "14 00 0046 0f14 0f14";

} // namespace

TEST(Flv, TagsDescribeTheirStreams)
{
    // A final verdict without a type gives the stream up, as for an AAC configuration cut to one
    // byte. One that isn't final waits for a later tag, as for an AAC frame that comes before its
    // configuration.
    const struct {
        TagKind kind;
        const char* data;
        bool isFinal;
        GUID subtype;
    } cases[] = {
        {TagKind::Audio, "1e00", true, FourCCGuid(FourCC("ASWF"))},
        {TagKind::Audio, "6200", true, FourCCGuid(FourCC("NELL"))},
        {TagKind::Audio, "2f00000000", true, MEDIASUBTYPE_MP3},
        {TagKind::Audio, "af001210", true, MEDIASUBTYPE_AAC},
        {TagKind::Audio, "af0012", true, {}},
        {TagKind::Audio, "af011210", false, {}},
        {TagKind::Audio, "b200", true, {}},
        {TagKind::Video, "15 00 000010 0046 0f14 0f14", true, FourCCGuid(FourCC("FLV4"))},
        {TagKind::Video, "14 00 8046 0f14 0f14", false, {}},
        {TagKind::Video, "17 01 000000 65", false, {}},
        {TagKind::Video, "17 00 000000", true, {}},
        {TagKind::Video, "13 00", false, {}},
    };
    for (const auto& [kind, data, isFinal, subtype] : cases) {
        const StreamVerdict verdict = Describe(kind, data);
        EXPECT_EQ(verdict.isFinal, isFinal) << data;
        EXPECT_EQ(verdict.type.value_or(CMediaType()).subtype, subtype) << data;
    }
    EXPECT_EQ(PcmFormat::Of(Describe(TagKind::Audio, "0b00").type.value()), (PcmFormat{22050, 2, 16}));
    EXPECT_EQ(int(Describe(TagKind::Audio, "af001200").type.value().Format<WAVEFORMATEX>()->nChannels), 2);
    EXPECT_TRUE(Describe(TagKind::Video, kVp6Key).type.value().Format<VIDEOINFOHEADER>());

    // 0x15 and 0x0f blocks of 16 give 336 by 240. The halves of 0x42 cut 4 columns and 2 rows from
    // that, leaving 332 by 238. The display width, 0x14 blocks, gives the 320.
    const auto stretched = *Describe(TagKind::Video, "14 42 0046 0f15 0f14").type.value().Format<VIDEOINFOHEADER2>();
    EXPECT_EQ(stretched.rcSource, (RECT{0, 0, 332, 238}));
    EXPECT_EQ(int(stretched.dwPictAspectRatioX), 320);
}

TEST(Flv, OnlyFramesAreDeliveredAndWithoutTheirPrefixes)
{
    // The script tag, the AAC configuration, the "54" video tag and the empty sound tag must yield
    // no samples. The frame "A" stands before its configuration and must still be delivered.
    FlvFile file;
    file.Add(TagKind::Script, 0, "0200");
    file.Add(TagKind::Video, 0, kVp6Key);
    file.Add(TagKind::Audio, 0, "af01 41");
    file.Add(TagKind::Audio, 0, "af00 1210");
    file.Add(TagKind::Video, 5, "54 00 01");
    file.Add(TagKind::Audio, 5, "");
    // This time doesn't fit in 24 bits, so it comes out right only if the separate top byte is
    // read.
    file.Add(TagKind::Audio, 0x1000002, "af01 42");
    const auto streams = file.Play();
    EXPECT_EQ(ToByteArray(PayloadOf(streams.at(0))).toHex(), "00460f140f14");
    EXPECT_EQ(AsText(PayloadOf(streams.at(1))), "AB");
    EXPECT_EQ(streams[1].back().properties.start, 0x1000002 * kUnitsPerMillisecond);

    // Changes the version in the header, after which the file must be refused.
    file.bytes[3] = 2;
    EXPECT_ANY_THROW(file.Play());
}

TEST(Flv, SeeksFindDistantKeyFramesWhateverTheTagSizesSay)
{
    for (const bool hasTrueSizes : {true, false}) {
        FlvFile file(hasTrueSizes);
        // Key frames fall on frames 0, 50 and 100, at 0, 5000 and 10,000 ms. The padding puts some
        // 500,000 bytes between them, so a seek can't find one close by.
        for (uint32_t frame = 0; frame < 150; ++frame) {
            file.Add(TagKind::Video, frame * 100, frame % 50 ? "24 00 80" : kVp6Key, 10'000);
            file.Add(TagKind::Audio, frame * 100, "1e00");
        }
        // A target that is itself a key frame starts there; 4900 has to go all the way back to 0.
        for (const auto& [target, key] : {std::pair(4900, 0), {5000, 5000}, {9950, 5000}, {14900, 10000}}) {
            EXPECT_EQ(file.Play(target * kUnitsPerMillisecond).at(0).at(0).properties.start,
                      (key - target) * kUnitsPerMillisecond)
                << hasTrueSizes << ' ' << target;
        }
    }
}

TEST(Flv, TheDeliveryThreadsAreBackAtNormalPriorityOnceThePassIsOver)
{
    // A few tags never fill the queues, so the threads were lowered for all of the pass.
    FlvFile file;
    file.Add(TagKind::Video, 0, kVp6Key);
    file.Add(TagKind::Audio, 0, "1e00");
    file.Add(TagKind::Video, 40, "24 00 80");
    // Kept apart from the run so that its priority can be asked for after playing.
    const auto source = MakeCom<CFLVSourceFilter>();
    DemuxRun run(source, ScratchFile("short.flv", file.bytes));
    EXPECT_EQ(run.Play().at(0).size(), 2u);
    EXPECT_EQ(ComQuery<IBufferInfo>(source)->QueryPriority(), DeliveryPriority::Normal);
}
