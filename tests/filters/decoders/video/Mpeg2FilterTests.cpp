/*
 * Feeds MPEG-2 streams made by ffmpeg through CMpeg2DecFilter and compares the samples with
 * ffmpeg's own decoding or with values worked out by hand. The fixture connects the input at 176 x
 * 144; Play then starts the output, sends a whole file from time 0 and returns what was captured.
 * Tests that need another input size, sink or filter setup build their own DecoderRig. Settings
 * and quality messages come before the stream, so that they hold from its first picture.
 */
#include "DecoderRig.h"
#include "Pictures.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "platform/base/KeyStore.h"
#include "platform/graph/ClassIds.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <gmock/gmock.h>

using namespace testing;

namespace {

constexpr MediaTypePair kMpeg2{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO};
constexpr size_t kLumaBytes = kSmallSize.width() * kSmallSize.height();

/// Takes I420 of one size, or of any, but cannot be reconnected while it runs.
class CPlainSink final : public CBaseFilter {
public:
    // With onlyWidth 0 any width is accepted. The class id lets a test pose as a particular
    // renderer.
    explicit CPlainSink(const CLSID& clsid = {}, int onlyWidth = 0) : CBaseFilter(clsid), input(*this, onlyWidth) {}

    std::vector<CBasePin*> Pins() override { return {&input}; }

    struct Input final : CBaseInputPin {
        Input(CBaseFilter& filter, int width) : CBaseInputPin(filter, "In"), onlyWidth(width) {}

        HRESULT CheckMediaType(const CMediaType& type) override
        {
            return !onlyWidth || GetVideoFrameSize(type)->width == onlyWidth ? S_OK : E_FAIL;
        }
        HRESULT Receive(IMediaSample& sample) override
        {
            // The base class goes first, so that a type arriving with the sample is already the
            // current one when its width is recorded.
            const HRESULT result = CBaseInputPin::Receive(sample);
            widths.push_back(GetVideoFrameSize(CurrentMediaType())->width);
            return result;
        }

        const int onlyWidth;
        std::vector<int> widths;
    } input;
};

class Mpeg2Filter : public Test {
protected:
    Mpeg2Filter() { m_rig.AddInput(VideoType(kMpeg2, kSmallSize)); }

    std::vector<CapturedSample> Play(const QString& path, const GUID& output = MEDIASUBTYPE_I420)
    {
        m_rig.Start(output);
        EXPECT_EQ(m_rig.Send(FileContents(path), {.start = 0}), S_OK);
        return m_rig.Finish();
    }

    static QString InterlacedStream()
    {
        // Even rows form the top field, so picture 3 has 40 + 20 * 3 = 100 there and 200 in the
        // odd rows. One pixel thus tells which field a row came from.
        return FfmpegFixture("fields.m2v",
                             "-f lavfi -i 'color=s=176x160:r=25,geq=lum=40+20*N+100*mod(Y\\,2):cb=128:cr=128' "
                             "-frames:v 4 -c:v mpeg2video -q:v 1 -flags +ildct+ilme -top 1");
    }

    static QString LargerStream()
    {
        return FfmpegFixture("larger.m2v", TestPattern({208, 160}, 5) + "-c:v mpeg2video -bf 2");
    }

    /// Before the filter, which stores its settings when it goes.
    KeyStore m_store;
    KeyStoreRedirect m_redirect{m_store};
    ComPtr<CMpeg2DecFilter> m_filter = MakeCom<CMpeg2DecFilter>();
    DecoderRig m_rig{m_filter};
};

TEST_F(Mpeg2Filter, DeliversEveryPictureOnTimeAcrossAChangeOfSize)
{
    auto expected = ReferencePictures(SmallMpeg2Stream(), kSmallSize);
    std::ranges::copy(ReferencePictures(LargerStream(), {208, 160}), std::back_inserter(expected));
    EXPECT_EQ(m_rig.Pin(1).EnumMediaTypes().size(), 28u);

    m_rig.Start();
    m_rig.Send(FileContents(SmallMpeg2Stream()), {.start = 0});
    // Sent without a time, so the filter has to count on: the first larger picture is due after 19
    // frame times.
    m_rig.Send(FileContents(LargerStream()));
    const auto samples = m_rig.Finish();
    ExpectPictures(PicturesOf(samples), expected);
    EXPECT_EQ(StartsOf(samples), EvenTimes(expected.size()));
    EXPECT_EQ(GetVideoFrameSize(samples.back().type)->width, 208);
}

TEST_F(Mpeg2Filter, NewSizeRidesOnASampleOrFailsWhenRefused)
{
    // Both sinks connect at 176 x 144, but the stream is 208 x 160 from its first picture. The
    // sink with 0 takes the new size; the one with 176 refuses it, so Send must fail and no sample
    // may arrive.
    for (const int onlyWidth : {0, kSmallSize.width()}) {
        DecoderRig rig(MakeCom<CMpeg2DecFilter>());
        rig.AddInput(VideoType(kMpeg2, kSmallSize));
        const auto sink = MakeCom<CPlainSink>(CLSID(), onlyWidth);
        ASSERT_EQ(rig.AddOutput(*sink), S_OK);
        rig.Run();
        EXPECT_EQ(Failed(rig.Send(FileContents(LargerStream()), {.start = 0})), onlyWidth != 0);
        EXPECT_EQ(sink->input.widths.empty(), onlyWidth != 0);
        EXPECT_THAT(sink->input.widths, Each(208));
    }
}

TEST_F(Mpeg2Filter, ConvertsToEachOutputFormat)
{
    // An odd size, of which the even part is delivered.
    const QString path =
        FfmpegFixture("odd.m2v", "-f lavfi -i 'gradients=s=171x99:c0=red:c1=blue:x0=0:y0=0:x1=170:y1=98' "
                                 "-frames:v 1 -c:v mpeg2video -q:v 2");
    // 170 pixels take 340 bytes at two bytes each and 510 at three. RGB bitmaps are stored bottom
    // row first, hence vflip, and YV12 has V before U, hence swapuv. A limit of 0 still catches a
    // wrong size, for which Psnr returns exactly 0.
    const struct {
        GUID subtype;
        const char* filters;
        size_t rowBytes;
        double leastPsnr;
    } cases[] = {
        {MEDIASUBTYPE_YV12, "swapuv", 170, 48},
        {MEDIASUBTYPE_YUY2, "format=yuyv422", 340, 40},
        {MEDIASUBTYPE_RGB24, "vflip,format=bgr24", 510, 35},
        {MEDIASUBTYPE_RGB555, "vflip,format=rgb555le", 340, 0},
    };
    for (const auto& [subtype, filters, rowBytes, leastPsnr] : cases) {
        SCOPED_TRACE(filters);
        DecoderRig rig(MakeCom<CMpeg2DecFilter>());
        rig.AddInput(VideoType(kMpeg2, {171, 99}));
        rig.Start(subtype);
        rig.Send(FileContents(path), {.start = 0});
        const Bytes picture = rig.Finish().at(0).data;

        Bytes unpadded;
        // DIB rows end on a multiple of four bytes, so the 510 of RGB24 are padded to 512. The 340
        // of RGB555 need no padding.
        const size_t pitch = subtype == MEDIASUBTYPE_RGB24 ? size_t(DibPitch(170, 24)) : rowBytes;
        for (ByteReader in(picture); !in.AtEnd();)
            Append(unpadded, in.Take(pitch).first(rowBytes));
        const QByteArray expected =
            FfmpegOutput("-i " + Quoted(path) + " -vf crop=170:98:0:0," + filters + " -f rawvideo");
        EXPECT_GT(Psnr(unpadded, AsBytes(expected)), leastPsnr);
        if (subtype == MEDIASUBTYPE_RGB555) { // The highest byte has five bits of red under an unused one.
            EXPECT_NEAR(unpadded[1] >> 2, uint8_t(expected[1]) >> 2, 1);
        }
    }
}

TEST_F(Mpeg2Filter, WaitsForAKeyFrameAfterADiscontinuity)
{
    const Bytes stream = FileContents(SmallMpeg2Stream());
    const auto all = ReferencePictures(SmallMpeg2Stream(), kSmallSize);
    m_rig.Start();
    // From inside the first group. The second is open: two B pictures come before its I picture, the seventh.
    m_rig.Send(ByteSpan(stream).subspan(500), {.start = 0, .discontinuity = true});
    ExpectPictures(PicturesOf(m_rig.Finish()), {all.begin() + 6, all.end()});
}

TEST_F(Mpeg2Filter, DropsBPicturesWhileLate)
{
    // Dropping has to stay on although the second message reports only 50 ms. Without the B
    // pictures, numbers 0, 3, 6 and so on up to 18 remain: seven, three frame times apart.
    ComQuery<IQualityControl>(&m_rig.Pin(1))->Notify({.late = 150 * kUnitsPerMillisecond});
    ComQuery<IQualityControl>(&m_rig.Pin(1))->Notify({.late = 50 * kUnitsPerMillisecond});
    EXPECT_EQ(StartsOf(Play(SmallMpeg2Stream())), EvenTimes(7, 3 * kFrameTime));
}

TEST_F(Mpeg2Filter, ScalesTimesByTheTrickPlayRate)
{
    const auto properties = ComQuery<IKsPropertySet>(&m_rig.Pin(0));
    const AM_SimpleRateChange twiceAsFast{.Rate = 5000};
    // The rate is refused until AM_RATE_CorrectTS has been set, so the call is repeated
    // afterwards. A rate of 5000 then halves the times.
    EXPECT_EQ(properties->Set(AM_KSPROPSETID_TSRateChange, AM_RATE_SimpleRateChange, BytesOf(twiceAsFast)),
              E_PROP_ID_UNSUPPORTED);
    properties->Set(AM_KSPROPSETID_TSRateChange, AM_RATE_CorrectTS, BytesOf(1));
    properties->Set(AM_KSPROPSETID_TSRateChange, AM_RATE_SimpleRateChange, BytesOf(twiceAsFast));
    EXPECT_EQ(StartsOf(Play(SmallMpeg2Stream())), EvenTimes(kSmallFrames, kFrameTime / 2));
}

TEST_F(Mpeg2Filter, Deinterlaces)
{
    // Picture n has 40 + 20 n in its top field and 100 more in its bottom field.
    const struct {
        // The fourth sample is picture 3, with fields of 100 and 200. Auto blends them to 150.
        // FieldShift pairs its top field with the bottom field of picture 2, 140 + 40 = 180. Bob
        // makes a sample of each field, so its fourth is the bottom field of picture 1, 140 + 20 =
        // 160. With leftToRenderer the fields stay woven even for Bob.
        DeinterlaceMethod method;
        bool leftToRenderer;
        size_t count;
        int top; ///< Of the fourth sample.
        int bottom;
    } cases[] = {
        {DeinterlaceMethod::Weave, false, 4, 100, 200}, {DeinterlaceMethod::Auto, false, 4, 150, 150},
        {DeinterlaceMethod::Bob, false, 8, 160, 160},   {DeinterlaceMethod::FieldShift, false, 4, 100, 180},
        {DeinterlaceMethod::Bob, true, 4, 100, 200},
    };
    for (const auto& [method, leftToRenderer, count, top, bottom] : cases) {
        SCOPED_TRACE(int(method));
        const auto filter = MakeCom<CMpeg2DecFilter>();
        filter->SetDeinterlaceMethod(method);
        filter->SetInterlaced(leftToRenderer);
        DecoderRig rig(filter);
        rig.AddInput(VideoType(kMpeg2, {176, 160}));
        rig.Start();
        rig.Send(FileContents(InterlacedStream()), {.start = 0});
        const auto samples = rig.Finish();
        // Bob's eight samples share the time of four pictures. A wrong count must stop here,
        // because samples[3] is read next.
        ASSERT_EQ(StartsOf(samples), EvenTimes(count, 4 * kFrameTime / REFERENCE_TIME(count)));
        EXPECT_NEAR(samples[3].data[176 * 20], top, 2);
        EXPECT_NEAR(samples[3].data[176 * 21], bottom, 2);
        EXPECT_EQ(samples[3].properties.typeSpecificFlags,
                  leftToRenderer ? AM_VIDEO_FLAG_FIELD1FIRST | AM_VIDEO_FLAG_P_SAMPLE : 0u);
    }
}

TEST_F(Mpeg2Filter, WeavesPulledDownFilmAndTimesItsFields)
{
    // Marks every picture as progressive, and every second one as repeating its first field.
    Bytes stream = FileContents(InterlacedStream());
    constexpr std::string_view kExtensionCode("\0\0\1\xB5", 4);
    bool repeat = false;
    for (size_t at = 0; (at = AsText(stream).find(kExtensionCode, at + 1)) != std::string_view::npos;) {
        // Other extensions share this start code; an identifier of 8 marks the picture coding
        // extension. In it, 0x02 of the fourth byte is repeat_first_field and 0x80 of the fifth is
        // progressive_frame. As repeat starts out false, pictures 1 and 3 get the repeated field.
        if (stream[at + 4] >> 4 != 8)
            continue;
        stream[at + 7] |= std::exchange(repeat, !repeat) ? 0x02 : 0;
        stream[at + 8] |= 0x80;
    }
    const auto samples = Play(ScratchFile("film.m2v", stream));
    // Picture 1 lasts three fields instead of two, so picture 2 starts at 1 + 1.5 = 2.5 frame
    // times.
    EXPECT_THAT(StartsOf(samples), ElementsAre(0, kFrameTime, kFrameTime * 5 / 2, kFrameTime * 7 / 2));
    // The first picture is still blended, (40 + 140) / 2 = 90. By the third the fields are woven:
    // row 20 has the top field alone, 40 + 2 * 20 = 80, where a blend would give 130.
    EXPECT_NEAR(samples.at(0).data[176 * 20], 90, 2);
    EXPECT_NEAR(samples.at(2).data[176 * 20], 80, 2);
}

TEST_F(Mpeg2Filter, AdjustsColours)
{
    m_filter->SetBrightness(-16);
    m_filter->SetContrast(1.16f);
    m_filter->SetHue(90);
    Bytes expected = ReferencePictures(SmallMpeg2Stream(), kSmallSize).at(0);
    for (size_t i = 0; i < kLumaBytes; ++i)
        expected[i] = uint8_t(std::clamp((expected[i] - 16) * 1.16, 0.0, 255.0));
    for (size_t u = kLumaBytes, v = u + kLumaBytes / 4; v < expected.size(); ++u, ++v) {
        // A quarter turn about the centre of 128 puts V in the place of U, and 256 - U in the
        // place of V. U has to be read before the next line overwrites it.
        const int turned = 256 - expected[u];
        expected[u] = std::clamp<uint8_t>(expected[v], 16, 235);
        expected[v] = uint8_t(std::clamp(turned, 16, 235));
    }
    EXPECT_GT(Psnr(Play(SmallMpeg2Stream()).at(0).data, expected), 48);
}

TEST_F(Mpeg2Filter, PassesOnClosedCaptionsThatFit)
{
    const Bytes stream = FileContents(SmallMpeg2Stream());
    const size_t firstPicture = AsText(stream).find(std::string_view("\0\0\1\0", 4));
    const auto captions = MakeCom<CCaptureSink>();
    ASSERT_EQ(m_rig.AddOutput(*captions, 3), S_OK);
    m_rig.Start();

    const QByteArray caption = QByteArray::fromHex("000001B2 434301F8 8AFF9420");
    // The first block starts like the second but is 3000 bytes longer, and the third starts
    // differently. The sink must receive the second alone, with its start code.
    for (const QByteArray& userData :
         {caption + QByteArray(3000, 'x'), caption, QByteArray::fromHex("000001B2 4741393403")}) {
        m_rig.Send(ByteSpan(stream).first(firstPicture));
        m_rig.Send(AsBytes(userData));
        m_rig.Send(ByteSpan(stream).subspan(firstPicture));
    }
    EXPECT_EQ(ToByteArray(captions->Payload()), caption);
}

TEST_F(Mpeg2Filter, BehindTheDvdNavigatorNeedsACapableRenderer)
{
    DecoderRig rig(MakeCom<CMpeg2DecFilter>(), CLSID_DVDNavigator);
    rig.AddInput(VideoType(kMpeg2, kSmallSize));
    EXPECT_EQ(rig.Pin(1).EnumMediaTypes().size(), 14u);
    // The sink itself would take any width, so the refusal has to come from the class id it
    // reports.
    EXPECT_TRUE(Failed(rig.AddOutput(*MakeCom<CPlainSink>(CLSID_VideoRenderer))));
    EXPECT_EQ(rig.AddOutput(*MakeCom<CPlainSink>(CLSID_VideoMixingRenderer9)), S_OK);
}

TEST_F(Mpeg2Filter, SurvivesDamagedStreams)
{
    const Bytes stream = FileContents(InterlacedStream());
    const GUID outputs[] = {MEDIASUBTYPE_YV12, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB32};
    for (uint32_t seed = 0; seed < VariantCount(); ++seed) {
        const auto filter = MakeCom<CMpeg2DecFilter>();
        // Modulo 5 here and modulo 3 for the output bring every method together with every output
        // within 15 seeds.
        filter->SetDeinterlaceMethod(DeinterlaceMethod(seed % 5));
        DecoderRig rig(filter);
        rig.AddInput(VideoType(kMpeg2, kSmallSize));
        rig.Start(outputs[seed % std::size(outputs)]);
        rig.Send(Mutate(stream, seed), {.start = 0});
        // The intact stream has four pictures, and at least as many samples must come out after
        // the damage, whatever the damaged one returned.
        rig.Send(stream, {.start = 0});
        ASSERT_GE(rig.Finish().size(), 4u) << seed;
    }
}

} // namespace
