#include "Picture.h"
#include "subtitles/SubtitleInputPin.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

struct RecordingPin : CSubtitleInputPin {
    using CSubtitleInputPin::CSubtitleInputPin;

    void AddSubStream(ISubStream& stream) override { subtitle = &dynamic_cast<CRenderedTextSubtitle&>(stream); }
    void RemoveSubStream(ISubStream&) override { subtitle = nullptr; }
    void InvalidateSubtitle(REFERENCE_TIME from, ISubStream&) override { invalidFrom = from; }

    ComPtr<CRenderedTextSubtitle> subtitle;
    REFERENCE_TIME invalidFrom = 0;
};

/// A paused filter whose subtitle pin is connected with that type.
struct Receiver : CBaseFilter {
    explicit Receiver(const CMediaType& type)
        : CBaseFilter(GUID_NULL), source(MakeCom<CScriptedSource>(type, std::vector<CapturedSample>()))
    {
        EXPECT_EQ(source->Output().Connect(pin, &type), S_OK);
        pin.Allocator()->Commit();
        Pause();
    }
    ~Receiver() override
    {
        Stop();
        source->Output().Disconnect();
        pin.Disconnect();
        EXPECT_FALSE(pin.subtitle);
    }

    std::vector<CBasePin*> Pins() override { return {&pin}; }

    /// Sends the text for the first to the second second of the segment.
    void Send(std::string_view text)
    {
        const ComPtr<IMediaSample> sample = *pin.Allocator()->GetBuffer();
        sample->SetData(AsBytes(text));
        sample->Properties().SetTime(kUnitsPerSecond, 2 * kUnitsPerSecond);
        EXPECT_EQ(pin.Receive(*sample), S_OK);
    }

    CCritSec subtitleLock;
    RecordingPin pin{*this, subtitleLock};
    ComPtr<CScriptedSource> source;
};

CMediaType SubtitleType(const GUID& subtype, std::string_view header = {})
{
    CMediaType type{MEDIATYPE_Subtitle, subtype};
    type.SetFormat(SUBTITLEINFO{.IsoLang = "eng", .TrackName = u"Lyrics"}, AsBytes(header));
    return type;
}

} // namespace

TEST(SubtitleInputPin, DrawsEventsInTheStylesOfTheHeaderAtTheirMediaTime)
{
    Receiver receiver(
        SubtitleType(MEDIASUBTYPE_ASS,
                     "[Script Info]\nScriptType: v4.00+\nPlayResX: 400\nPlayResY: 300\n"
                     "[V4+ Styles]\nStyle: 红,Arial,20,&H000000FF,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n"));
    CRenderedTextSubtitle& subtitle = *receiver.pin.subtitle;
    receiver.Send("0,0,Default,,0,0,0,,before the seek");
    receiver.pin.NewSegment(10 * kUnitsPerSecond, kMaxTime, 2);
    receiver.Send("too,few,fields");
    receiver.Send(R"(7,1,红,,30,0,40,,{\clip(0,0,400,300)\p1}m 0 0 l 10 0 10 10 0 10)");

    EXPECT_EQ(subtitle.GetStreamInfo(0)->name, QString("English, Lyrics"));
    ASSERT_EQ(subtitle.entries.size(), 1u);
    EXPECT_EQ(receiver.pin.invalidFrom, 12 * kUnitsPerSecond);
    EXPECT_EQ(subtitle.GetStop(subtitle.GetStartPosition(0, 25), 25), 14 * kUnitsPerSecond);
    const Picture picture(subtitle, 13'000);
    EXPECT_EQ(picture.Box(), QRect(30, 40, 10, 10));
    EXPECT_EQ(picture.Count(0xFF0000), 100);
}

TEST(SubtitleInputPin, ReadsEachKindOfPayload)
{
    const CMediaType plain{MEDIATYPE_Text, GUID_NULL, FORMAT_None};
    const std::pair<CMediaType, std::string_view> cases[] = {
        {SubtitleType(MEDIASUBTYPE_UTF8), "Café, two\r\nlines\0junk"sv},
        {SubtitleType(MEDIASUBTYPE_ASS2, "no script"), "0,0,Text,,1,2,3,4,,Café, two\\Nlines"},
        {plain, "Caf\xE9, two\nlines"},
        {plain, "BRN2\0\2\0\4\0\0\0A\0\0\0\4\0\x31\0\0\0"
                "1\n00:00:01,000 --> 00:00:02,000\nCafé, two\nlines\n"sv},
    };
    for (const auto& [type, payload] : cases) {
        Receiver receiver(type);
        receiver.Send(payload);
        ASSERT_EQ(receiver.pin.subtitle->entries.size(), 1u) << payload;
        EXPECT_EQ(receiver.pin.subtitle->GetStrW(0, true), QString("Café, two\\Nlines"));
        EXPECT_GT(Picture(*receiver.pin.subtitle, 1500).Area(), 0);
    }
}
