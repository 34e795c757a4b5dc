/*
 * Has ffmpeg write a film with tags, two chapters and a subtitle track, then checks what the MP4
 * source reports of them. The file is played first, and the source is kept so that its titles,
 * markers, key frames and pins can be asked for afterwards.
 */
#include "filters/splitters/mp4/MP4SplitterFilter.h"
#include "support/Demux.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

TEST(Mp4Metadata, TagsChaptersKeyFramesAndTextReachThePlayer)
{
    const QString path = Fixture("tagged.mp4", R"(
        printf ';FFMETADATA1\ntitle=Song\nalbum=Album\ndate=2001\ntrack=7\ncomposer=Writer\ncomment=好\n' > tags
        printf '[CHAPTER]\nTIMEBASE=1/10\nSTART=%s\nEND=%s\ntitle=%s\n' 0 15 Verse 15 20 Chorus >> tags
        printf '1\n00:00:00,500 --> 00:00:01,500\nHello\n<b>you</b>\n' > text.srt
        ffmpeg -v error -f lavfi -i testsrc2=s=64x48:r=25:d=2 -i text.srt -i tags -map 0 -map 1 -map_metadata 2 \
            -c:v mpeg4 -g 25 -c:s mov_text -metadata:s:s language=fra -metadata:s:s handler_name=Words "$OUT"
        grep -q sbtl "$OUT")");
    const auto source = MakeCom<CMP4SourceFilter>();
    const auto streams = DemuxRun(source, path).Play();

    // The track number 7 is padded to two digits.
    EXPECT_EQ(source->Title(), "Album - 07 - Song - 2001");
    EXPECT_EQ(source->AuthorName(), "Writer");
    EXPECT_EQ(source->Description(), "好");
    // Markers count from 1, so 2 is the second chapter, which starts at 15 tenths of a second.
    EXPECT_EQ(source->GetMarkerName(2), "Chorus");
    EXPECT_EQ(source->GetMarkerTime(2), 1.5);
    EXPECT_EQ(*source->GetDuration(), 2 * kUnitsPerSecond);
    // 25 pictures a second with a key frame every 25 put them at 0 and 1 s.
    EXPECT_THAT(*source->ListKeyFrames(), ElementsAre(0, kUnitsPerSecond));

    const std::vector<CBasePin*> pins = source->Pins();
    EXPECT_EQ(pins.at(0)->Name(), "VideoHandler");
    EXPECT_EQ(pins.at(2)->Name(), "Words (fra) (plain text)");
    EXPECT_EQ(ComQuery<IDSMPropertyBag>(pins[0])->GetProperty("LANG"), "und");

    // The one text track has two pins: styled text on pin 1 and plain text, without the bold tags,
    // on pin 2.
    const CapturedSample& styled = streams.at(1).back();
    EXPECT_THAT(std::string(AsText(styled.type.BytesAfter<SUBTITLEINFO>())), testing::HasSubstr("PlayResX: 64\n"));
    EXPECT_THAT(std::string(AsText(styled.data)), testing::ContainsRegex(R"(Hello\\N.*\\b1.*you)"));
    EXPECT_EQ(styled.properties.start, kUnitsPerSecond / 2);
    EXPECT_EQ(styled.properties.stop, kUnitsPerSecond * 3 / 2);
    EXPECT_EQ(AsText(streams.at(2).at(0).data), "Hello\nyou");
}
