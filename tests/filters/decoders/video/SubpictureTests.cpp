/*
 * Checks how CMpeg2DecFilter draws subpictures on decoded video. The DvdSubpictures tests split a
 * program stream into its packs and send subpictures and video to separate input pins, with times
 * counted from the first picture. The SubpictureUnits tests hand single units in three formats
 * straight to a pin and render them on a small grey frame. Both find the result with DrawnArea,
 * which looks for luma that is not grey.
 */
#include "DecoderRig.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "platform/graph/MemAllocator.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <gtest/gtest.h>

#include <QRect>

namespace {

constexpr QSize kSize(720, 576);
constexpr QRect kCaption(100, 400, 300, 120);
// The luma of mid-grey in video range: 16 + 128 * 219 / 255, rounded.
constexpr int kGrey = 126;
constexpr size_t kPackSize = 2048;

/// A second of grey, with a caption from 0.2 to 0.6 s that is too detailed for one pack.
Bytes DvdStream()
{
    return FileContents(Fixture("subpicture.mpg", R"(
        ffmpeg -v error -f lavfi -i color=gray:s=720x576:r=25 -frames:v 25 -c:v mpeg2video -f dvd plain.mpg
        convert -size 300x120 pattern:gray50 -fill red -opaque black PNG32:caption.png
        echo '<subpictures format="PAL"><stream><spu start="00:00:00.20" end="00:00:00.60" image="caption.png"
              xoffset="100" yoffset="400"/></stream></subpictures>' > captions.xml
        spumux captions.xml < plain.mpg > "$OUT")"));
}

std::optional<REFERENCE_TIME> PresentationTime(ByteSpan pack)
{
    // Skips the 14 bytes of pack header, the stuffing counted in the low three bits of byte 13,
    // and the 7 bytes before the flags that tell whether a time is present.
    ByteReader in(pack.subspan(14 + (pack[13] & 7) + 7));
    const bool present = in.U8() & 0x80;
    in.Skip(1);
    const int64_t high = in.U8() >> 1 & 7;
    const int64_t middle = in.U16BE() >> 1;
    // The 33 bits of the time come in parts of 3, 15 and 15, each followed by a marker bit that
    // the shifts drop. 90 kHz becomes units of 100 ns: 90000 * 1000 / 9 = 10000000, one second.
    return present ? std::optional((high << 30 | middle << 15 | in.U16BE() >> 1) * 1000 / 9) : std::nullopt;
}

/// The rectangle round the pixels that are not grey.
QRect DrawnArea(ByteSpan picture, QSize size = kSize)
{
    QRect area;
    // Only the luma plane is read, since it comes first. Differences up to 4 pass as coding noise,
    // and a picture without any larger one gives a null rectangle.
    for (int i = 0; i < size.width() * size.height(); ++i) {
        if (std::abs(picture[size_t(i)] - kGrey) > 4)
            area |= QRect(i % size.width(), i / size.width(), 1, 1);
    }
    return area;
}

class DvdSubpictures : public testing::Test {
protected:
    DvdSubpictures()
    {
        m_rig.AddInput(VideoType({MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_MPEG2_VIDEO}, kSize));
        m_subpictures = &m_rig.AddInput({MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIASUBTYPE_DVD_SUBPICTURE, FORMAT_None}, 2);
        m_rig.Start();
    }

    /// Sends the packs of one stream, with times that count from the first picture.
    void SendPacks(CBaseOutputPin& pin, uint8_t streamId)
    {
        for (ByteReader in(m_stream); !in.AtEnd();) {
            const ByteSpan pack = in.Take(kPackSize);
            // The last byte of the start code that follows the pack header.
            const uint8_t id = pack[14 + (pack[13] & 7) + 3];
            // Taken from the video even while subpictures are sent, so both streams share one
            // origin whichever goes first. A video pack with a time must therefore precede the
            // first timed pack of the wanted stream.
            if (id == kVideo && !m_origin)
                m_origin = PresentationTime(pack);
            if (id != streamId)
                continue;
            const auto time = PresentationTime(pack);
            pin.Deliver(*MakeSample(pack, {.start = time ? std::optional(*time - *m_origin) : std::nullopt}));
        }
    }

    template <class Value>
    void Set(SubpictureProperty id, const Value& value)
    {
        EXPECT_EQ(ComQuery<IKsPropertySet>(&m_rig.Pin(2))->Set(AM_KSPROPSETID_DvdSubPic, id, BytesOf(value)), S_OK);
    }

    static constexpr uint8_t kVideo = 0xE0;
    static constexpr uint8_t kPrivate = 0xBD;

    const Bytes m_stream = DvdStream();
    std::optional<REFERENCE_TIME> m_origin;
    DecoderRig m_rig{MakeCom<CMpeg2DecFilter>()};
    CBaseOutputPin* m_subpictures;
};

TEST_F(DvdSubpictures, AppearWhereAndWhenTheyShould)
{
    // Subpictures go first, so that they are waiting when the pictures they belong to are decoded.
    // At 25 pictures a second, 0.2 to 0.6 s covers pictures 5 to 14.
    SendPacks(*m_subpictures, kPrivate);
    SendPacks(m_rig.Input(), kVideo);
    const auto samples = m_rig.Finish();
    ASSERT_EQ(StartsOf(samples), EvenTimes(25));
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(DrawnArea(samples[i].data), i >= 5 && i < 15 ? kCaption : QRect()) << i;

    // The chequer alternates along the rows and between the fields.
    const uint8_t* corner = &samples[5].data[size_t(kCaption.y() * kSize.width() + kCaption.x())];
    EXPECT_NE(corner[0], corner[1]);
    EXPECT_EQ(corner[0], corner[kSize.width() + 1]);
}

TEST_F(DvdSubpictures, StayHiddenWhileTheDisplayIsOff)
{
    Set(AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON, 0);
    SendPacks(*m_subpictures, kPrivate);
    SendPacks(m_rig.Input(), kVideo);
    // Picture 8 is at 0.32 s, when the caption would otherwise show.
    EXPECT_EQ(DrawnArea(m_rig.Finish().at(8).data), QRect());
}

TEST_F(DvdSubpictures, HighlightShowsThePictureAgainWithItsAreaInThePalettesColour)
{
    AM_PROPERTY_SPPAL palette;
    palette[9] = {.Y = 222};
    Set(AM_PROPERTY_DVDSUBPIC_PALETTE, palette);
    SendPacks(*m_subpictures, kPrivate);
    const Bytes still = FileContents(FfmpegFixture("still.m2v", "-f lavfi -i color=gray:s=720x576:r=25 -frames:v 1"));
    // The time of 0.32 s lies within the caption's. The sequence end code after it makes the
    // decoder release the picture without waiting for another.
    m_rig.Send(still, {.start = 8 * kFrameTime});
    m_rig.Send(Bytes{0, 0, 1, 0xB7});
    ASSERT_EQ(m_rig.Sink().Count(), 1u);

    // No new video arrives from here on, so each change of the highlight has to deliver the still
    // again. The empty highlight takes the first one back, which makes three samples.
    Set(AM_PROPERTY_DVDSUBPIC_HLI, AM_PROPERTY_SPHLI{1, 0, 27000, 0, 120, 410, 160, 430, {{0x99, 0x99}, {0x88, 0x88}}});
    Set(AM_PROPERTY_DVDSUBPIC_HLI, AM_PROPERTY_SPHLI());
    const auto samples = m_rig.Sink().Samples();
    ASSERT_EQ(samples.size(), 3u);
    // The rest of the caption stays as it was drawn.
    const QRect button(120, 410, 40, 20);
    for (int y = kCaption.top(); y <= kCaption.bottom(); ++y)
        for (int x = kCaption.left(); x <= kCaption.right(); ++x) {
            const size_t at = size_t(y * kSize.width() + x);
            // Inside the button the palette's 222 is mixed half and half with the grey: (126 +
            // 222) / 2 = 174. Its right and lower limits, 160 and 430, are exclusive.
            ASSERT_EQ(samples[1].data[at], button.contains(x, y) ? (kGrey + 222) / 2 : samples[0].data[at])
                << x << ", " << y;
        }
    EXPECT_EQ(DrawnArea(samples[1].data), kCaption);
    EXPECT_TRUE(samples[2].data == samples[0].data);
}

/// White, 6 x 2 pixels, shown for a second.
const std::pair<GUID, QByteArray> kUnits[] = {
    {MEDIASUBTYPE_DVD_SUBPICTURE,
     QByteArray::fromHex("0026 0008 0001 0001 0000 0020 01 03 0010 04 00F0 05 01D022 02F030 06 0004 0006 FF"
                         "0057 0020 02 FF")},
    {MEDIASUBTYPE_CVD_SUBPICTURE,
     QByteArray::fromHex("0024 0008 D901 D901 04015F90 1700280A 1F00400C 25EB8080 370000F0 47000004 4F000006")},
    {MEDIASUBTYPE_SVCD_SUBPICTURE,
     QByteArray::fromHex("70800000 0027 2E00 00015F90 000A000A 00060002 00808000 EB8080F0 00808000 00808000 00 0002"
                         "5550 5550")},
};

/// What a pin of its own draws of one unit on a grey frame.
QRect Drawn(CMpeg2DecFilter& filter, const GUID& subtype, ByteSpan unit, REFERENCE_TIME time)
{
    // A new pin for each call, so that no unit from an earlier call can be drawn.
    CSubpicInputPin pin(filter, {});
    pin.SetMediaType({MEDIATYPE_Video, subtype});
    // The filter must have left the stopped state before the pin is given a sample.
    filter.Pause();
    pin.Receive(*MakeSample(unit, {.start = 0}));

    mpeg2::Frame frame({64, 64});
    // Fills the luma plane only, up to where the next plane starts; DrawnArea reads nothing else.
    std::fill(frame.Plane(0), frame.Plane(1), kGrey);
    pin.RenderSubpictures(time, frame, true);
    return DrawnArea({frame.Plane(0), frame.Plane(1)}, frame.Size());
}

TEST(SubpictureUnits, AreDrawnUntilTheirDurationIsOver)
{
    CMpeg2DecFilter filter;
    for (const auto& [subtype, unit] : kUnits) {
        SCOPED_TRACE(unit.toHex().data());
        // The three formats describe the same picture, so one rectangle serves for all. It must
        // still be there after 0.9 s and be gone at exactly one second.
        EXPECT_EQ(Drawn(filter, subtype, AsBytes(unit), kUnitsPerSecond * 9 / 10), QRect(29, 47, 6, 2));
        EXPECT_EQ(Drawn(filter, subtype, AsBytes(unit), kUnitsPerSecond), QRect());
    }
}

TEST(SubpictureUnits, SurviveDamage)
{
    CMpeg2DecFilter filter;
    for (uint32_t seed = 0; seed < VariantCount(500); ++seed) {
        // What gets drawn does not matter here; the damaged sizes and offsets just must not lead
        // the pin outside the unit or the frame.
        for (const auto& [subtype, unit] : kUnits)
            Drawn(filter, subtype, Mutate(AsBytes(unit), seed), 0);
        const Bytes pack = Mutate(
            AsBytes(QByteArray::fromHex("000001BA 440004000401 0189C3 F8 000001BD 000A 8180 05 2100010001 20 11")),
            seed);
        // Stripping can only remove bytes, so even false lengths in the headers may not make the
        // result longer than the pack.
        ASSERT_LE(CDecoderInputPin::StripPesHeaders(pack, {MEDIATYPE_MPEG2_PACK}).size(), pack.size());
    }
}

} // namespace
