/*
 * Exercises the FLV writer by recording into scratch files, then parsing the bytes back with small
 * readers of its own, and checks that the AMF0 classes used for the metadata survive a round trip.
 * The recording tests follow one path: construct the writer, perhaps give sequence headers,
 * commit, write tags, then close or destroy the writer before the file is read. TagsOf splits the
 * file into tags, and MetaDataOf decodes the first of them, the script tag. Tag times are given in
 * units of 100 ns and read back in milliseconds.
 */
#include "capture/Amf0.h"
#include "capture/FlvFileWriter.h"
#include "capture/RecordTexts.h"
#include "platform/base/CodePage.h"
#include "platform/graph/MediaGuids.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace Flash;

// One parsed tag. Its data is a span over the buffer handed to TagsOf, so that buffer has to
// outlive the tag.
struct Tag {
    uint8_t type = 0;
    // Counts the data alone, without the 11 bytes of the tag's header.
    uint32_t size = 0;
    uint32_t time = 0;
    ByteSpan data;
};

// Walks the file from its 9-byte header on, taking the 4-byte size of the previous tag before each
// tag. A tag cut short by the end of the file is left out, so a truncated file shows up as a lower
// count.
std::vector<Tag> TagsOf(ByteSpan file)
{
    ByteReader in(file);
    in.Skip(9);
    std::vector<Tag> tags;
    // The size after the last tag leaves just 4 bytes, too few for another size and an 11-byte
    // header, which ends the loop.
    while (in.Remaining() > 4 + 11) {
        in.Skip(4);
        Tag tag;
        tag.type = in.U8();
        tag.size = in.U24BE();
        tag.time = in.U24BE();
        // The fourth time byte holds the top 8 bits although it follows the lower 24: 2^24 + 5 is
        // stored as 00 00 05 and then 01.
        tag.time |= uint32_t(in.U8()) << 24;
        in.Skip(3);
        tag.data = in.Take(tag.size);
        if (in.Overrun())
            break;
        tags.push_back(tag);
    }
    return tags;
}

// The script tag holds a string, the event's name, followed by the array of values, so the two
// have to be read in this order. The expectations here do not stop the test: after a failed read
// the caller still gets the array as it stands.
AS_ECMA_Array MetaDataOf(const Tag& script)
{
    ByteReader in(script.data);
    AS_String name;
    EXPECT_TRUE(name.Read(in));
    EXPECT_EQ(name.ToString(), "onMetaData");
    AS_ECMA_Array array;
    EXPECT_TRUE(array.Read(in));
    return array;
}

/// Parameter sets as the encoder gives them, with an SPS of `spsBytes`.
Bytes ParameterSets(size_t spsBytes)
{
    Bytes sets;
    ByteWriter out(sets);
    // Each set is preceded by its 16-bit length. With an SPS of 160 bytes the result is 2 + 160 +
    // 2 + 4 = 168 bytes.
    out.U16BE(uint16_t(spsBytes));
    out.U8(0x67);
    out.U8(66);
    out.U8(0);
    out.U8(30);
    // Four bytes of the SPS are already written, so spsBytes must be at least 4 for the length in
    // front to be true.
    for (size_t i = 4; i < spsBytes; ++i)
        out.U8(uint8_t(i));
    out.U16BE(4);
    out.Put(std::vector<uint8_t>{0x68, 0xCE, 0x38, 0x80});
    return sets;
}

TEST(FlvFile, RewritesTheMetadataWithTheFinalValues)
{
    const QString path = ScratchPath("values.flv");
    {
        // The file is read only after this scope, once the writer has been closed and destroyed.
        CFlvFileWriter writer(path, 320, 240, 44100, 2, 25);
        EXPECT_EQ(writer.WriteSequenceHeader(MEDIATYPE_Video, ParameterSets(160)), S_OK);
        EXPECT_EQ(writer.WriteSequenceHeader(MEDIATYPE_Audio, std::vector<uint8_t>{0x12, 0x10}), S_OK);
        ASSERT_TRUE(writer.Commit());
        const std::vector<uint8_t> payload(1000, 7);
        // A frame stamped before the first one is kept, at its own time.
        EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, payload, 400'000, 0, true), S_OK);
        EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, payload, 0, 800'000, false), S_OK);
        EXPECT_EQ(writer.WriteTag(MEDIATYPE_Audio, payload, 232'199, 0, false), S_OK);
        // Beyond 2^24 ms the time's top byte goes into the extension.
        EXPECT_EQ(writer.WriteTag(MEDIATYPE_Audio, payload, (int64_t(1) << 24) * 10'000 + 50'000, 0, false), S_OK);
        // Written last and earlier than the latest: the file lasts as long as its latest tag all the same.
        EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, payload, 800'000, 0, false), S_OK);
        EXPECT_TRUE(writer.Close());
    }
    const Bytes file = FileContents(path);
    ASSERT_GE(file.size(), 9u);
    EXPECT_EQ(file[4], 0x05);
    const std::vector<Tag> tags = TagsOf(file);
    // The metadata, two sequence headers and five frames. The indexing below relies on this count,
    // hence an assertion that ends the test.
    ASSERT_EQ(tags.size(), 8u);

    // The sequence header keeps an AVC record of any length.
    EXPECT_EQ(tags[1].type, 9);
    // Five bytes of video tag header, six of the AVC record up to its SPS count, the SPS with its
    // length, the PPS count, and the PPS with its length: 180 in all.
    EXPECT_EQ(tags[1].size, 5 + 6 + 2 + 160 + 1 + 2 + 4u);
    EXPECT_EQ(tags[1].data[0], 0x17);
    EXPECT_EQ(tags[2].data[0], 0xAF);
    EXPECT_EQ(tags[3].time, 40u);
    EXPECT_EQ(tags[4].time, 0u);
    // The composition time is the presentation's lead on the decoding.
    EXPECT_EQ(tags[4].data[0], 0x27);
    // The composition time is 24 bits, big-endian, behind the frame type and packet type bytes:
    // 800'000 units of 100 ns are 80 ms.
    EXPECT_EQ((tags[4].data[2] << 16) | (tags[4].data[3] << 8) | tags[4].data[4], 80);
    // 232'199 units are 23.2199 ms, of which the tag keeps whole milliseconds.
    EXPECT_EQ(tags[5].time, 23u);
    EXPECT_EQ(tags[6].time, (1u << 24) + 5);
    EXPECT_EQ(tags[7].time, 80u);

    const AS_ECMA_Array meta = MetaDataOf(tags[0]);
    // The latest tag is at 16'777'221 ms, so 16'777.221 s, although the last one written is at 80
    // ms.
    EXPECT_DOUBLE_EQ(meta.Find("duration")->ToDouble(), double((1 << 24) + 5) / 1000);
    EXPECT_DOUBLE_EQ(meta.Find("lasttimestamp")->ToDouble(), double((1 << 24) + 5) / 1000);
    EXPECT_DOUBLE_EQ(meta.Find("filesize")->ToDouble(), double(file.size()));
    EXPECT_DOUBLE_EQ(meta.Find("videocodecid")->ToDouble(), 7);
    EXPECT_DOUBLE_EQ(meta.Find("audiosamplerate")->ToDouble(), 44100);
    EXPECT_TRUE(meta.Find("stereo")->ToBool());
    EXPECT_GT(meta.Find("videodatarate")->ToDouble(), 0);
}

// A refused frame must cost neither the file nor the frames before it: the writer reports the
// failure, keeps its text and can still be closed.
TEST(FlvFile, SaysSoWhenAFrameIsTooLargeForATagAndClosesWhatCameBefore)
{
    const QString path = ScratchPath("too large.flv");
    // A rate and channel count of 0 make a recording without sound.
    CFlvFileWriter writer(path, 320, 240, 0, 0, 25);
    ASSERT_TRUE(writer.Commit());
    const std::vector<uint8_t> payload(1000, 7);
    EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, payload, 0, 0, true), S_OK);
    // With the five bytes before the picture's, one byte more than a tag's 24-bit size counts.
    EXPECT_TRUE(::Failed(writer.WriteTag(MEDIATYPE_Video, std::vector<uint8_t>((1 << 24) - 5, 7), 400'000, 0, false)));
    EXPECT_EQ(writer.Failure(), Tr(kFrameTooLargeText).arg(path));
    EXPECT_TRUE(writer.Close());
    // The metadata and the first frame; nothing of the refused one may show up as a tag.
    EXPECT_EQ(TagsOf(FileContents(path)).size(), 2u);
}

// The creator's name sits in the metadata, which is rewritten at the close in front of tags
// already on disk. If the name then took a different number of bytes, the tags behind it would no
// longer be where a reader looks for them.
TEST(FlvFile, KeepsTheTagsWholeWhateverTheMakersName)
{
    struct Case {
        const char* name;
        QString creator;
        /// Of the name as the file keeps it.
        qsizetype keptCharacters;
    };
    const QString accented(40'000, QChar(0xE9));
    // A character beyond the first plane is a pair of UTF-16 units, and four bytes: it is never cut in half.
    QString wide = QString(65'533, 'a') + QString::fromUcs4(U"\U0001F3A4");
    // A string's length has 16 bits, so 65'535 bytes at most. At two bytes each, 32'767 accented
    // characters take 65'534. After 65'533 letters two bytes are left, too few for the four-byte
    // character, which goes as a whole.
    const Case cases[]{
        {"two bytes a character, past what a string's length counts", accented, 32'767},
        {"a four-byte character across the limit", wide, 65'533},
        {"within the limit", QString("Kara") + QChar(0xF6) + "ke", 7},
    };
    const CodePage page = AnsiCodePage();
    for (const Case& c : cases) {
        const QString path = ScratchPath("creator.flv");
        SetAnsiCodePage(CodePage::Utf8);
        {
            CFlvFileWriter writer(path, 320, 240, 44100, 2, 25, c.creator);
            EXPECT_EQ(writer.WriteSequenceHeader(MEDIATYPE_Audio, std::vector<uint8_t>{0x12, 0x10}), S_OK);
            ASSERT_TRUE(writer.Commit());
            EXPECT_EQ(writer.WriteTag(MEDIATYPE_Audio, Bytes(100, 3), 230'000, 0, false), S_OK);
            // The interface's language, and so its code page, may change before the close rewrites the metadata.
            SetAnsiCodePage(CodePage::Western);
            EXPECT_TRUE(writer.Close()) << c.name;
        }
        // Back to the page in which the name was first written, before it is read and compared.
        SetAnsiCodePage(CodePage::Utf8);
        const Bytes file = FileContents(path);
        const std::vector<Tag> tags = TagsOf(file);
        ASSERT_EQ(tags.size(), 3u) << c.name;
        const AS_ECMA_Array meta = MetaDataOf(tags[0]);
        EXPECT_EQ(meta.Find("metadatacreator")->ToString(), c.creator.first(c.keptCharacters)) << c.name;
        EXPECT_DOUBLE_EQ(meta.Find("duration")->ToDouble(), 0.023) << c.name;
        // A second opinion from a separate program, which has to be installed where the tests run.
        const ProcessResult check = RunProcess({"flvmeta", "--check", path});
        EXPECT_EQ(check.exitCode, 0) << c.name << check.output.constData() << check.errors.constData();
    }
    SetAnsiCodePage(page);
}

// A size of 0 by 0, or a rate and channel count of 0, means that the stream does not exist. The
// header flags and the metadata must agree on that.
TEST(FlvFile, NamesOnlyTheStreamsItHas)
{
    struct Case {
        int width, height, rate, channels;
        uint8_t flags;
        bool video, audio;
    };
    for (const Case& c : {Case{320, 240, 0, 0, 0x01, true, false}, Case{0, 0, 44100, 2, 0x04, false, true}}) {
        const QString path = ScratchPath("streams.flv");
        {
            CFlvFileWriter writer(path, c.width, c.height, c.rate, c.channels, 25);
            ASSERT_TRUE(writer.Commit());
            // A tag for a stream the file lacks is answered with S_FALSE, which is not a failure,
            // so a caller checking for errors carries on.
            EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, Bytes(10), 0, 0, true), c.video ? S_OK : S_FALSE);
            EXPECT_EQ(writer.WriteTag(MEDIATYPE_Audio, Bytes(10), 0, 0, false), c.audio ? S_OK : S_FALSE);
        }
        // Close was not called: destroying the committed writer has to leave a readable file.
        const Bytes file = FileContents(path);
        EXPECT_EQ(file[4], c.flags);
        const AS_ECMA_Array meta = MetaDataOf(TagsOf(file).at(0));
        EXPECT_EQ(meta.Find("hasVideo")->ToBool(), c.video);
        EXPECT_EQ(meta.Find("hasAudio")->ToBool(), c.audio);
        // Properties of a missing stream are absent rather than zero, so Find gives null for them.
        EXPECT_EQ(meta.Find("width") != nullptr, c.video);
        EXPECT_EQ(meta.Find("audiocodecid") != nullptr, c.audio);
    }
}

TEST(FlvFile, ClosesAnEmptyRecordingWithZeroRates)
{
    const QString path = ScratchPath("empty.flv");
    {
        CFlvFileWriter writer(path, 320, 240, 44100, 2, 25);
        writer.WriteSequenceHeader(MEDIATYPE_Audio, std::vector<uint8_t>{0x12, 0x10});
        ASSERT_TRUE(writer.Commit());
    }
    const Bytes file = FileContents(path);
    const std::vector<Tag> tags = TagsOf(file);
    ASSERT_EQ(tags.size(), 2u);
    const AS_ECMA_Array meta = MetaDataOf(tags[0]);
    EXPECT_EQ(meta.Find("duration")->ToDouble(), 0);
    // The duration is 0 here, so a plain division of bytes by time would give no number or
    // infinity, and fail this comparison.
    EXPECT_EQ(meta.Find("videodatarate")->ToDouble(), 0);
    // The last previous-tag size is that of the sequence header.
    ByteReader last(ByteSpan(file).last(4));
    // A previous-tag size counts the tag's 11 header bytes as well as its data.
    EXPECT_EQ(last.U32BE(), 11 + tags[1].size);
}

// Commit is what puts the file in place. A writer destroyed without it must leave an existing file
// untouched and create none where there was none.
TEST(FlvFile, AFileNeverPutInPlaceLeavesWhatWasThereAndNothingOfItsOwn)
{
    // As a start that its owner refused after the headers, for a reason of its own.
    const Bytes kept{'k', 'e', 'p', 't'};
    const QString there = ScratchFile("there.flv", kept);
    const QString fresh = ScratchPath("fresh.flv");
    for (const QString& path : {there, fresh}) {
        CFlvFileWriter writer(path, 320, 240, 44100, 2, 25);
        EXPECT_EQ(writer.WriteSequenceHeader(MEDIATYPE_Audio, std::vector<uint8_t>{0x12, 0x10}), S_OK);
    }
    EXPECT_EQ(FileContents(there), kept);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST(FlvFile, ReportsAFileThatCannotBeMade)
{
    // The constructor does not report the failure itself; it is kept in Failure, and later writes
    // answer E_FAIL.
    CFlvFileWriter writer("/nonexistent/folder/x.flv", 320, 240, 44100, 2, 25);
    ASSERT_TRUE(writer.Failure().has_value());
    EXPECT_TRUE(writer.Failure()->contains("/nonexistent/folder/x.flv"));
    EXPECT_EQ(writer.WriteTag(MEDIATYPE_Video, Bytes(10), 0, 0, true), E_FAIL);
}

TEST(Amf0, ReadsWhatItWrites)
{
    AS_Object object;
    object.Add("number", std::make_unique<AS_Double>(2.5));
    object.Add("text", std::make_unique<AS_String>("Melodra"));
    object.Add("long", std::make_unique<AS_LongString>("long text"));
    object.Add("flag", std::make_unique<AS_UInt8>(1));
    object.Add("reference", std::make_unique<AS_UInt16>(513));
    object.Add("date", std::make_unique<AS_Date>(1000.0, -60));
    object.Add("nothing", std::make_unique<AS_NullType>());
    auto list = std::make_unique<AS_Strict_Array>();
    list->Add("", std::make_unique<AS_Double>(1));
    list->Add("", std::make_unique<AS_Double>(2));
    object.Add("list", std::move(list));

    Bytes bytes;
    ByteWriter out(bytes);
    ASSERT_TRUE(object.Write(out));
    // Size has to foretell exactly what Write puts out, nested list included.
    EXPECT_EQ(bytes.size(), object.Size());

    AS_Object read;
    ByteReader in(bytes);
    ASSERT_TRUE(read.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.Find("number")->ToDouble(), 2.5);
    EXPECT_EQ(read.Find("text")->ToString(), "Melodra");
    EXPECT_EQ(read.Find("long")->ToString(), "long text");
    EXPECT_TRUE(read.Find("flag")->ToBool());
    EXPECT_EQ(read.Find("reference")->ToInt(), 513);
    EXPECT_EQ(read.Find("date")->ToDouble(), 1000.0);
    // A marker, a 32-bit count, and two numbers of a marker and 8 bytes each: 23. The empty names
    // given to Add take no room, as a strict array stores none.
    EXPECT_EQ(read.Find("list")->Value()->Size(), 1 + 4 + 9 + 9u);

    // A member whose marker has no class fails the object.
    Bytes damaged = bytes;
    // Behind the object's marker, the 2-byte name length and the six letters of "number" lies the
    // first member's own marker, at index 9.
    damaged[1 + 2 + 6] = 0x0D;
    ByteReader damagedIn(damaged);
    EXPECT_FALSE(AS_Object().Read(damagedIn));
}

TEST(Amf0, ReadsObjectsNestedAsDeepAsItAllowsAndRefusesDeeperOnesWithoutRunningOutOfStack)
{
    // Each an object whose one member, with an empty name, is the next; the innermost is empty.
    const auto nested = [](int levels) {
        // An empty name followed by 09 ends an object; followed by another marker it names a
        // member. Two levels give 03 00 00, 03 00 00 09, 00 00 09.
        Bytes bytes;
        for (int level = 1; level < levels; ++level)
            bytes.insert(bytes.end(), {0x03, 0x00, 0x00});
        bytes.insert(bytes.end(), {0x03, 0x00, 0x00, 0x09});
        for (int level = 1; level < levels; ++level)
            bytes.insert(bytes.end(), {0x00, 0x00, 0x09});
        return bytes;
    };
    for (const auto& [levels, readable] : {std::pair{AS_Container::kDeepestNesting, true},
                                           {AS_Container::kDeepestNesting + 1, false},
                                           {1'000'000, false}}) {
        const Bytes bytes = nested(levels);
        ByteReader in(bytes);
        AS_Object read;
        EXPECT_EQ(read.Read(in), readable) << levels;
        // A refused read stops before the end of the input, while an accepted one uses up every
        // closing marker.
        EXPECT_EQ(in.AtEnd(), readable) << levels;
    }
    // A refused read leaves nothing behind for the next.
    const Bytes shallow = nested(2);
    ByteReader in(shallow);
    EXPECT_TRUE(AS_Object().Read(in));
}

} // namespace
