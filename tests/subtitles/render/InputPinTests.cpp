/*
 * Connects a subtitle input pin, sends it samples and checks the entries and pictures that come
 * out of its provider. Most tests use Receiver, which hands samples straight to the pin; the
 * Matroska test runs a whole graph instead and compares its pictures with those of the script
 * opened as a file. RecordingPin notes what the pin reports, and the tests read their provider
 * from there. Sample times count from the start of the current segment, and a new segment discards
 * what came before it.
 */
#include "Picture.h"
#include "filters/containers/matroska/MatroskaSplitterFilter.h"
#include "platform/base/CodePage.h"
#include "platform/graph/FilterGraph.h"
#include "subtitles/SubtitleInputPin.h"
#include "subtitles/hdmv/RenderedHdmvSubtitle.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/ScriptedSource.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// Stands in for the filter that would own the subtitle streams: it overrides the pin's
// notifications and only notes their arguments for the tests to look at.
struct RecordingPin : CSubtitleInputPin {
    using CSubtitleInputPin::CSubtitleInputPin;

    void AddSubStream(ISubStream& stream) override
    {
        added = &stream;
        // The cast gives null for a stream that is not text, so the tests of VobSub and Blu-ray
        // graphics use the added stream instead.
        subtitle = dynamic_cast<CRenderedTextSubtitle*>(&stream);
    }
    void RemoveSubStream(ISubStream& stream) override
    {
        // The added stream is deliberately kept here. Its reference holds the object alive, so a
        // test can still compare addresses after disconnecting.
        removed = &stream;
        subtitle = nullptr;
    }
    void InvalidateSubtitle(REFERENCE_TIME from, ISubStream&) override { invalidFrom = from; }
    HRESULT EndOfStream() override
    {
        // Signals the test's thread, which waits for this before it looks at the entries of a
        // running graph.
        ended.Set();
        return S_OK;
    }

    ComPtr<ISubStream> added;
    // Only compared with another address, so it holds no reference.
    ISubStream* removed = nullptr;
    ComPtr<CRenderedTextSubtitle> subtitle; ///< Of a text stream.
    REFERENCE_TIME invalidFrom = 0;
    CAMEvent ended;
};

struct SubtitleSink : CBaseFilter {
    SubtitleSink() : CBaseFilter(GUID_NULL) {}

    std::vector<CBasePin*> Pins() override { return {&pin}; }

    // Declared before the pin that is built with it, so it exists first and is destroyed last.
    CCritSec subtitleLock;
    RecordingPin pin{*this, subtitleLock};
};

/// A paused filter whose subtitle pin is connected with that type.
struct Receiver : SubtitleSink {
    // The source has no samples of its own and serves only as the other end of the connection;
    // Send delivers the data. The base class has already built the pin when the source connects to
    // it.
    explicit Receiver(const CMediaType& type) : source(MakeCom<CScriptedSource>(type, std::vector<CapturedSample>()))
    {
        EXPECT_EQ(source->Output().Connect(pin, &type), S_OK);
        // An allocator hands out buffers only once it is committed, and a stopped filter takes no
        // samples, so both steps must come before the first Send.
        pin.Allocator()->Commit();
        Pause();
    }
    ~Receiver() override
    {
        // The filter stops before its pin is disconnected, and each end of the connection is
        // released on its own. A test may have done this already, so the steps can run twice. The
        // last check shows that disconnecting took the text stream back.
        Stop();
        source->Output().Disconnect();
        pin.Disconnect();
        EXPECT_FALSE(pin.subtitle);
    }

    /// Sends the text for the first to the second second of the segment.
    void Send(std::string_view text) { Send(text, kUnitsPerSecond, 2 * kUnitsPerSecond); }
    // The times are relative to the segment that NewSegment began last. Data goes through a buffer
    // of the pin's allocator, as it would from an upstream filter.
    void Send(std::string_view data, REFERENCE_TIME start, REFERENCE_TIME stop)
    {
        const ComPtr<IMediaSample> sample = *pin.Allocator()->GetBuffer();
        sample->SetData(AsBytes(data));
        sample->Properties().SetTime(start, stop);
        EXPECT_EQ(pin.Receive(*sample), S_OK);
    }

    ComPtr<CScriptedSource> source;
};

// The header, such as the styles of an ASS script, follows the fixed structure in the format
// block. Language and track name are what the stream's name "English, Lyrics" is later made of.
CMediaType SubtitleType(const GUID& subtype, std::string_view header = {})
{
    CMediaType type{MEDIATYPE_Subtitle, subtype};
    type.SetFormat(SUBTITLEINFO{.IsoLang = "eng", .TrackName = u"Lyrics"}, AsBytes(header));
    return type;
}

/// Each has an entry from 0.5 to 1.5 seconds, and two that overlap from 3 to 4.
constexpr std::pair<const char*, std::string_view> kTracks[] = {
    {"track.srt", "1\n00:00:00,500 --> 00:00:01,500\n<i>Café</i>, two\nlines\n\n"
                  "2\n00:00:02,500 --> 00:00:04,000\n<font color=red>歌词</font>\n\n"
                  "3\n00:00:03,000 --> 00:00:05,000\n42\n"},
    {"track.ass", "[Script Info]\nScriptType: v4.00+\nPlayResX: 200\nPlayResY: 150\n\n[V4+ Styles]\n"
                  "Style: 红,Arial,20,&H000000FF,&H0000FF00,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,7,5,5,5,1\n\n[Events]\n"
                  "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                  "Dialogue: 0,0:00:03.00,0:00:05.00,红,Ann,30,0,0,,{\\kf100}Read first, {\\kf100}shown last\n"
                  "Comment: 0,0:00:00.00,0:00:05.00,红,,0,0,0,,Not shown\n"
                  "Dialogue: 0,0:00:02.50,0:00:04.00,红,,0,0,0,,歌词\n"
                  "Dialogue: 2,0:00:00.50,0:00:01.50,红,,0,0,40,Banner;5,One\\Ntwo\n"},
    {"track.ssa", "[Script Info]\nScriptType: v4.00\n\n[V4 Styles]\n"
                  "Style: Top,Arial,30,255,0,0,0,-1,0,1,2,1,6,10,10,10,0,0\n\n[Events]\n"
                  "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                  "Dialogue: Marked=0,0:00:00.50,0:00:01.50,*Top,,0000,0000,0050,,One, two\n"
                  "Dialogue: Marked=0,0:00:02.50,0:00:04.00,Top,,0000,0000,0000,,Three\n"
                  "Dialogue: Marked=0,0:00:03.00,0:00:05.00,Default,,0000,0000,0000,,Four\n"},
};

/// Six seconds with a key frame in each, and the script as its second track.
QString FilmWithTrack(const char* name, std::string_view script)
{
    // Five frames a second and a key frame at every fifth give the seeking test a key frame at
    // each whole second.
    const QString film = FfmpegFixture("black.mkv", "-f lavfi -i color=s=32x32:r=5:d=6 -g 5 -c:v mpeg4");
    // The script is written under its own name first, so that its extension tells the format. All
    // arguments are filled in by one call, so a percent sign inside the script could not be taken
    // for a placeholder.
    return Fixture("subtitled.mkv",
                   QString("printf %s %1 > %2; mkvmerge -q -o \"$OUT\" %3 --sub-charset 0:UTF-8 --language 0:eng "
                           "--track-name 0:Lyrics %2")
                       .arg(Quoted(QString::fromUtf8(script.data(), std::ssize(script))), name, Quoted(film)));
}

} // namespace

// The header's resolution equals the default picture size, so positions in the script are pixels
// of the picture. Its style is red because ASS writes colours as blue, green, red.
TEST(SubtitleInputPin, DrawsEventsInTheStylesOfTheHeaderAtTheirMediaTime)
{
    Receiver receiver(
        SubtitleType(MEDIASUBTYPE_ASS,
                     "[Script Info]\nScriptType: v4.00+\nPlayResX: 400\nPlayResY: 300\n"
                     "[V4+ Styles]\nStyle: 红,Arial,20,&H000000FF,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n"));
    CRenderedTextSubtitle& subtitle = *receiver.pin.subtitle;
    // Sent before the new segment, so it must be gone afterwards: the count of entries below would
    // otherwise be two.
    receiver.Send("0,0,Default,,0,0,0,,before the seek");
    // The rate of 2 stretches sample times: one second into a segment that starts at 10 becomes 10
    // + 1 * 2 = 12 seconds, and two seconds become 14.
    receiver.pin.NewSegment(10 * kUnitsPerSecond, kMaxTime, 2);
    // A payload without enough fields must add no entry and must not disturb the next one.
    receiver.Send("too,few,fields");
    // The fields are read order, layer, style, name, left, right and vertical margin, effect and
    // text. The margins of 30 and 40 place the 10 x 10 square at (30, 40).
    receiver.Send(R"(7,1,红,,30,0,40,,{\clip(0,0,400,300)\p1}m 0 0 l 10 0 10 10 0 10)");

    EXPECT_EQ(subtitle.GetStreamInfo(0)->name, QString("English, Lyrics"));
    ASSERT_EQ(subtitle.entries.size(), 1u);
    EXPECT_EQ(receiver.pin.invalidFrom, 12 * kUnitsPerSecond);
    EXPECT_EQ(subtitle.GetStop(subtitle.GetStartPosition(0, 25), 25), 14 * kUnitsPerSecond);
    // Halfway between the entry's start at 12 seconds and its end at 14.
    const Picture picture(subtitle, 13'000);
    EXPECT_EQ(picture.Box(), QRect(30, 40, 10, 10));
    // All 100 pixels are pure red, so the square's edges are neither blurred nor shifted by part
    // of a pixel.
    EXPECT_EQ(picture.Count(0xFF0000), 100);
}

// Whatever the payload's format, the same text must come out, with its line break as \N. The first
// payload has a null and junk after its text, which must not show. The SSF payload names seconds 7
// to 8, but the picture at 1.5 seconds is not empty: the sample's times count.
TEST(SubtitleInputPin, ReadsEachKindOfPayload)
{
    const CMediaType plain{MEDIATYPE_Text, GUID_NULL, FORMAT_None};
    const std::pair<CMediaType, std::string_view> cases[] = {
        {SubtitleType(MEDIASUBTYPE_UTF8), "Café, two\r\nlines\0junk"sv},
        {SubtitleType(MEDIASUBTYPE_ASS2, "no script"), "0,0,Text,,1,2,3,4,,Café, two\\Nlines"},
        {plain, "Caf\xE9, two\nlines"},
        {SubtitleType(MEDIASUBTYPE_SSF, "style = { size = 1; };"),
         "subtitle = { time = { start = 7; stop = 8; }; @ = \"Café, two\\nlines\"; };"},
        {plain, "BRN2\0\2\0\4\0\0\0A\0\0\0\4\0\x31\0\0\0"
                "1\n00:00:01,000 --> 00:00:02,000\nCafé, two\nlines\n"sv},
    };
    for (const auto& [type, payload] : cases) {
        // A fresh connection for each case, since the media type decides how payloads are read.
        Receiver receiver(type);
        receiver.Send(payload);
        ASSERT_EQ(receiver.pin.subtitle->entries.size(), 1u) << payload;
        EXPECT_EQ(receiver.pin.subtitle->GetStrW(0, true), QString("Café, two\\Nlines"));
        EXPECT_GT(Picture(*receiver.pin.subtitle, 1500).Area(), 0);
    }
}

// The system code page is Western while the bytes are GBK. Taking the system's word would give
// accented Latin letters, so the text's encoding has to be found from its bytes.
TEST(SubtitleInputPin, PlainChineseTextIsReadInItsOwnCodePageWithTheEnglishInterface)
{
    SetAnsiCodePage(CodePage::Western);
    const QString text = "我们今天晚上一起唱歌，\n月亮很美丽，朋友们都来了";
    Receiver receiver({MEDIATYPE_Text, GUID_NULL, FORMAT_None});
    // The encoded bytes are a temporary that lives until Send returns, by which time the sample
    // has been delivered.
    receiver.Send(AsText(AsBytes(EncodeText(text, CodePage::Gbk))));
    ASSERT_EQ(receiver.pin.subtitle->entries.size(), 1u);
    EXPECT_EQ(receiver.pin.subtitle->GetStrW(0, true), QString(text).replace("\n", "\\N"));
}

// Draws the same script twice, once opened as a file and once brought by a track, and expects
// equal pixels. This covers what the container changes: the header apart from the events, events
// in order of time, and times taken from the blocks.
TEST(SubtitleInputPin, AMatroskaTrackLooksLikeTheFileThatItWasMadeOf)
{
    for (const auto& [name, script] : kTracks) {
        SCOPED_TRACE(name);
        CRenderedTextSubtitle file(nullptr);
        ASSERT_TRUE(file.OpenFromMemory(AsBytes(script), kDefaultCharSet, {}));

        const auto source = MakeCom<CMatroskaSourceFilter>();
        const auto sink = MakeCom<SubtitleSink>();
        const auto graph = MakeCom<CFilterGraph>();
        graph->AddFilter(*source, "Source");
        graph->AddFilter(*sink, "Sink");
        ASSERT_EQ(ComQuery<IFileSourceFilter>(source)->Load(FilmWithTrack(name, script), nullptr), S_OK);
        // The subtitle track was muxed after the film, so its pin is the last.
        IPin& output = *source->Pins().back();
        ASSERT_EQ(graph->ConnectDirect(output, sink->pin, nullptr), S_OK);
        CRenderedTextSubtitle& track = *sink->pin.subtitle;
        EXPECT_EQ(track.name, QString("English, Lyrics"));

        // Waits for the end of the stream first, since entries arrive on another thread and a
        // picture drawn early could lack some. The wait is limited, so a stalled graph fails the
        // test instead of hanging it.
        const auto expectSameAt = [&](std::initializer_list<int> times) {
            ASSERT_TRUE(sink->pin.ended.Wait(std::chrono::minutes(1)));
            for (const int time : times) {
                const Picture picture(track, time);
                EXPECT_TRUE(picture == Picture(file, time)) << time;
                // At 2 seconds no entry shows. Without this check two empty pictures would count
                // as equal at the other times.
                EXPECT_EQ(picture.Area() > 0, time != 2000) << time;
            }
        };
        ASSERT_TRUE(Succeeded(ComQuery<IMediaControl>(graph)->Run()));
        // The moments are inside the first entry, in the gap, where two entries overlap, and a
        // millisecond before the last one ends.
        expectSameAt({1000, 2000, 3500, 4999});

        // The first of the two began before the target, and so comes as pre-roll.
        const auto seeking = ComQuery<IMediaSeeking>(&output);
        ASSERT_EQ(seeking->SetPositions(SeekPosition::At(2800 * kUnitsPerMillisecond), {}), S_OK);
        expectSameAt({2800, 3500});
        // The entry that ended at 1.5 seconds is gone: the seek cleared the old entries and only
        // the two still needed came again.
        EXPECT_EQ(track.entries.size(), 2u);
        ComQuery<IMediaControl>(graph)->Stop();
    }
}

namespace {

/// A 2 x 2 picture in colour slot 1, as a DVD sub-picture packet.
constexpr std::string_view kSubpicture = "\x00\x1F\x00\x08"
                                         "\x00\x01\x00\x01"
                                         "\x00\x00\x00\x08\x03\x00\x10\x04\x00\xF0\x05\x00\x00\x01\x00\x00\x01"
                                         "\x06\x00\x04\x00\x06\xFF"sv;
/// A display set of a 2 x 2 object of colour 1 at the top left.
constexpr std::string_view kDisplaySet = "\x16\x00\x13\x02\xD0\x01\xE0\x10\x00\x00\x80\x00\x00\x01"
                                         "\x00\x00\x00\x00\x00\x00\x00\x00"
                                         "\x17\x00\x0A\x01\x00\x00\x00\x00\x00\x00\x02\x00\x02"
                                         "\x14\x00\x07\x00\x00\x01\xEB\x80\x80\xFF"
                                         "\x15\x00\x13\x00\x00\x00\xC0\x00\x00\x0C\x00\x02\x00\x02"
                                         "\x01\x01\x00\x00\x01\x01\x00\x00"
                                         "\x80\x00\x00"sv;

} // namespace

TEST(SubtitleInputPin, EachConnectionFillsAProviderOfItsStreamsKindAndGivesItBackOnDisconnecting)
{
    const std::tuple<GUID, CLSID, std::string_view> cases[] = {
        {MEDIASUBTYPE_UTF8, CLSID_RenderedTextSubtitle, "text"},
        {MEDIASUBTYPE_VOBSUB, CLSID_VobSubStream, kSubpicture},
        {MEDIASUBTYPE_HDMV_SUBTITLE, CLSID_RenderedHdmvSubtitle, kDisplaySet},
    };
    for (const auto& [subtype, provider, payload] : cases) {
        SCOPED_TRACE(provider.ToString().toStdString());
        Receiver receiver(SubtitleType(subtype));
        // A bare address to compare with later; the pin's own record of the added stream keeps the
        // object alive.
        ISubStream* const given = receiver.pin.added.Get();
        ASSERT_TRUE(given);
        EXPECT_EQ(given->GetClassID(), provider);
        EXPECT_EQ(receiver.pin.GetSubStream().Get(), given);
        EXPECT_EQ(given->GetStreamInfo(0)->name, QString("English, Lyrics"));
        const auto pictures = ComQuery<ISubPicProvider>(given);
        receiver.Send(payload);
        // 15'000'000 units of 100 ns are 1.5 seconds, the middle of the sample just sent.
        EXPECT_NE(pictures->GetStartPosition(15'000'000, 25), kNoSubPosition);
        EXPECT_EQ(receiver.pin.invalidFrom, kUnitsPerSecond);
        // The new segment must empty the provider while the connection and the stream itself stay.
        receiver.pin.NewSegment(0, kMaxTime, 1);
        EXPECT_EQ(pictures->GetStartPosition(15'000'000, 25), kNoSubPosition);

        // Done here and not left to the destructor, so that the results of disconnecting can be
        // checked.
        receiver.Stop();
        receiver.pin.Disconnect();
        EXPECT_EQ(receiver.pin.removed, given);
        EXPECT_FALSE(receiver.pin.GetSubStream());
    }
}

namespace {

// As a transport stream brings them: a presentation segment that crops the middle of a 4 x 2 object, white, red,
// red, white, at (10, 10); its window, palette, object and end each in a sample of its own.
constexpr std::string_view kCroppingComposition = "\x16\x00\x1B\x02\xD0\x01\xE0\x10\x00\x00\x80\x00\x00\x01"
                                                  "\x00\x00\x00\x80\x00\x0A\x00\x0A\x00\x01\x00\x00\x00\x02\x00\x02"sv;
constexpr std::string_view kFullWindow = "\x17\x00\x0A\x01\x00\x00\x00\x00\x00\x02\xD0\x01\xE0"sv;
constexpr std::string_view kWhiteAndRed = "\x14\x00\x0C\x00\x00\x01\xEB\x80\x80\xFF\x02\x51\xF0\x5A\xFF"sv;
constexpr std::string_view kBandedObject = "\x15\x00\x17\x00\x00\x00\xC0\x00\x00\x10\x00\x04\x00\x02"
                                           "\x01\x02\x02\x01\x00\x00\x01\x02\x02\x01\x00\x00"sv;
constexpr std::string_view kEnd = "\x80\x00\x00"sv;
// In the order of a display set: the composition opens it and the end segment completes it.
constexpr std::string_view kSegments[] = {kCroppingComposition, kFullWindow, kWhiteAndRed, kBandedObject, kEnd};
/// A new epoch that shows object 0 whole at (100, 100).
constexpr std::string_view kWholeComposition = "\x16\x00\x13\x02\xD0\x01\xE0\x10\x00\x01\x80\x00\x00\x01"
                                               "\x00\x00\x00\x00\x00\x64\x00\x64"sv;
/// Shows again object 0 of the epoch, at (10, 10), with nothing new.
constexpr std::string_view kUpdateComposition = "\x16\x00\x13\x02\xD0\x01\xE0\x10\x00\x02\x00\x00\x00\x01"
                                                "\x00\x00\x00\x00\x00\x0A\x00\x0A"sv;

// Converts to units of 100 ns, so 1.5 becomes 15'000'000; a remaining fraction is cut off.
REFERENCE_TIME Seconds(double seconds)
{
    return REFERENCE_TIME(seconds * double(kUnitsPerSecond));
}

/// Where the provider draws on a 720 x 480 frame at that time; empty where it draws nothing.
QRect DrawnAt(ISubPicProvider& pictures, double seconds)
{
    // The provider needs a real buffer to draw into, but only the bounds are used. They start
    // empty and stay so where nothing is drawn.
    std::vector<uint32_t> pixels(720 * 480);
    const SubPicBufferDesc target{720, 480, 720 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    QRect bounds;
    pictures.Render(target, Seconds(seconds), 25, bounds);
    return bounds;
}

} // namespace

// All five samples carry the same times, so the provider has to join them into one set. The object
// is 4 pixels wide, and the crop leaves the 2 in its middle.
TEST(SubtitleInputPin, BluRayGraphicsSegmentsInSamplesOfTheirOwnShowTheCroppedObject)
{
    Receiver receiver(SubtitleType(MEDIASUBTYPE_HDMV_SUBTITLE));
    for (const std::string_view segment : kSegments)
        receiver.Send(segment);
    const auto pictures = ComQuery<ISubPicProvider>(receiver.pin.added);
    std::vector<uint32_t> pixels(720 * 480);
    const SubPicBufferDesc target{720, 480, 720 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    QRect bounds;
    ASSERT_EQ(pictures->Render(target, 15'000'000, 25, bounds), S_OK);
    EXPECT_EQ(bounds, QRect(10, 10, 2, 2));
    // Red, not the white at the object's sides.
    for (const QPoint at : {QPoint(10, 10), QPoint(11, 10), QPoint(10, 11), QPoint(11, 11)}) {
        const uint32_t pixel = pixels[size_t(at.y()) * 720 + size_t(at.x())];
        // White has full red as well, so only the low green below tells the two colours apart.
        EXPECT_GT(pixel >> 16 & 0xFF, 0xF0u) << at.x() << ", " << at.y();
        EXPECT_LT(pixel >> 8 & 0xFF, 0x10u) << at.x() << ", " << at.y();
    }
}

TEST(SubtitleInputPin, BluRayGraphicsShowFromTheirPresentationSegmentsTime)
{
    // As a disc times them: the presentation and window segments at the moment the set shows, the palette, object
    // and end earlier, when they are decoded.
    struct Sent {
        std::string_view segment;
        double seconds;
    };
    const Sent sent[] = {
        {kCroppingComposition, 1.0}, {kFullWindow, 1.0}, {kWhiteAndRed, 0.6}, {kBandedObject, 0.6}, {kEnd, 0.6},
        {kWholeComposition, 3.0},    {kFullWindow, 3.0}, {kWhiteAndRed, 2.6}, {kBandedObject, 2.6}, {kEnd, 2.6},
    };
    Receiver receiver(SubtitleType(MEDIASUBTYPE_HDMV_SUBTITLE));
    for (const auto& [segment, seconds] : sent)
        receiver.Send(segment, Seconds(seconds), Seconds(seconds + 1));
    const auto pictures = ComQuery<ISubPicProvider>(receiver.pin.added);
    // At 0.8 seconds the palette and object have arrived, stamped 0.6, but the presentation
    // segment says 1.0, so nothing may show yet. Likewise at 2.8 the second set is there and the
    // first must still be on screen.
    EXPECT_EQ(DrawnAt(*pictures, 0.8), QRect());
    EXPECT_EQ(DrawnAt(*pictures, 1.2), QRect(10, 10, 2, 2));
    EXPECT_EQ(DrawnAt(*pictures, 2.8), QRect(10, 10, 2, 2));
    EXPECT_EQ(DrawnAt(*pictures, 3.2), QRect(100, 100, 4, 2));
    // A set lasts until the next one is presented, not until its samples' own stop time of 2.0.
    EXPECT_EQ(pictures->GetStop(pictures->GetStartPosition(Seconds(1.2), 25), 25), Seconds(3.0));
}

TEST(SubtitleInputPin, BluRayGraphicsAfterASeekKeepNothingOfTheCompositionBeforeIt)
{
    Receiver receiver(SubtitleType(MEDIASUBTYPE_HDMV_SUBTITLE));
    for (const std::string_view segment : kSegments)
        receiver.Send(segment, Seconds(1), Seconds(2));
    const auto pictures = ComQuery<ISubPicProvider>(receiver.pin.added);
    ASSERT_EQ(DrawnAt(*pictures, 1.5), QRect(10, 10, 2, 2));

    receiver.pin.NewSegment(0, kMaxTime, 1);
    // The stream goes on inside the epoch: its object was not sent since the seek.
    receiver.Send(kUpdateComposition, Seconds(1), Seconds(2));
    receiver.Send(kEnd, Seconds(1), Seconds(2));
    // The update names an object that was dropped with the old segment, so there is nothing to
    // draw; the old picture must not come back.
    EXPECT_EQ(DrawnAt(*pictures, 1.5), QRect());
    // A new epoch after the seek shows.
    for (const std::string_view segment : {kWholeComposition, kFullWindow, kWhiteAndRed, kBandedObject, kEnd})
        receiver.Send(segment, Seconds(2), Seconds(3));
    EXPECT_EQ(DrawnAt(*pictures, 2.5), QRect(100, 100, 4, 2));
}

TEST(SubtitleInputPin, BluRayGraphicsDrawAlikeWhenDrawnAgainAfterManyOthers)
{
    // Pictures are decoded again from their epoch when drawn: a set drawn again after more sets than are kept draws
    // as before, and an update inside an epoch draws the object that the epoch's first set brought.
    Receiver receiver(SubtitleType(MEDIASUBTYPE_HDMV_SUBTITLE));
    // Twice as many sets as are cached, so that drawing them in turn pushes the earliest out. The
    // number is even, so the last set is a whole composition.
    const int sets = int(CRenderedHdmvSubtitle::kCachedPictures) * 2;
    for (int i = 0; i < sets; ++i) {
        // Sets start at 1, 3, 5 seconds and so on, so 1.5 + 2 * i falls inside set i.
        const double at = 1 + 2 * i;
        for (const std::string_view segment :
             {i % 2 ? kWholeComposition : kCroppingComposition, kFullWindow, kWhiteAndRed, kBandedObject, kEnd})
            receiver.Send(segment, Seconds(at), Seconds(at + 1));
    }
    // Brings no palette or object, so the picture has to be built from those of the last set.
    receiver.Send(kUpdateComposition, Seconds(2 * sets + 1), Seconds(2 * sets + 2));
    receiver.Send(kEnd, Seconds(2 * sets + 1), Seconds(2 * sets + 2));
    const auto pictures = ComQuery<ISubPicProvider>(receiver.pin.added);
    const auto drawn = [&](double seconds) {
        std::vector<uint32_t> pixels(720 * 480);
        const SubPicBufferDesc target{720, 480, 720 * 4, reinterpret_cast<uint8_t*>(pixels.data())};
        QRect bounds;
        pictures->Render(target, Seconds(seconds), 25, bounds);
        // The pixels go along with the bounds, so the comparisons below also catch a picture in
        // the right place with wrong content.
        return std::pair{bounds, pixels};
    };
    const auto first = drawn(1.5), second = drawn(3.5);
    ASSERT_EQ(first.first, QRect(10, 10, 2, 2));
    ASSERT_EQ(second.first, QRect(100, 100, 4, 2));
    for (int i = 0; i < sets; ++i)
        EXPECT_EQ(drawn(1.5 + 2 * i), i % 2 ? second : first) << i;
    // The first set again, after the loop has gone through all the others.
    EXPECT_EQ(drawn(1.5), first);
    // The update does not crop, so the object has its full width of 4 here, where the cropped sets
    // show 2.
    EXPECT_EQ(DrawnAt(*pictures, 2 * sets + 1.5), QRect(10, 10, 4, 2));
}
