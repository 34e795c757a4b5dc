/*
 * Runs CORVVideoDecFilter on packets that ffmpeg encoded and checks the pictures against ffmpeg's
 * own decoder. ReadStream takes a file apart into a media type and its packets, and SendAll passes
 * these to the rig with times one frame apart. Further tests cover seeking, the aspect ratio read
 * from the stream, and the choice between this filter and the stock decoder.
 */
#include "DecoderRig.h"
#include "Pictures.h"
#include "filters/decoders/video/ORVVideoDecFilter.h"
#include "filters/decoders/video/VideoDecoders.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/StockFilters.h"
#include "platform/stock/ffmpeg/CodecTypes.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kFrames = 12;

struct Stream {
    CMediaType type;
    std::vector<Bytes> packets;
};

// The code is four characters and the closing zero. It is given by the caller and not taken from
// the file, so that one codec can be tried under the names used for it elsewhere.
Stream ReadStream(const QString& path, const char (&code)[5], QSize size)
{
    AVFormatContext* opened = nullptr;
    avformat_open_input(&opened, qPrintable(path), nullptr, nullptr);
    const ffmpeg::Owned<AVFormatContext> file(opened);
    const AVCodecParameters& codec = *file->streams[0]->codecpar;
    // The codec's extra data goes into the media type, because the packets alone may lack the
    // headers a decoder needs.
    Stream stream{
        VideoType({MEDIATYPE_Video, FourCCGuid(FourCC(code))}, size, {codec.extradata, size_t(codec.extradata_size)})};
    // Each packet is copied before the loop releases it, so the result does not depend on the
    // file, which is closed on return.
    for (const ffmpeg::Owned<AVPacket> packet(av_packet_alloc()); av_read_frame(opened, packet.get()) == 0;
         av_packet_unref(packet.get()))
        stream.packets.push_back(ToBytes({packet->data, size_t(packet->size)}));
    return stream;
}

/// Stamps the packets in decoding order, as AVI does.
void SendAll(DecoderRig& rig, const Stream& stream, REFERENCE_TIME start = 0)
{
    // Packet n is stamped start + n * kFrameTime, even where B pictures make the order of display
    // differ.
    for (const Bytes& packet : stream.packets)
        rig.Send(packet, {.start = std::exchange(start, start + kFrameTime)});
}

QString Mpeg4File()
{
    return FfmpegFixture("reordered.mkv", TestPattern({200, 120}, kFrames) + "-c:v mpeg4 -bf 2 -vf setsar=10/11");
}

TEST(ORVVideoDec, EqualsFfmpegForEachFormat)
{
    const struct {
        // 200 x 120 is no multiple of 16 either way, so that case also covers the cropping of
        // partly used macroblocks.
        char code[5];
        QString options;
        QSize size = kSmallSize;
    } cases[] = {
        {"FLV1", "-c:v flv", {200, 120}},
        {"xvid", "-c:v mpeg4 -bf 2"},
        {"WMV1", "-c:v wmv1"},
        {"WMV2", "-c:v wmv2"},
        {"dvx3", "-c:v msmpeg4"},
        {"MP42", "-c:v msmpeg4v2"},
        {"h263", "-c:v h263"},
        {"AMVV", "-c:v amv"},
        {"SVQ1", "-c:v svq1"},
        {"THEO", "-c:v libtheora"},
        {"THEO", "-c:v libtheora -pix_fmt yuv444p"},
    };
    for (const auto& [code, options, size] : cases) {
        SCOPED_TRACE(qPrintable(options));
        const QString path = FfmpegFixture("video.nut", TestPattern(size, kFrames) + options);
        const Stream stream = ReadStream(path, code, size);
        DecoderRig rig(MakeCom<CORVVideoDecFilter>());
        rig.AddInput(stream.type);
        rig.Start();
        SendAll(rig, stream);
        const auto samples = rig.Finish();
        // Psnr is infinite only for identical pictures, so a limit of INFINITY demands equality to
        // the last bit.
        ExpectPictures(PicturesOf(samples), ReferencePictures(path, size), INFINITY);
        EXPECT_EQ(StartsOf(samples), EvenTimes(kFrames));
    }
}

TEST(ORVVideoDec, StartsAfreshAfterASeekAndFollowsTheStreamsAspect)
{
    const Stream stream = ReadStream(Mpeg4File(), "DIVX", {200, 120});
    DecoderRig rig(MakeCom<CORVVideoDecFilter>());
    EXPECT_EQ(rig.Pin(0).QueryAccept(VideoType({MEDIATYPE_Video, MEDIASUBTYPE_H264}, kSmallSize)), S_FALSE);
    rig.AddInput(stream.type);
    rig.Start();
    SendAll(rig, stream, 100 * kFrameTime);

    // The first pass was stamped from frame 100 on. As exactly twelve times from 0 are expected at
    // the end, the flush must clear both the captured samples and the pictures the decoder held
    // back.
    rig.Input().DeliverBeginFlush();
    rig.Input().DeliverEndFlush();
    rig.Input().DeliverNewSegment(0, kMaxTime, 1);
    SendAll(rig, stream);
    const auto samples = rig.Finish();
    EXPECT_EQ(StartsOf(samples), EvenTimes(kFrames));
    // The stream's pixels are 10:11, so the aspect is 200 * 10 : 120 * 11 = 2000 : 1320 = 50 : 33.
    EXPECT_EQ(GetVideoFrameSize(samples.at(0).type), (VideoFrameSize{200, 120, 50, 33}));
}

TEST(ORVVideoDec, IsChosenBeforeTheStockDecoder)
{
    RegisterStockFilters();
    RegisterVideoDecoders();
    const auto best = [](const GUID& subtype) {
        return SystemFilterMapper().EnumMatchingFilters({.inputTypes = {{MEDIATYPE_Video, subtype}}}).at(0).clsid;
    };
    EXPECT_EQ(best(FourCCGuid(FourCC("XVID"))), CORVVideoDecFilter::kClsid);
    EXPECT_EQ(best(MEDIASUBTYPE_H264), CLSID_AVIDec);
}

} // namespace
