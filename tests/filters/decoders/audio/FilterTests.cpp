/*
 * Checks what the decoder filter does around the decoding itself: converting levels, timing its
 * output, turning types down and keeping settings. The level and time tests send small hand-made
 * LPCM packets through Decode, so that the expected values can be worked out on paper. The other
 * two talk to the filter and its settings page without playing anything.
 */
#include "Decoding.h"
#include "platform/base/KeyStore.h"
#include "support/Demux.h"
#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

constexpr char kKey[] = "Software\\Brannel\\Filters\\MPEG Audio Decoder";

// The packet size is the whole length, so all the bytes arrive as one packet.
CodedStream Lpcm(const Bytes& bytes)
{
    return {WaveType(MEDIASUBTYPE_DVD_LPCM_AUDIO, 2, 16), PacketsOf(bytes, bytes.size())};
}

TEST(Levels, AreRoundedNormalisedAndBoosted)
{
    const auto decoder = [](DecoderSampleFormat format, bool normalize, float boost) {
        auto filter = MakeCom<CMpaDecFilter>();
        filter->SetOutputSampleFormat(format);
        filter->SetNormalizing(normalize);
        filter->SetBoostFactor(boost);
        return filter;
    };
    // One stereo frame of big-endian samples: 0x4000 is 16384, half of full scale, and 0xE000 is
    // -8192, minus a quarter.
    const CodedStream halfAndQuarter = Lpcm({0x40, 0, 0xE0, 0});
    const auto decode = [&](auto... settings) { return PayloadOf(Decode(halfAndQuarter, decoder(settings...))); };

    // Neither setting is taken at its word: format 7 gives 16-bit samples, and a boost of 0.5
    // leaves the level alone, where halving would give 8192 and -4096.
    EXPECT_THAT(ValuesOf<int16_t>(decode(DecoderSampleFormat(7), false, 0.5f)), ElementsAre(16384, -8192));
    EXPECT_THAT(decode(DecoderSampleFormat::Pcm24, false, 1.0f), ElementsAre(0, 0, 0x40, 0, 0, 0xE0));
    // Normalising doubles the levels to 1 and -0.5, and a boost of 10 takes both past full scale.
    // They are clipped evenly, to -INT32_MAX and not to INT32_MIN.
    EXPECT_THAT(ValuesOf<int32_t>(decode(DecoderSampleFormat::Pcm32, true, 10.0f)), ElementsAre(INT32_MAX, -INT32_MAX));
    // The peak of 0.5 is raised to 1, and the other channel is doubled with it to keep the
    // balance.
    EXPECT_THAT(ValuesOf<float>(decode(DecoderSampleFormat::IeeeFloat, true, 1.0f)), ElementsAre(1, -0.5));
}

TEST(Times, RunOnThroughJitterAndFollowJumps)
{
    constexpr REFERENCE_TIME kMs = kUnitsPerMillisecond;
    const Bytes tenMs(480 * 4);
    CodedStream stream = Lpcm(tenMs);
    // Seven packets give four samples. The one at -10 ms yields nothing; the next, stamped 50, is
    // near enough to run on at 0, and the untimed third follows at 10. The fourth is 150 ms past
    // the expected 20, so its own time of 170 is taken. After the discontinuity nothing comes out
    // until a packet with a time, at 200, which carries the mark.
    stream.packets = {
        {tenMs, {.start = -10 * kMs}}, {tenMs, {.start = 50 * kMs}},     {tenMs, {}},
        {tenMs, {.start = 170 * kMs}}, {tenMs, {.discontinuity = true}}, {tenMs, {}},
        {tenMs, {.start = 200 * kMs}},
    };
    std::vector<std::pair<int, bool>> delivered;
    for (const CapturedSample& sample : Decode(stream, MakeCom<CMpaDecFilter>()))
        delivered.emplace_back(*sample.properties.start / kMs, sample.properties.discontinuity);
    EXPECT_THAT(delivered,
                ElementsAre(std::pair(0, true), std::pair(10, false), std::pair(170, false), std::pair(200, true)));
}

TEST(Types, ThatCannotBeDecodedAreRefused)
{
    CMediaType packedMp3 = WaveType(MEDIASUBTYPE_MP3, 2);
    packedMp3.majortype = MEDIATYPE_MPEG2_PES;
    CMediaType vorbis{MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2};
    // The three header sizes claim far more than the 40 bytes that follow the format, the last of
    // them the largest 32-bit number.
    vorbis.SetFormat(VORBISFORMAT2{2, 48000, 0, {30, 1000, UINT32_MAX}}, Bytes(40));

    const auto decoder = MakeCom<CMpaDecFilter>();
    // The others lack a format, lack AAC's codec data, or have 24-bit LPCM, an interleave of 0,
    // three ADPCM channels, or an interleave of 24, which is no multiple of the 16-byte ADPCM
    // block.
    for (const CMediaType& type :
         {packedMp3, vorbis, CMediaType{MEDIATYPE_Audio, MEDIASUBTYPE_DTS}, WaveType(MEDIASUBTYPE_AAC, 2),
          WaveType(MEDIASUBTYPE_DVD_LPCM_AUDIO, 2, 24), Ps2Type(MEDIASUBTYPE_PS2_PCM, 2, 0),
          Ps2Type(MEDIASUBTYPE_PS2_ADPCM, 3, 16), Ps2Type(MEDIASUBTYPE_PS2_ADPCM, 2, 24)})
        EXPECT_EQ(decoder->EnumPins()[0]->QueryAccept(type), S_FALSE) << type.subtype.ToString().toStdString();
}

struct Site : CUnknown, IPropertyPageSite {
    void OnStatusChange(uint32_t) override {}
};

TEST(SettingsPage, ChangesTheFilterWhichStoresTheValues)
{
    const OwnOffscreenApplication<QApplication> application;
    {
        // Made first, so it goes last, after the changed decoder has stored its values. Were it to
        // store its defaults then, the checks below would fail.
        const auto untouched = MakeCom<CMpaDecFilter>();
        const auto decoder = MakeCom<CMpaDecFilter>();
        decoder->SetBoostFactor(2);
        // The site and the sheet are declared before the page, so they outlive it.
        Site site;
        QWidget sheet;
        const auto page = decoder->CreatePage(decoder->GetPages().at(0));
        page->SetPageSite(&site);
        page->SetObjects({decoder});
        ASSERT_EQ(page->Activate(sheet, {{}, page->GetPageInfo().size}), S_OK);
        sheet.show();

        // Controls are found by their order on the page; moving one there changes which setting is
        // reached here.
        const auto lists = sheet.findChildren<QComboBox*>();
        lists[0]->setCurrentText("IEEE Float");
        lists[1]->setCurrentText("3 Front + 2 Rear");
        sheet.findChildren<QCheckBox*>().first()->click();
        sheet.findChildren<QCheckBox*>().last()->click();
        sheet.findChildren<QRadioButton*>().last()->click();
        // The choices are applied after the controls are gone, so the page or the filter must have
        // taken them by then.
        page->Deactivate();
        EXPECT_EQ(page->Apply(), S_OK);
    }
    // Read after the scope has closed, since the decoder stores its values when it goes. The boost
    // of 2 is kept as the bits of a float, 0x40000000, and 0x17 is layout 7 with the LFE flag.
    for (const auto& [name, value] : std::map<QString, uint32_t>{{"SampleFormat", 3},
                                                                 {"Boost", 0x40000000},
                                                                 {"Ac3SpeakerConfig", 0x17},
                                                                 {"DtsSpeakerConfig", -2},
                                                                 {"AacSpeakerConfig", 0}})
        EXPECT_EQ(KeyStore::Current().Get<uint32_t>(kKey, name), value) << name.toStdString();
    // The negative layout must survive its trip through an unsigned value.
    EXPECT_EQ(MakeCom<CMpaDecFilter>()->GetSpeakerLayout(SurroundFormat::Dts), -2);
}

} // namespace
