// A RealMedia film that ffmpeg writes, through the player's whole graph, against what ffmpeg decodes of it.

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/Sound.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

/// Past 192 pictures, the bits where "RV41" keeps its field flags say "interlaced" in this codec.
const QString kFilm = "-f lavfi -i testsrc2=s=64x48:r=25:d=10.5 -f lavfi -i sine=f=440:d=10.5:r=48000 -ac 2 -g 12 "
                      "-c:v rv20 -c:a ac3 -metadata title=Song -metadata author=Singer";

double Psnr(ByteSpan a, ByteSpan b)
{
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

Bytes Text(std::string_view text, int lengthBytes)
{
    Bytes bytes;
    ByteWriter(bytes).UIntBE(text.size(), lengthBytes);
    Append(bytes, AsBytes(text));
    return bytes;
}

/// A "logical-fileinfo" stream of those keys and values, which ffmpeg does not write, in its own media record.
Bytes FileInfoRecord(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Bytes data(8, 0);
    ByteWriter info(data);
    info.U32BE(uint32_t(entries.size()));
    for (const auto& [key, value] : entries) {
        info.U32BE(uint32_t(4 + 1 + 2 + key.size() + 4 + 2 + value.size()));
        info.U8(0);
        info.Put(Text(key, 2));
        info.U32BE(2);
        info.Put(Text(value, 2));
    }
    info.U32BE(0);

    Bytes body;
    ByteWriter out(body);
    out.U16BE(9);
    out.Put(Bytes(28, 0));
    out.Put(Text("", 1));
    out.Put(Text("logical-fileinfo", 1));
    out.U32BE(uint32_t(data.size()));
    out.Put(data);
    Bytes chunk;
    ByteWriter(chunk).U32BE(FourCCBE("MDPR"));
    ByteWriter(chunk).U32BE(uint32_t(10 + body.size()));
    ByteWriter(chunk).U16BE(0);
    Append(chunk, body);
    return chunk;
}

/// The record goes before the data chunk, and the file's properties say where that now begins.
Bytes WithRecord(Bytes file, const Bytes& record)
{
    const auto find = [&](std::string_view id) {
        return size_t(std::search(file.begin(), file.end(), id.begin(), id.end()) - file.begin());
    };
    const size_t dataOffset = find("PROP") + 10 + 8 * 4;
    uint32_t offset = ByteReader(ByteSpan(file).subspan(dataOffset)).U32BE();
    Bytes patched;
    ByteWriter(patched).U32BE(offset + uint32_t(record.size()));
    std::copy(patched.begin(), patched.end(), file.begin() + ptrdiff_t(dataOffset));
    file.insert(file.begin() + ptrdiff_t(find("DATA")), record.begin(), record.end());
    return file;
}

} // namespace

TEST(RealMediaFilm, PicturesAndSoundAreFfmpegs)
{
    const QString film = FfmpegFixture("film.rm", kFilm);
    OutputOf({"graph-probe", film, "video", ScratchPath("out.yuv")});
    const QByteArray expected = FfmpegOutput("-i " + Quoted(film) + " -vsync 0 -f rawvideo -pix_fmt yuv420p");
    const Bytes pictures = FileContents(ScratchPath("out.yuv"));
    ASSERT_EQ(pictures.size(), size_t(expected.size()));
    ASSERT_EQ(pictures.size() % (64 * 48 * 3 / 2), 0U);
    for (size_t at = 0; at < pictures.size(); at += 64 * 48 * 3 / 2) {
        const ByteSpan ours = ByteSpan(pictures).subspan(at, 64 * 48 * 3 / 2);
        EXPECT_GE(Psnr(ours, AsBytes(expected).subspan(at, ours.size())), 45) << at;
    }

    OutputOf({"graph-probe", film, "audio", ScratchPath("out.wav")});
    const QByteArray heard = FfmpegOutput("-i " + Quoted(ScratchPath("out.wav")) + " -f s16le -ac 2 -ar 48000");
    const QByteArray reference = FfmpegOutput("-i " + Quoted(film) + " -f s16le -ac 2 -ar 48000");
    EXPECT_EQ(heard.size(), reference.size());
    const double level = LeftAmplitudeAt(440, AsBytes(heard), 48000);
    EXPECT_NEAR(level, LeftAmplitudeAt(440, AsBytes(reference), 48000), 0.01);
    EXPECT_GT(level, 0.05); // the sine is at an eighth of full scale
}

TEST(RealMediaFilm, AacThatIsNotInterleavedIsHeardWhole)
{
    // ffmpeg writes one AAC frame to a packet, without the table of frame sizes that interleaved streams have.
    const QString film = FfmpegFixture("aac.rm", "-f lavfi -i testsrc2=s=64x48:r=25:d=3 -f lavfi -i "
                                                 "sine=f=440:d=3:r=48000 -ac 2 -c:v rv20 -c:a aac");
    OutputOf({"graph-probe", film, "audio", ScratchPath("aac.wav")});
    const QByteArray heard = FfmpegOutput("-i " + Quoted(ScratchPath("aac.wav")) + " -f s16le -ac 2 -ar 48000");
    const QByteArray reference = FfmpegOutput("-i " + Quoted(film) + " -vn -f s16le -ac 2 -ar 48000");
    EXPECT_EQ(heard.size(), reference.size());
    const double level = LeftAmplitudeAt(440, AsBytes(heard), 48000);
    EXPECT_NEAR(level, LeftAmplitudeAt(440, AsBytes(reference), 48000), 0.01);
    EXPECT_GT(level, 0.05);
    // Its packets all bear the time 0, and their frames follow each other, 1024 samples apart.
    int frame = 0;
    for (const QString& line : QString(OutputOf({"graph-probe", film, "packets"})).split('\n')) {
        const QStringList fields = line.split(' ');
        if (fields.size() > 2 && fields[0] == "audio") {
            EXPECT_EQ(fields[2].toLongLong(), frame * (10'240'000'000 / 48000)) << frame;
            ++frame;
        }
    }
    EXPECT_GT(frame, 100);
}

TEST(RealMediaFilm, TagsShowTheTitleAndTheChapters)
{
    const Bytes film = FileContents(FfmpegFixture("tagged.rm", kFilm));
    const Bytes record =
        FileInfoRecord({{"CHAPTER01TIME", "0:0:1.500"}, {"CHAPTER01NAME", "Verse"}, {"CHAPTER02TIME", "0:0:2.250"}});
    const QString path = ScratchFile("chapters.rm", WithRecord(film, record));
    // ffmpeg still reads the file.
    EXPECT_EQ(RunProcess({"ffprobe", "-v", "error", path}).exitCode, 0);
    const QStringList lines = QString(OutputOf({"graph-probe", path, "tags"})).split('\n', Qt::SkipEmptyParts);
    EXPECT_THAT(lines, testing::IsSupersetOf(
                           {"title=Song", "author=Singer", "chapter 15000000 Verse", "chapter 22500000 Chapter 2"}));
}
