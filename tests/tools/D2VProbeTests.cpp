// A D2V project that the test writes over an interlaced program stream from ffmpeg, through the player's whole graph.

#include "support/Fixtures.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
// 4:2:0 pictures: a full luma plane and two chroma planes of a quarter each, 622080 bytes in
// total.
constexpr qsizetype kPictureBytes = kWidth * kHeight * 3 / 2;

/// A GOP at each I frame of ffprobe's frames, from the sector of its packet.
QByteArray Project(const QString& video)
{
    // ffprobe prints the fields in its own order, not in that of the request: the packet's
    // position comes first and the picture type second, as in `81920|I`.
    const QByteArray frames = OutputOf({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_frames",
                                        "-show_entries", "frame=pict_type,pkt_pos", "-of", "compact=p=0:nk=1", video});
    QByteArray index;
    for (const QByteArray& line : frames.split('\n')) {
        const QList<QByteArray> fields = line.split('|');
        // Skips the empty line at the end and whatever is not a position with a one-letter type.
        if (fields.size() < 2 || fields[1].size() != 1)
            continue;
        // Starts a new index line with the sector in hexadecimal: position 81920 is sector 40,
        // written as 28.
        if (fields[1].startsWith('I'))
            index += "\n7 0 " + QByteArray::number(fields[0].toLongLong() / 2048, 16);
        index += " 2";
    }
    // The project states the length of the name before the name, so it is counted in the bytes
    // that are written, not in characters.
    const QByteArray name = video.toLocal8Bit();
    return "DVD2AVIProjectFile\n1\n" + QByteArray::number(name.size()) + " " + name +
           "\n\nStream_Type=1,0,0\niDCT_Algorithm=2\nYUVRGB_Scale=1\nLuminance=128,0\nPicture_Size=0,0,0,0,0,0\n"
           "Field_Operation=0\nFrame_Rate=25000\nLocation=0,0,0,0\n" +
           index + " 9\n";
}

std::vector<QByteArray> Pictures(const QByteArray& all)
{
    std::vector<QByteArray> pictures;
    // An incomplete picture at the end is dropped.
    for (qsizetype at = 0; at + kPictureBytes <= all.size(); at += kPictureBytes)
        pictures.push_back(all.mid(at, kPictureBytes));
    return pictures;
}

// Compares the first kWidth * kHeight bytes, the luma plane, so both pictures must hold at least
// that many. Identical planes give 99, as the formula would divide by zero. An error of 1 in each
// pixel gives about 48 dB, which passes the test's limit of 45; an error of 2 gives about 42 and
// fails.
double LumaPsnr(const QByteArray& ours, const QByteArray& theirs)
{
    double squares = 0;
    for (qsizetype i = 0; i < kWidth * kHeight; ++i)
        squares += std::pow(double(uint8_t(ours[i])) - uint8_t(theirs[i]), 2);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * kWidth * kHeight / squares);
}

} // namespace

TEST(D2VProject, PlaysAsFfmpegDecodesItsVideoAndASeekLandsOnTheFrame)
{
    const QString video = FfmpegFixture("d2v-probe.vob", "-f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 "
                                                         "-vf setfield=tff -c:v mpeg2video -flags +ilme+ildct -top 1 "
                                                         "-g 12 -bf 2 -b:v 6M -f vob");
    const QString project = ScratchFile("film.d2v", AsBytes(Project(video)));
    OutputOf({"graph-probe", project, "video", ScratchPath("through.yuv")});
    OutputOf({"graph-probe", project, "video", ScratchPath("sought.yuv"), "--seek", "1.2"});
    const std::vector<QByteArray> through = Pictures(ToByteArray(FileContents(ScratchPath("through.yuv"))));
    const std::vector<QByteArray> sought = Pictures(ToByteArray(FileContents(ScratchPath("sought.yuv"))));
    const std::vector<QByteArray> theirs =
        Pictures(FfmpegOutput("-i " + Quoted(video) + " -vsync 0 -f rawvideo -pix_fmt yuv420p"));
    // The last two coded frames are left out.
    ASSERT_EQ(through.size(), theirs.size() - 2);
    for (size_t n = 0; n < through.size(); ++n)
        EXPECT_GE(LumaPsnr(through[n], theirs[n]), 45) << n;
    // 1.2 s at 25 pictures a second is 30 pictures, so 18 of the 48 remain.
    ASSERT_EQ(sought.size(), through.size() - 30);
    // Both runs use the same decoder, so here the pictures must match byte for byte, unlike those
    // of ffmpeg above.
    for (size_t n = 0; n < sought.size(); ++n)
        EXPECT_TRUE(sought[n] == through[n + 30]) << n;
}
