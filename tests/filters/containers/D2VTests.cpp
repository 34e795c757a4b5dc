// D2V projects that the tests write over MPEG-2 video from ffmpeg, against what ffmpeg decodes of the video.

#include "filters/containers/d2v/D2VDecoder.h"
#include "filters/containers/d2v/D2VSource.h"
#include "support/Demux.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <map>
#include <random>

using namespace d2v;

namespace {

// One coded frame as ffprobe reports it. The position is the byte offset of the frame's packet in
// the file, which IndexOf turns into a sector, and the two field flags become the frame's number
// in the index.
struct ProbedFrame {
    char type = '?';
    int64_t position = 0;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
};

/// The frames in display order, as ffprobe sees them.
std::vector<ProbedFrame> ProbeFrames(const QString& path)
{
    ChildProcess probe({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames", "-show_entries",
                        "frame=pict_type,pkt_pos,top_field_first,repeat_pict", "-of", "compact=p=0", path});
    const ProcessResult result = probe.Finish();
    std::vector<ProbedFrame> frames;
    for (const QByteArray& line : result.output.split('\n')) {
        // Splitting at newlines leaves an empty piece after the last one, and other output may
        // come between the frames. Only lines with a picture type become frames, which also
        // guarantees that the at(0) below has a character to read.
        if (!line.contains("pict_type="))
            continue;
        // Each line is a row of key=value pairs parted by bars, such as pict_type=I|pkt_pos=4096.
        // Collecting them in a map makes the order in which ffprobe prints them irrelevant, and a
        // key that is absent reads as an empty value, so as 0 or false.
        std::map<QByteArray, QByteArray> values;
        for (const QByteArray& pair : line.split('|')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                values[pair.left(equals)] = pair.mid(equals + 1);
        }
        frames.push_back({values["pict_type"].at(0), values["pkt_pos"].toLongLong(), values["top_field_first"] == "1",
                          values["repeat_pict"].toInt() > 0});
    }
    return frames;
}

// The header values of a project that the tests vary. The tests set them with designated
// initializers, which must follow the order of declaration, so moving a member here breaks those
// calls.
struct ProjectOptions {
    bool programStream = false;
    int idct = 1;
    int fieldOperation = 0;
    QString luminance = "Luminance=128,0";
    QString pictureSize = "0,0,0,0,0,0";
    // In thousandths of a frame per second: 25000 is 25 fps and 29970 is 29.97.
    int frameRate = 25000;
};

// The number that stands for a frame in the index: bit 1 for the top field first, bit 0 for a
// repeated first field. 3:2 pulldown thus reads 3, 0, 1, 2.
uint8_t FlagOf(const ProbedFrame& frame)
{
    return uint8_t((frame.topFieldFirst ? 2 : 0) | (frame.repeatFirstField ? 1 : 0));
}

/// The index of a stream: a GOP at each I frame in display order, from the sector of its packet.
QByteArray IndexOf(const std::vector<ProbedFrame>& frames)
{
    QByteArray index;
    for (const ProbedFrame& frame : frames) {
        // The sector is the byte position divided by 2048, rounded down and written in
        // hexadecimal: a packet at byte 40960 lies in sector 20 and gives "7 0 14". The 0 is the
        // number of the file in the project's table, which has a single file here.
        if (frame.type == 'I')
            index += "\n7 0 " + QByteArray::number(qulonglong(frame.position / 2048), 16);
        index += " " + QByteArray::number(FlagOf(frame));
    }
    return index + " 9\n";
}

// Writes the header and appends the index as given. The index has to bring its own leading
// newline, which makes the blank line between the header and the first GOP.
QByteArray ProjectText(const QString& video, const ProjectOptions& options, const QByteArray& index)
{
    // The length in front of the name counts the bytes of the local encoding, not characters, so
    // it is taken after the conversion.
    const QByteArray name = video.toLocal8Bit();
    QByteArray text = "DVD2AVIProjectFile\n1\n" + QByteArray::number(name.size()) + " " + name + "\n\n";
    text += "Stream_Type=" + QByteArray(options.programStream ? "1" : "0") + ",0,0\n";
    text += "iDCT_Algorithm=" + QByteArray::number(options.idct) + "\n";
    text += "YUVRGB_Scale=1\n" + options.luminance.toLatin1() + "\n";
    text += "Picture_Size=" + options.pictureSize.toLatin1() + "\n";
    text += "Field_Operation=" + QByteArray::number(options.fieldOperation) + "\n";
    text += "Frame_Rate=" + QByteArray::number(options.frameRate) + "\n";
    text += "Location=0,0,0,0\n" + index;
    return text;
}

// Probes the video itself, so the index always fits the stream, whatever the options say. Tests
// that need an index at odds with the video call ProjectText with one written by hand.
QString WriteProject(const QString& name, const QString& video, const ProjectOptions& options = {})
{
    return ScratchFile(name, AsBytes(ProjectText(video, options, IndexOf(ProbeFrames(video)))));
}

// Parses only the text: names such as /a.m2v belong to no file that the tests create.
std::optional<Project> ReadText(const QByteArray& text)
{
    return ReadProject(AsBytes(text), "/");
}

// Goes the whole way from the project's text to an opened decoder. Null means that either the
// parser refused the text or the decoder refused the project with its files, and a test that
// expects null doesn't learn which. The video files themselves must exist, since the result of
// opening them is used unchecked.
std::unique_ptr<CD2VDecoder> OpenDecoder(const QString& project)
{
    const Bytes text = FileContents(project);
    std::optional<Project> read = ReadProject(text, "/");
    if (!read)
        return nullptr;
    // The files are opened in the order of the project's table, because GOPs refer to them by
    // number, and before the project is moved into the decoder below.
    std::vector<std::shared_ptr<ReadableFile>> files;
    for (const QString& name : read->files)
        files.push_back(*OpenFileForReading(name));
    auto decoder = std::make_unique<CD2VDecoder>();
    return decoder->Open(*std::move(read), std::move(files)) ? std::move(decoder) : nullptr;
}

/// The luma of a YUY2 picture.
Bytes LumaOf(ByteSpan yuy2)
{
    Bytes luma(yuy2.size() / 2);
    // YUY2 stores two pixels as Y U Y V, so the luma is at the even bytes, and a picture has half
    // as many luma bytes as bytes.
    for (size_t i = 0; i < luma.size(); ++i)
        luma[i] = yuy2[2 * i];
    return luma;
}

// Decodes the frames in output order into rows without padding. It stops at the first frame that
// fails and returns what it has, so callers compare the count with the size of the frame table to
// notice a failure.
std::vector<Bytes> DecodeAll(CD2VDecoder& decoder)
{
    std::vector<Bytes> frames;
    const size_t row = decoder.OutputRowBytes();
    Bytes picture(row * size_t(decoder.OutputHeight()));
    for (uint32_t n = 0; n < decoder.Index().frames.size(); ++n) {
        if (!decoder.GetFrame(n, picture.data(), ptrdiff_t(row)))
            break;
        frames.push_back(picture);
    }
    return frames;
}

/// ffmpeg's luma planes.
std::vector<Bytes> FfmpegLuma(const QString& path, int width, int height)
{
    // With -vsync 0 ffmpeg neither repeats nor drops frames to keep a constant rate. Element n is
    // then coded frame n in display order, which is what the entries of the frame table refer to.
    const QByteArray all = FfmpegOutput("-i " + Quoted(path) + " -vsync 0 -f rawvideo -pix_fmt yuv420p");
    std::vector<Bytes> frames;
    const qsizetype size = width * height;
    // A 4:2:0 frame takes one and a half times its luma, so 352x288 is 101376 bytes of luma in
    // steps of 152064. The chroma is skipped, and so is an incomplete frame at the end.
    for (qsizetype at = 0; at + size * 3 / 2 <= all.size(); at += size * 3 / 2)
        frames.push_back(ToBytes(AsBytes(all.mid(at, size))));
    return frames;
}

// The likeness of two planes in decibels. Planes of different sizes or without data give 0, which
// fails every threshold in these tests, and equal ones give 99 in place of a division by zero. The
// threshold of 45 allows a mean squared error of about 2: 10 * log10(65025 / 2) is 45.1.
double Psnr(ByteSpan ours, ByteSpan theirs)
{
    if (ours.size() != theirs.size() || ours.empty())
        return 0;
    double squares = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        squares += std::pow(double(ours[i]) - theirs[i], 2);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * double(ours.size()) / squares);
}

/// The rows of one parity of a plane.
Bytes RowsOf(ByteSpan plane, int width, int parity)
{
    // Parity 0 starts at row 0 and takes the top field, parity 1 starts at row 1 and takes the
    // bottom one. A plane of 288 rows gives 144 either way.
    Bytes rows;
    for (size_t at = size_t(parity * width); at + size_t(width) <= plane.size(); at += size_t(2 * width))
        rows.insert(rows.end(), plane.begin() + ptrdiff_t(at), plane.begin() + ptrdiff_t(at) + width);
    return rows;
}

// 60 frames without pulldown, of which 58 are left once the last two are trimmed. The damage tests
// also take this stream as the material they alter.
QString ProgressiveStream()
{
    return FfmpegFixture("d2v-progressive.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 60 -c:v "
                                                "mpeg2video -g 12 -bf 2 -q:v 3");
}

// Interlaced coding with field motion and field transforms and the alternate scan, inside a
// program stream. Its project must therefore set programStream, unlike those of the elementary
// streams.
QString InterlacedProgramStream()
{
    return FfmpegFixture("d2v-interlaced.vob",
                         "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 40 -vf setfield=tff -c:v mpeg2video "
                         "-flags +ilme+ildct -top 1 -alternate_scan 1 -g 15 -bf 2 -b:v 6M -f vob");
}

QString Chroma422Stream()
{
    return FfmpegFixture("d2v-422.m2v", "-f lavfi -i testsrc2=size=352x288:rate=25 -frames:v 30 -pix_fmt yuv422p "
                                        "-c:v mpeg2video -flags +ilme+ildct -g 12 -bf 2 -q:v 3");
}

/// Progressive frames whose picture coding extensions carry 3:2 pulldown: A with the top field first and repeated,
/// B, C with its bottom field repeated, D with the top field first.
QString PulldownStream()
{
    // The script patches the encoded bytes in place, which works because the flags are single
    // bits. It counts pictures in coded order; -bf 0 makes that the display order too, so the
    // pattern 3, 0, 1, 2 falls on consecutive frames. Extension 1 is the sequence extension and 8
    // the picture coding extension, where 0x80 is top_field_first and 0x02 is repeat_first_field.
    return Fixture("d2v-pulldown.m2v", R"(
ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=24 -frames:v 48 -c:v mpeg2video -g 12 -bf 0 -q:v 3 plain.m2v
python3 - plain.m2v "$OUT" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
flags = [3, 0, 1, 2]
picture = -1
i = 0
while True:
    i = data.find(b'\x00\x00\x01', i)
    if i < 0 or i + 9 > len(data):
        break
    code = data[i + 3]
    if code == 0x00:
        picture += 1
    elif code == 0xB5 and data[i + 4] >> 4 == 1:
        data[i + 5] &= ~0x08  # progressive_sequence off, so that a repeated field is a field
    elif code == 0xB5 and data[i + 4] >> 4 == 8:
        f = flags[picture % 4]
        data[i + 7] = (data[i + 7] & ~0x82) | (0x80 if f & 2 else 0) | (0x02 if f & 1 else 0)
    i += 3
open(sys.argv[2], 'wb').write(data)
PY
)");
}

// One stream of the parameterized tests. The make member is a function and not a path, so a stream
// is encoded when a test runs and not when the tests are registered. Width and height must be
// those that make encodes, since ffmpeg's raw output is cut into frames by them.
struct StreamCase {
    const char* name;
    QString (*make)();
    bool programStream;
    int width;
    int height;
};

class D2VAgainstFfmpeg : public testing::TestWithParam<StreamCase> {};

} // namespace

// Each case gives the flags of the coded frames and the expected pairs of top and bottom frame
// numbers. In the first, the fields run T0 B0 T0, B1 T1, B2 T2 B2, T3 B3, and taken two at a time
// they make (0,0), (0,1), (1,2), (2,2), (3,3).
TEST(D2VProjectTable, FieldOperationsBuildTheFramesOfThePart)
{
    struct Case {
        FieldOperation operation;
        std::vector<uint8_t> flags;
        std::vector<std::pair<uint32_t, uint32_t>> frames;
    };
    // Two frames at the end are trimmed in each.
    const Case cases[] = {
        // 3:2: A (TFF, RFF), B, C (RFF, bottom first), D (TFF), then two more
        {FieldOperation::None, {3, 0, 1, 2, 2, 2}, {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3}}},
        {FieldOperation::ForcedFilm, {3, 0, 1, 2, 2, 2}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Without pulldown forced film drops the third frame and then one in five.
        {FieldOperation::ForcedFilm,
         std::vector<uint8_t>(12, 2),
         {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, 9}}},
        // A shift of the field order takes each top field from the next frame.
        {FieldOperation::ShiftFieldOrder, {2, 2, 2, 2, 2}, {{1, 0}, {2, 1}}},
        {FieldOperation::ShiftFieldOrder, {0, 0, 0, 0, 0}, {{0, 1}, {1, 2}}},
    };
    // Forced film on twelve plain frames drops 2 and 7, and trimming takes 10 and 11. In the
    // shifted cases the field that comes second in time stays and the other is taken from the next
    // frame: with flag 2 that is the top field, with flag 0 the bottom one. Pairs that touch
    // frames 3 or 4 are trimmed, which leaves two of four.
    for (const Case& c : cases) {
        Project project;
        project.fieldOperation = c.operation;
        BuildFrameTable(project, c.flags);
        std::vector<std::pair<uint32_t, uint32_t>> frames;
        for (const FrameEntry& entry : project.frames)
            frames.emplace_back(entry.top, entry.bottom);
        EXPECT_EQ(frames, c.frames) << int(c.operation) << " " << c.flags.size();
    }
    // Entries 0 and 1 are (0,0) and (0,1), so both need coded frame 0. Entries 3 and 4 are (2,2)
    // and (3,3) and have no frame in common. Pairs such as (0,1) are why the table doesn't count
    // as one of single frames.
    Project pulldown;
    BuildFrameTable(pulldown, {3, 0, 1, 2, 2, 2});
    EXPECT_FALSE(pulldown.singleFrameEntries);
    EXPECT_TRUE(pulldown.frames[0].sharesNext && pulldown.frames[1].sharesPrevious);
    EXPECT_FALSE(pulldown.frames[3].sharesNext);
}

TEST(D2VProjectText, ValuesOutOfRangeRefuseTheProject)
{
    // Four frames, of which two remain after trimming. The same index with default options must be
    // accepted first, so that the refusals below come from what each text changes.
    const QByteArray index = "\n7 0 0 2 2 2 2 9\n";
    ASSERT_TRUE(ReadText(ProjectText("/a.m2v", {}, index)));
    // The space in the name shows that the name is taken by its stated length and not up to the
    // next blank. The gain of 256 is the largest accepted, as 257 is among the refused ones, and a
    // negative offset is allowed.
    const std::optional<Project> read = ReadText(ProjectText("/a b.m2v", {.luminance = "Luminance=256,-5"}, index));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->files.at(0), "/a b.m2v");
    EXPECT_EQ(read->luminance->gain, 256);
    // Under this key the values aren't held to the range: the project is read, only without a
    // luminance filter.
    EXPECT_FALSE(ReadText(ProjectText("/a.m2v", {.luminance = "Luminance_Filter=300,9"}, index))->luminance);

    // The last three break the header itself: a table of no files, a name said to be longer than
    // the text that follows, and a header without its Location line.
    const QByteArray refused[] = {
        ProjectText("/a.m2v", {}, "\n7 1 0 2 2 2 9\n"),                 // a file beyond the table
        ProjectText("/a.m2v", {}, "\n2 2 7 0 0 2 2 2 9\n"),             // frames before the first GOP
        ProjectText("/a.m2v", {}, "\n9\n"),                             // no frame at all
        ProjectText("/a.m2v", {}, "\n7 0 0 2 2 9\n"),                   // nothing left after trimming
        ProjectText("/a.m2v", {.frameRate = 0}, index),                 // a frame rate of 0
        ProjectText("/a.m2v", {.fieldOperation = 3}, index),            //
        ProjectText("/a.m2v", {.luminance = "Luminance=257,0"}, index), // a gain that wraps the filter's product
        ProjectText("/a.m2v", {}, "\n7 0 0 " + QByteArray("2 ").repeated(1100) + "9\n"), // beyond the cache
        "DVD2AVIProjectFile\n0\n",
        "DVD2AVIProjectFile\n1\n300 /a.m2v\n",
        ProjectText("/a.m2v", {}, index).replace("Location=0,0,0,0", ""),
    };
    // The text is cut for the message, since the one with 1100 frames would flood it.
    for (const QByteArray& text : refused)
        EXPECT_FALSE(ReadText(text)) << text.left(400).toStdString();
}

TEST_P(D2VAgainstFfmpeg, PicturesAreFfmpegsWithEachTransform)
{
    const StreamCase& c = GetParam();
    const QString video = c.make();
    const std::vector<ProbedFrame> probed = ProbeFrames(video);
    const std::vector<Bytes> theirs = FfmpegLuma(video, c.width, c.height);
    // Ties the two numberings together: only if ffprobe and ffmpeg see equally many frames can a
    // frame number from the index pick the reference picture.
    ASSERT_EQ(probed.size(), theirs.size());
    std::vector<Bytes> first;
    // Field operation 1 is forced film, which builds every output frame from a single coded frame.
    // The whole picture can then be compared with one picture of ffmpeg's, even for the pulldown
    // stream.
    for (int idct = 1; idct <= 4; ++idct) {
        const QString project = ScratchFile(
            QString("%1-%2.d2v").arg(c.name).arg(idct),
            AsBytes(ProjectText(video, {.programStream = c.programStream, .idct = idct, .fieldOperation = 1},
                                IndexOf(probed))));
        const std::unique_ptr<CD2VDecoder> decoder = OpenDecoder(project);
        ASSERT_TRUE(decoder);
        ASSERT_EQ(decoder->OutputWidth(), c.width);
        const std::vector<Bytes> ours = DecodeAll(*decoder);
        // Forced film keeps one frame for each coded frame of 3:2 pulldown, and drops one in five without it.
        ASSERT_EQ(ours.size(), decoder->Index().frames.size());
        for (size_t n = 0; n < ours.size(); ++n) {
            // Output frame n isn't coded frame n once frames are dropped: without pulldown, output
            // frame 2 is coded frame 3. The table gives the right reference.
            const uint32_t coded = decoder->Index().frames[n].top;
            EXPECT_GE(Psnr(LumaOf(ours[n]), theirs.at(coded)), 45) << "frame " << n << " iDCT " << idct;
        }
        // The pictures of the first transform become the reference for the other three. They are
        // held to a likeness and not to equality, because the transforms may round differently.
        if (idct == 1)
            first = ours;
        for (size_t n = 0; n < ours.size(); ++n)
            EXPECT_GE(Psnr(LumaOf(ours[n]), LumaOf(first[n])), 45) << "frame " << n << " iDCT " << idct;
    }
}

TEST_P(D2VAgainstFfmpeg, ARandomFrameIsTheOnePlayingThroughGives)
{
    const StreamCase& c = GetParam();
    const QString project = WriteProject(QString(c.name) + "-seek.d2v", c.make(), {.programStream = c.programStream});
    // One decoder plays from start to end and a second one only seeks, so the second can't profit
    // from pictures that playing through left in the first.
    const std::unique_ptr<CD2VDecoder> through = OpenDecoder(project);
    ASSERT_TRUE(through);
    const std::vector<Bytes> all = DecodeAll(*through);
    ASSERT_EQ(all.size(), through->Index().frames.size());
    const std::unique_ptr<CD2VDecoder> decoder = OpenDecoder(project);
    Bytes picture(all[0].size());
    const ptrdiff_t row = ptrdiff_t(decoder->OutputRowBytes());
    // Forwards and backwards, inside a GOP and across GOPs.
    for (const uint32_t n : {uint32_t(all.size() - 1), 13u, 12u, 11u, 0u, 25u, 26u, 5u, 4u, 30u, 31u}) {
        // Not every stream is long enough: the 4:2:2 one has 30 coded frames, so 30 and 31 are
        // passed over there.
        if (n >= all.size())
            continue;
        ASSERT_TRUE(decoder->GetFrame(n, picture.data(), row));
        EXPECT_TRUE(picture == all[n]) << n;
    }
}

// The empty prefix keeps the suite's name plain, and the last argument names each case after its
// stream. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, D2VAgainstFfmpeg,
                         testing::Values(StreamCase{"progressive", ProgressiveStream, false, 352, 288},
                                         StreamCase{"interlaced", InterlacedProgramStream, true, 720, 576},
                                         StreamCase{"pulldown", PulldownStream, false, 352, 288},
                                         StreamCase{"yuv422", Chroma422Stream, false, 352, 288}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(D2VPulldown, FieldPairsTakeTheirRowsFromTheFramesOfTheTable)
{
    const QString video = PulldownStream();
    const std::unique_ptr<CD2VDecoder> decoder = OpenDecoder(WriteProject("pairs.d2v", video));
    ASSERT_TRUE(decoder);
    // The 48 coded frames make twelve groups of five pairs, so 60. The last group is (44,44),
    // (44,45), (45,46), (46,46), (47,47), and the three pairs with frame 46 or 47 are trimmed,
    // which leaves 57.
    const std::vector<ProbedFrame> probed = ProbeFrames(video);
    // Five output frames for every four coded ones, less those that use the last two.
    EXPECT_EQ(decoder->Index().frames.size(), probed.size() / 4 * 5 - 3);
    const std::vector<Bytes> theirs = FfmpegLuma(video, 352, 288);
    const std::vector<Bytes> ours = DecodeAll(*decoder);
    ASSERT_EQ(ours.size(), decoder->Index().frames.size());
    for (size_t n = 0; n < ours.size(); ++n) {
        // A pair such as (0,1) is woven from two coded frames and equals neither of them, so each
        // parity is compared with the frame that its field comes from.
        const FrameEntry& entry = decoder->Index().frames[n];
        const Bytes luma = LumaOf(ours[n]);
        EXPECT_GE(Psnr(RowsOf(luma, 352, 0), RowsOf(theirs.at(entry.top), 352, 0)), 45) << n;
        EXPECT_GE(Psnr(RowsOf(luma, 352, 1), RowsOf(theirs.at(entry.bottom), 352, 1)), 45) << n;
    }
}

TEST(D2VSource, PlaysAtTheProjectsRateAndSeeksToTheFrame)
{
    const QString project = WriteProject("source.d2v", ProgressiveStream(), {.frameRate = 29970});
    DemuxRun run{MakeCom<CD2VSource>(), project};
    const std::vector<CapturedSample> through = run.Play().at(0);
    ASSERT_EQ(through.size(), 58u);
    // Times are in units of 100 ns: 10,000,000 * 1000 / 29970 is 333,667. The rate comes from the
    // project, as the video itself is coded at 25 fps.
    EXPECT_EQ(through[1].properties.start, 333'667);
    const std::vector<CapturedSample> sought = run.Play(20 * 333'667).at(0);
    ASSERT_FALSE(sought.empty());
    EXPECT_TRUE(sought[0].data == through[20].data);
    // Seeking to the start of frame 20 must leave exactly the frames from 20 on, so 38 of 58.
    EXPECT_EQ(sought.size(), through.size() - 20);
}

TEST(D2VDamage, StreamsWithoutHeadersOrPicturesFailInsteadOfHanging)
{
    // A run of one byte value holds no start code, so there is no sequence header from which to
    // learn the size of the picture.
    const QString noise = ScratchFile("noise.m2v", Bytes(100'000, 0x47));
    EXPECT_FALSE(OpenDecoder(ScratchFile("noise.d2v", AsBytes(ProjectText(noise, {}, "\n7 0 0 2 2 2 2 9\n")))));

    // A sequence header and no picture after it.
    Bytes header = FileContents(ProgressiveStream());
    constexpr uint8_t kPictureCode[] = {0, 0, 1, 0};
    // Cuts the stream right before its first picture start code, which keeps the sequence header
    // and its extensions.
    header.resize(size_t(std::search(header.begin(), header.end(), std::begin(kPictureCode), std::end(kPictureCode)) -
                         header.begin()));
    const QString lone = ScratchFile("lone.m2v", header);
    const std::unique_ptr<CD2VDecoder> decoder =
        OpenDecoder(ScratchFile("lone.d2v", AsBytes(ProjectText(lone, {}, "\n7 0 0 2 2 2 2 9\n"))));
    // Opening needs only the headers and succeeds. It is the request for a frame that has to fail
    // once the data runs out.
    ASSERT_TRUE(decoder);
    Bytes picture(decoder->OutputRowBytes() * size_t(decoder->OutputHeight()));
    EXPECT_FALSE(decoder->GetFrame(0, picture.data(), ptrdiff_t(decoder->OutputRowBytes())));

    // A transform outside the four, and crops that leave nothing.
    EXPECT_FALSE(OpenDecoder(WriteProject("idct.d2v", ProgressiveStream(), {.idct = 5})));
    // The crops are top, bottom, left and right: 200 columns from either side are more than the
    // 352 there are.
    EXPECT_FALSE(OpenDecoder(WriteProject("crop.d2v", ProgressiveStream(), {.pictureSize = "0,0,200,200,0,0"})));
    // The sum of 4 is even, so the width alone would pass. An odd left edge would split a YUY2
    // pair, whose two pixels share their chroma.
    EXPECT_FALSE(OpenDecoder(WriteProject("odd.d2v", ProgressiveStream(), {.pictureSize = "0,0,3,1,0,0"})));
    // Crops whose sums wrap round to a size a little larger than the picture's, read from far outside it.
    EXPECT_FALSE(OpenDecoder(WriteProject("huge.d2v", ProgressiveStream(),
                                          {.pictureSize = "2147483646,2147483646,2147483646,2147483646,0,0"})));
}

TEST(D2VOutput, CropsAndTheLuminanceFilterShapeThePicture)
{
    const QString video = ProgressiveStream();
    const std::unique_ptr<CD2VDecoder> plain = OpenDecoder(WriteProject("plain.d2v", video));
    const std::unique_ptr<CD2VDecoder> cropped =
        OpenDecoder(WriteProject("cropped.d2v", video, {.pictureSize = "2,4,8,6,0,0"}));
    const std::unique_ptr<CD2VDecoder> bright =
        OpenDecoder(WriteProject("bright.d2v", video, {.luminance = "Luminance=256,0"}));
    ASSERT_TRUE(plain && cropped && bright);
    EXPECT_EQ(cropped->OutputWidth(), 352 - 14);
    EXPECT_EQ(cropped->OutputHeight(), 288 - 6);
    const Bytes whole = DecodeAll(*plain).at(3);
    const Bytes part = DecodeAll(*cropped).at(3);
    const Bytes doubled = DecodeAll(*bright).at(3);
    const size_t row = 352 * 2;
    const size_t croppedRow = size_t(cropped->OutputRowBytes());
    // Row y of the cropped picture is row y + 2 of the whole one, from 16 bytes in: the left crop
    // of 8 pixels at 2 bytes each.
    for (size_t y = 0; y < size_t(cropped->OutputHeight()); ++y) {
        EXPECT_TRUE(std::equal(part.begin() + ptrdiff_t(y * croppedRow), part.begin() + ptrdiff_t((y + 1) * croppedRow),
                               whole.begin() + ptrdiff_t((y + 2) * row + 16)))
            << y;
    }
    // Only the even bytes are luma. A gain of 128 leaves it as it is, so 256 doubles it up to the
    // limit: 100 becomes 200, and 200 becomes 255.
    for (size_t i = 0; i < whole.size(); i += 2)
        ASSERT_EQ(doubled[i], std::min(255, whole[i] * 2)) << i;
}

TEST(D2VTransforms, TheVectorTwinGivesThePlainTransformsResults)
{
    // A fixed seed gives the same blocks in every run, so the round number in a failure message is
    // enough to find the block again.
    std::mt19937 random(2026);
    for (int round = 0; round < 20000; ++round) {
        Block block{};
        // Sparse blocks like a stream's, dense ones, and any 16-bit values a damaged stream may give.
        const int range = round % 3 == 0 ? 32767 : round % 3 == 1 ? 2048 : 300;
        // Positions are drawn with repetition, so 64 draws fill many but seldom all coefficients.
        // As 3 and 5 have no common factor, dense blocks occur with each range: rounds 0, 10 and 5
        // are dense with 32767, 2048 and 300.
        const int count = round % 5 == 0 ? 64 : int(random() % 6) + 1;
        for (int i = 0; i < count; ++i)
            block[random() % 64] = int16_t(int(random() % uint32_t(2 * range + 1)) - range);
        // Both transforms work in place, so the copy has to be taken before the first one runs.
        // The results must be equal to the bit.
        Block vector = block;
        FixedPointIdct(block);
        FixedPointIdctVector(vector);
        ASSERT_TRUE(block == vector) << round;
    }
}

TEST(D2VDamage, SlicesBeyondThePictureAreDroppedAndTheRestPlays)
{
    // The first picture's last slice is moved far below the picture, where its macroblocks would pass the stores.
    Bytes stream = FileContents(ProgressiveStream());
    // The fourth byte of a slice's start code is its macroblock row, counted from 1. A height of
    // 288 has 18 rows, so 0x12 is the last, and the first match lies in the first picture. 0xAF is
    // the highest slice code and stands for row 175.
    constexpr uint8_t kLastRow[] = {0, 0, 1, 0x12};
    const auto slice = std::search(stream.begin(), stream.end(), std::begin(kLastRow), std::end(kLastRow));
    ASSERT_NE(slice, stream.end());
    slice[3] = 0xAF;
    const QString damaged = ScratchFile("beyond.m2v", stream);
    const std::unique_ptr<CD2VDecoder> decoder = OpenDecoder(WriteProject("beyond.d2v", damaged));
    ASSERT_TRUE(decoder);
    const std::vector<Bytes> ours = DecodeAll(*decoder);
    ASSERT_EQ(ours.size(), decoder->Index().frames.size());
    const std::vector<Bytes> theirs = FfmpegLuma(ProgressiveStream(), 352, 288);
    // Everything above the dropped slice is the picture.
    const size_t above = 352 * 16 * 17;
    // The reference comes from the undamaged stream, and only the first 17 macroblock rows count,
    // as the last lost its slice. The spans look into a temporary that lives to the end of this
    // statement, so they can't be kept in variables without keeping the luma too.
    EXPECT_GE(Psnr(ByteSpan(LumaOf(ours[0])).first(above), ByteSpan(theirs[0]).first(above)), 45);
}

TEST(D2VDamage, AStreamOfFourFourFourIsRefused)
{
    Bytes stream = FileContents(ProgressiveStream());
    constexpr uint8_t kSequenceExtension[] = {0, 0, 1, 0xB5};
    const auto extension =
        std::search(stream.begin(), stream.end(), std::begin(kSequenceExtension), std::end(kSequenceExtension));
    ASSERT_NE(extension, stream.end());
    // All extensions share the start code 0xB5. The identifier 1 in the high half of the next byte
    // confirms that this is the sequence extension, which holds the chroma format.
    ASSERT_EQ(extension[4] >> 4, 1);
    extension[5] |= 0x06; // chroma_format 3
    EXPECT_FALSE(OpenDecoder(WriteProject("444.d2v", ScratchFile("444.m2v", stream))));
}

TEST(D2VDamage, AGopBeyondTheEndOfItsFileIsRefused)
{
    const QString video = ProgressiveStream();
    // The first sector that starts past the end of the file, in hexadecimal as the index wants it.
    // A file of 5000 bytes would give 5000 / 2048 + 1 = 3, which starts at byte 6144.
    const auto sectors = QByteArray::number(qulonglong(QFileInfo(video).size() / 2048 + 1), 16);
    // The same video with a GOP at sector 0 has to open, so the refusal below is due to the
    // position of the second GOP alone. It comes on opening, although the first GOP could be
    // played.
    EXPECT_TRUE(OpenDecoder(ScratchFile("inside.d2v", AsBytes(ProjectText(video, {}, "\n7 0 0 2 2 2 2 9\n")))));
    EXPECT_FALSE(OpenDecoder(
        ScratchFile("beyond.d2v", AsBytes(ProjectText(video, {}, "\n7 0 0 2 2 7 0 " + sectors + " 2 2 9\n")))));
}
