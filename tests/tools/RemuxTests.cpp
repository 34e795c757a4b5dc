// The converter's graph through graph-probe's remux, judged by mkvmerge, mkvinfo and ffprobe.

#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/ScriptedServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <filesystem>
#include <map>

using testing::HasSubstr;

namespace {

// Remuxes generated films into Matroska with graph-probe and lets mkvmerge, mkvinfo and ffprobe
// judge what was written. Each test makes a source, converts it to a scratch file and reads both
// back as lists of packets per stream, which are compared by hash or time after the shift between
// the two files' first times is removed. Cues are checked separately by parsing mkvinfo's listing.
// This shell text writes two subtitle files of two lines each into the directory where a fixture's
// script runs, and goes in front of the commands that use them.
const char kSubtitles[] = R"(
cat > lines.srt <<'END'
1
00:00:00,500 --> 00:00:01,500
Hello

2
00:00:02,000 --> 00:00:03,250
World
END
cat > lines.ass <<'END'
[Script Info]
ScriptType: v4.00+
PlayResX: 320
PlayResY: 240

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,First
Dialogue: 0,0:00:03.00,0:00:04.50,Default,,0,0,0,,Second
END
)";

// With B-frames, packets in file order do not have rising presentation times, so the comparison
// also covers reordered times. Key frames come at most 25 pictures, or one second, apart.
QString Mp4Source()
{
    return FfmpegFixture("h264-aac.mp4", "-f lavfi -i testsrc2=s=320x240:r=25:d=6 -f lavfi -i sine=r=48000:d=6 "
                                         "-c:v libx264 -g 25 -bf 2 -c:a aac -b:a 96k");
}

// The order of the maps fixes the stream numbers: 0 is the video, 1 the AC-3 sound, 2 the SRT and
// 3 the ASS subtitles. The expected codec lists and the numbers given to --drop rely on it.
QString MatroskaSource()
{
    return Fixture("mpeg4-ac3-srt-ass.mkv", QString(kSubtitles) + R"(
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x240:r=25:d=6 -f lavfi -i sine=f=440:r=48000:d=6 \
    -i lines.srt -i lines.ass -map 0 -map 1 -map 2 -map 3 -c:v mpeg4 -g 20 -c:a ac3 -c:s:0 srt -c:s:1 ass "$OUT"
)");
}

struct Packet {
    double time = 0;
    bool key = false;
    QByteArray hash;
};

/// The packets of each stream, in file order, as ffprobe reads them.
std::map<int, std::vector<Packet>> PacketsOf(const QString& file)
{
    const QByteArray json = OutputOf({"ffprobe", "-v", "error", "-show_data_hash", "MD5", "-show_entries",
                                      "packet=stream_index,pts_time,flags,data_hash", "-of", "json", file});
    std::map<int, std::vector<Packet>> packets;
    for (const auto value : QJsonDocument::fromJson(json).object()["packets"].toArray()) {
        const QJsonObject packet = value.toObject();
        // The entry for a stream appears with its first packet, so a stream without packets is
        // absent from the map and is not counted by its size.
        packets[packet["stream_index"].toInt()].push_back({packet["pts_time"].toString().toDouble(),
                                                           packet["flags"].toString().startsWith(u'K'),
                                                           packet["data_hash"].toString().toLatin1()});
    }
    return packets;
}

QJsonObject Identify(const QString& file)
{
    return QJsonDocument::fromJson(OutputOf({"mkvmerge", "-J", file})).object();
}

/// Every packet of `to` has the bytes of the same packet of `from`, at the same time within a millisecond once the
/// whole file's shift to zero is taken out.
void ExpectSamePackets(const std::vector<Packet>& from, const std::vector<Packet>& to, double shift,
                       const std::string& what)
{
    // Unequal counts end only this helper, before an index can run past the shorter list; a caller
    // looping over streams goes on to the next one.
    ASSERT_EQ(from.size(), to.size()) << what;
    for (size_t i = 0; i < from.size(); ++i) {
        EXPECT_EQ(from[i].hash, to[i].hash) << what << " packet " << i;
        // Matroska's times here are whole milliseconds, and both the packet's time and the shift
        // are rounded, so up to half a millisecond comes from each. The extra 0.0001 leaves room
        // for floating-point error.
        EXPECT_NEAR(to[i].time - shift, from[i].time, 0.0011) << what << " packet " << i;
    }
}

/// Each cue names a cluster that exists, and the block that it counts there is a key frame of its track at its time.
void ExpectCuesAtKeyFrames(const QString& file)
{
    // The patterns below depend on the exact wording of this listing, and on its giving the
    // hexadecimal positions of the elements.
    const QString info = OutputOf({"mkvinfo", "-v", "-v", "-z", "-p", file});
    // The segment's header is its ID and a length field of 8 bytes.
    const QRegularExpression segment(R"(\+ Segment: size unknown at 0x([0-9a-f]+))");
    const qint64 dataStart = segment.match(info).captured(1).toLongLong(nullptr, 16) + 12;
    struct Block {
        int track;
        QString time;
        bool referenced;
    };
    // Cue positions count from the start of the segment's data, while mkvinfo prints positions in
    // the file, so keys have that start taken off. A segment at 0x28 has its data at 40 + 12 = 52,
    // and a cluster at 0x1034, or 4148, gets the key 4096.
    std::map<qint64, std::vector<Block>> clusters;
    // Points into the map, whose elements stay where they are as others are added. It is null
    // until the first cluster line, and blocks are ignored until then.
    std::vector<Block>* cluster = nullptr;
    bool referenced = false;
    const QRegularExpression clusterLine(R"(^\|\+ Cluster at 0x([0-9a-f]+))");
    // Block numbers in cues are checked against a count of the lines this matches, so every block
    // in a cluster has to be printed in this form, with one frame.
    const QRegularExpression blockLine(R"(\+ Block: track number (\d+), 1 frame\(s\), timestamp ([\d:.]+))");
    const QRegularExpression cueTime(R"(\+ Cue time: ([\d:.]+))");
    const QRegularExpression cueTrack(R"(\+ Cue track: (\d+))");
    const QRegularExpression cuePosition(R"(\+ Cue cluster position: (\d+))");
    const QRegularExpression cueBlock(R"(\+ Cue block number: (\d+))");
    struct Cue {
        QString time;
        int track = 0;
        // No cluster has this key, so a cue without a position fails the lookup instead of
        // matching one by accident.
        qint64 position = -1;
        // Matroska leaves the block number out when it is 1, so that is the value a cue keeps if
        // no such line follows.
        int block = 1;
    };
    std::vector<Cue> cues;
    for (const QString& line : info.split(u'\n')) {
        if (const auto match = clusterLine.match(line); match.hasMatch()) {
            cluster = &clusters[match.captured(1).toLongLong(nullptr, 16) - dataStart];
        } else if (line.contains("+ Block group")) {
            // Each group starts out as unreferenced; otherwise one predicted picture would mark
            // all blocks after it.
            referenced = false;
        } else if (line.contains("+ Reference block")) {
            referenced = true;
        } else if (const auto block = blockLine.match(line); block.hasMatch() && cluster) {
            // The flag is copied when the block's line comes, so it reflects the reference lines
            // printed earlier in the same group.
            cluster->push_back({block.captured(1).toInt(), block.captured(2), referenced});
        } else if (line.contains("+ Cue point")) {
            // The lines that follow fill in this newest cue, which is why they are skipped while
            // the list is empty.
            cues.emplace_back();
        } else if (const auto time = cueTime.match(line); time.hasMatch() && !cues.empty()) {
            cues.back().time = time.captured(1);
        } else if (const auto track = cueTrack.match(line); track.hasMatch() && !cues.empty()) {
            cues.back().track = track.captured(1).toInt();
        } else if (const auto position = cuePosition.match(line); position.hasMatch() && !cues.empty()) {
            cues.back().position = position.captured(1).toLongLong();
        } else if (const auto number = cueBlock.match(line); number.hasMatch() && !cues.empty()) {
            cues.back().block = number.captured(1).toInt();
        }
    }
    // A file without cues would otherwise pass, since the loop below would check nothing.
    ASSERT_FALSE(cues.empty());
    for (const Cue& cue : cues) {
        const auto found = clusters.find(cue.position);
        ASSERT_NE(found, clusters.end()) << "no cluster at " << cue.position;
        ASSERT_LE(size_t(cue.block), found->second.size());
        // Blocks count from 1 in a cue and from 0 in the vector: number 3 is element 2. The count
        // runs over the blocks of all tracks in the cluster, hence the check of the track below.
        const Block& block = found->second[size_t(cue.block - 1)];
        EXPECT_EQ(block.track, cue.track) << cue.time.toStdString();
        // Both times are compared as mkvinfo's text, with no tolerance.
        EXPECT_EQ(block.time, cue.time);
        EXPECT_FALSE(block.referenced) << cue.time.toStdString();
    }
}

// Takes the earliest of the streams' first packets in file order. If the video starts at 0 and the
// sound at -0.021, the result is -0.021. Streams with an empty list are passed over, and with no
// packets at all the result stays 1e9.
double FirstTime(const std::map<int, std::vector<Packet>>& packets)
{
    double first = 1e9;
    for (const auto& [index, list] : packets)
        first = std::min(first, list.empty() ? first : list.front().time);
    return first;
}

// One parameter of the suite. The source is held as a function, so its film is made when the test
// runs and not when the tests are registered. The codecs are in mkvmerge's wording and in track
// order, and the name becomes the end of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct Source {
    const char* name;
    QString (*make)();
    std::vector<const char*> codecs;
};

class Remux : public testing::TestWithParam<Source> {};

} // namespace

TEST_P(Remux, MatroskaKeepsEveryPacketAndCuesTheKeyFrames)
{
    const QString source = GetParam().make();
    const QString output = ScratchPath("remuxed.mkv");
    OutputOf({"graph-probe", source, "remux", output});

    const QJsonObject identified = Identify(output);
    // A missing array also reads as an empty one, so the codec list below is what shows that
    // mkvmerge recognised the file.
    EXPECT_EQ(identified["errors"].toArray(), QJsonArray());
    EXPECT_EQ(identified["warnings"].toArray(), QJsonArray());
    std::vector<std::string> codecs;
    for (const auto track : identified["tracks"].toArray())
        codecs.push_back(track.toObject()["codec"].toString().toStdString());
    EXPECT_THAT(codecs, testing::ElementsAreArray(GetParam().codecs));
    const ProcessResult probed = RunProcess({"ffprobe", "-v", "error", output});
    EXPECT_EQ(probed.exitCode, 0);
    // ffprobe can print errors about a file and still exit with 0, so the text is checked as well
    // as the code.
    EXPECT_EQ(probed.errors, "");

    const auto from = PacketsOf(source);
    const auto to = PacketsOf(output);
    // Streams are paired by index from here on, so the output has to keep the source's order.
    ASSERT_EQ(from.size(), to.size());
    // Matroska counts milliseconds, so the shift to zero is the first time rounded.
    const double shift = std::round((FirstTime(to) - FirstTime(from)) * 1000) / 1000;
    for (const auto& [index, packets] : from)
        ExpectSamePackets(packets, to.at(index), shift, "stream " + std::to_string(index));
    ExpectCuesAtKeyFrames(output);
}

// The empty first argument leaves the suite without a prefix, so the names end in /Mp4 and
// /Matroska.
INSTANTIATE_TEST_SUITE_P(
    , Remux,
    testing::Values(Source{"Mp4", Mp4Source, {"AVC/H.264/MPEG-4p10", "AAC"}},
                    Source{"Matroska", MatroskaSource, {"MPEG-4p2", "AC-3", "SubRip/SRT", "SubStationAlpha"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemuxSources, TakeFurtherFilesAndLeaveOutDroppedStreams)
{
    const QString output = ScratchPath("joined.mkv");
    // Streams count over both files in the order of the tree: 0 and 1 are the MP4's, 2 to 5 the Matroska file's.
    OutputOf({"graph-probe", Mp4Source(), "remux", output, "--add", MatroskaSource(), "--drop", "1", "--drop", "4"});
    std::vector<std::string> codecs;
    for (const auto track : Identify(output)["tracks"].toArray())
        codecs.push_back(track.toObject()["codec"].toString().toStdString());
    // Dropping 1 and 4 removes the AAC sound and the SRT subtitles, and the remaining 0, 2, 3 and
    // 5 become tracks 0 to 3.
    EXPECT_THAT(codecs, testing::ElementsAre("AVC/H.264/MPEG-4p10", "MPEG-4p2", "AC-3", "SubStationAlpha"));
    // Track 1 of the output is therefore stream 0 of the second file, and the hash shows that its
    // data came from there.
    EXPECT_EQ(PacketsOf(output).at(1).front().hash, PacketsOf(MatroskaSource()).at(0).front().hash);
}

TEST(RemuxFailures, EndInExitCodeOneWithTheReason)
{
    const QString source = MatroskaSource();
    // Each case is a command and a part of the message it must print. In the part-way case bash
    // takes the words after its script as $0, $1 and $2: the program, the source and the output.
    // The ignored signal stays ignored across exec, so graph-probe sees a failed write. Its path
    // is spelled out from the folder of the running test executable. The dropped streams 0 to 3
    // are all that the source has.
    const struct {
        const char* name;
        QStringList command;
        const char* reason;
    } cases[] = {
        {"unwritable folder", {"graph-probe", source, "remux", "/proc/remuxed.mkv"}, "cannot write"},
        // The file may grow to 100 blocks of 1 KiB; the write that passes them fails instead of killing the process.
        {"write failing part-way",
         {"bash", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$1\" remux \"$2\"",
          QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").parent_path() / "graph-probe"), source,
          ScratchPath("cut.mkv")},
         "the conversion failed"},
        {"nothing connects",
         {"graph-probe", ScratchFile("notes.txt", AsBytes(std::string_view("no film"))), "remux", ScratchPath("x.mkv")},
         "connects to the multiplexer"},
        {"every stream dropped",
         {"graph-probe", source, "remux", ScratchPath("none.mkv"), "--drop", "0", "--drop", "1", "--drop", "2",
          "--drop", "3"},
         "connects to the multiplexer"},
        {"unknown container", {"graph-probe", source, "remux", ScratchPath("x.xyz")}, "no multiplexer"},
    };
    for (const auto& failure : cases) {
        const ProcessResult result = RunProcess(failure.command);
        EXPECT_EQ(result.exitCode, 1) << failure.name;
        EXPECT_THAT(result.errors.toStdString(), HasSubstr(failure.reason)) << failure.name;
    }
}

TEST(RemuxSources, ASourceThatUnderstatesItsLengthStillGivesAWholeFile)
{
    // The Info of a 40 s film says 1 s, so the room kept for the seek head fits few of its cluster entries.
    const QString source = Fixture("understated.mkv", R"script(
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=64x48:r=5:d=40 -c:v mpeg4 -g 5 whole.mkv
python3 - "$OUT" <<'END'
import struct, sys
d = bytearray(open('whole.mkv', 'rb').read())
i = d.find(bytes([0x44, 0x89, 0x88]))
d[i + 3:i + 11] = struct.pack('>d', 1000.0)
open(sys.argv[1], 'wb').write(d)
END
)script");
    const QString output = ScratchPath("understated.mkv");
    OutputOf({"graph-probe", source, "remux", output});
    const QJsonObject identified = Identify(output);
    EXPECT_EQ(identified["errors"].toArray(), QJsonArray());
    // mkvmerge gives the duration in nanoseconds, so this is 40 s: the length has to come from the
    // packets written, not from the 1 s that the source claims.
    EXPECT_EQ(identified["container"].toObject()["properties"].toObject()["duration"].toInteger(), 40'000'000'000);
    EXPECT_EQ(RunProcess({"ffprobe", "-v", "error", output}).errors, "");
    // 40 s at 5 pictures a second.
    EXPECT_EQ(PacketsOf(output).at(0).size(), 200u);
}

TEST(RemuxSources, ASubtitleFileIsASourceOfItsOwn)
{
    const QString lines = Fixture("talk.srt", QString(kSubtitles) + "mv lines.srt \"$OUT\"");
    const QString output = ScratchPath("lines.mkv");
    OutputOf({"graph-probe", lines, "remux", output});
    const QJsonArray tracks = Identify(output)["tracks"].toArray();
    // The first track is read next, so the test stops here if there is none.
    ASSERT_EQ(tracks.size(), 1);
    // A subtitle file of its own comes out as SubStationAlpha, unlike the SRT stream inside a
    // Matroska source, which stays SubRip in the test of every packet.
    EXPECT_EQ(tracks[0].toObject()["codec"].toString(), "SubStationAlpha");
    EXPECT_EQ(PacketsOf(output).at(0).size(), 2u);
}

TEST(RemuxSources, AReaderGivesEveryStreamOfItsSplitter)
{
    // An http address and an AVI file each reach the multiplexer through a reader and a splitter, which has the file's
    // streams.
    const QString matroska = MatroskaSource();
    // Has to outlive the loop, because graph-probe fetches the film from it while it runs.
    const ScriptedServer server(FileAnswer(ToByteArray(FileContents(matroska))));
    const QString avi = FfmpegFixture("mpeg4-pcm.avi", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -f lavfi -i "
                                                       "sine=d=2 -c:v mpeg4 -c:a pcm_s16le");
    // The first of each pair is what graph-probe opens, the second the local file that ffprobe
    // reads for comparison; for the AVI they are the same.
    const std::pair<QString, QString> sources[] = {{server.Url("/film.mkv"), matroska}, {avi, avi}};
    for (const auto& [given, file] : sources) {
        const QString output = ScratchPath("from-reader.mkv");
        OutputOf({"graph-probe", given, "remux", output});
        const auto from = PacketsOf(file);
        const auto to = PacketsOf(output);
        ASSERT_EQ(to.size(), from.size()) << given.toStdString();
        // With first times of -0.021333 and 0 the difference is 21.333 ms, which becomes a shift
        // of 0.021.
        const double shift = std::round((FirstTime(to) - FirstTime(from)) * 1000) / 1000;
        for (const auto& [index, packets] : from)
            ExpectSamePackets(packets, to.at(index), shift, given.toStdString() + " stream " + std::to_string(index));
    }
}

TEST(RemuxSources, MpegAudioOfAProgramStreamIsCutIntoItsFrames)
{
    // The program stream's packets cut the frames of its sound, which a Matroska block must hold whole.
    const QString source = FfmpegFixture("mpeg2-mp2.mpg", "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i "
                                                          "sine=f=440:r=44100:d=4 -c:v mpeg2video -c:a mp2");
    const QString output = ScratchPath("mp2.mkv");
    OutputOf({"graph-probe", source, "remux", output});
    const ProcessResult decoded = RunProcess({"ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"});
    // Decoding to nowhere makes ffmpeg go through every frame, and a frame cut in two would show
    // up as an error here.
    EXPECT_EQ(decoded.errors, "");
    EXPECT_TRUE(FfmpegOutput("-i " + Quoted(output) + " -vn -f s16le") ==
                FfmpegOutput("-i " + Quoted(source) + " -vn -f s16le"));
    const auto from = PacketsOf(source);
    const auto to = PacketsOf(output);
    const double shift = std::round((FirstTime(to) - FirstTime(from)) * 1000) / 1000;
    // Stream 1 is the sound in both files. A frame of 1152 samples at 44100 Hz lasts 26.12 ms, so
    // the rounded times stay within the tolerance while a frame given its neighbour's time would
    // not.
    ExpectSamePackets(from.at(1), to.at(1), shift, "sound");
}

TEST(RemuxSources, ATransportStreamGivesEachSoundFrameItsTime)
{
    // ffmpeg puts several AAC frames into one PES packet, whose time only the first of them carries.
    const QString source = FfmpegFixture("h264-aac.ts", "-f lavfi -i testsrc2=s=160x120:r=25:d=4 -f lavfi -i "
                                                        "sine=f=440:r=48000:d=4 -c:v libx264 -g 25 -c:a aac");
    const QString output = ScratchPath("ts.mkv");
    const ProcessResult remuxed = RunProcess({"graph-probe", source, "remux", output});
    ASSERT_EQ(remuxed.exitCode, 0) << remuxed.errors.toStdString();

    const QJsonObject identified = Identify(output);
    EXPECT_EQ(identified["errors"].toArray(), QJsonArray());
    EXPECT_EQ(identified["warnings"].toArray(), QJsonArray());
    const ProcessResult decoded = RunProcess({"ffmpeg", "-v", "error", "-i", output, "-f", "null", "-"});
    EXPECT_EQ(decoded.errors, "");
    EXPECT_TRUE(FfmpegOutput("-i " + Quoted(output) + " -vn -f s16le") ==
                FfmpegOutput("-i " + Quoted(source) + " -vn -f s16le"));
    // The pictures' hashes; their times count from another origin.
    const auto pictures = [](const QString& file) {
        QList<QByteArray> hashes;
        // Each line of framemd5 describes one picture in fields parted by commas, the hash last,
        // and lines starting with # are headers. Taking only the last field leaves the times out.
        for (const QByteArray& line : FfmpegOutput("-i " + Quoted(file) + " -an -f framemd5").split('\n')) {
            if (!line.startsWith('#') && !line.isEmpty())
                hashes.push_back(line.split(',').back().trimmed());
        }
        return hashes;
    };
    const QList<QByteArray> expectedPictures = pictures(source);
    // 4 s at 25 pictures a second; the fixed count also keeps two empty lists from passing as
    // equal.
    EXPECT_EQ(expectedPictures.size(), 100);
    EXPECT_TRUE(pictures(output) == expectedPictures);

    // The stream carries its ADTS headers and start codes, the file neither: times are what can be compared.
    const auto from = PacketsOf(source);
    const auto to = PacketsOf(output);
    ASSERT_EQ(to.size(), from.size());
    const double shift = std::round((FirstTime(to) - FirstTime(from)) * 1000) / 1000;
    for (const auto& [index, packets] : from) {
        const std::vector<Packet>& written = to.at(index);
        // Keeps the index below within both lists; being in the test's own body, it ends the whole
        // test when it fails.
        ASSERT_EQ(written.size(), packets.size()) << "stream " << index;
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_NEAR(written[i].time - shift, packets[i].time, 0.0011) << "stream " << index << " packet " << i;
    }
}
