/*
 * Opens still pictures, animations, Flash movies and broken files with the two source filters,
 * runs each in a small graph, and compares the captured samples with the expected pixels, times
 * and record fields. A source is given a record with path, size and rate, and may write its
 * findings back into it, such as the kind and the clear windows. Capture then pulls a fixed number
 * of samples, and PictureOf turns them upright so that tests can use ordinary picture coordinates.
 * Movie tests look up each shape by colour and compare its place with the scene listing.
 */
#include "content/ProductContext.h"
#include "filters/product/sources/GraphEffectSourceFilter.h"
#include "filters/product/sources/GraphFlashSourceFilter.h"
#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"
#include "support/ColourBox.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/SwfListing.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace {

// Returns an empty list when the pins do not connect; callers that read the first sample with
// at(0) then get an exception rather than an invalid read.
std::vector<CapturedSample> Capture(IBaseFilter& source, size_t count)
{
    const auto graph = MakeCom<CFilterGraph>();
    const auto sink = MakeCom<CCaptureSink>();
    graph->AddFilter(source, "Source");
    graph->AddFilter(*sink, "Sink");
    if (Failed(graph->ConnectDirect(*source.EnumPins().front(), *sink->EnumPins().front(), nullptr)))
        return {};
    ComQuery<IMediaControl>(graph)->Run();
    EXPECT_TRUE(WaitUntil([&] { return sink->Count() >= count; }));
    std::vector<CapturedSample> samples = sink->Samples();
    // The source keeps running while the samples are copied, so more than count may have come and
    // the surplus is dropped. After a failed wait the list is filled up with empty samples
    // instead, and the test has already been marked as failed.
    samples.resize(count);
    ComQuery<IMediaControl>(graph)->Stop();
    return samples;
}

/// A sample's picture, the right way up.
QImage PictureOf(const CapturedSample& sample)
{
    const BITMAPINFOHEADER& bitmap = sample.type.Format<VIDEOINFOHEADER>()->bmiHeader;
    const QImage rows(sample.data.data(), bitmap.biWidth, std::abs(bitmap.biHeight), QImage::Format_ARGB32);
    return bitmap.biHeight > 0 ? rows.mirrored() : rows.copy();
}

QString WriteFile(const QString& name, const QByteArray& bytes)
{
    return ScratchFile(name, {reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())});
}

/// A solid 640 x 480 picture with clear windows cut into it.
QString Windows(const QString& name, const std::vector<QRect>& windows)
{
    QImage picture(640, 480, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 30));
    for (const QRect& window : windows)
        for (int y = window.top(); y <= window.bottom(); ++y)
            for (int x = window.left(); x <= window.right(); ++x)
                picture.setPixel(x, y, 0);
    const QString path = ScratchPath(name);
    EXPECT_TRUE(picture.save(path));
    return path;
}

/// A window grown by 2 pixels, in rows counted from the bottom of a 480-row picture.
RECT Grown(QRect window)
{
    return {window.left() - 2, 480 - 1 - window.bottom() - 2, window.right() + 2, 480 - 1 - window.top() + 2};
}

class EffectSources : public testing::Test {
protected:
    // Passes the kind PackageImage whatever the file is; the filter corrects it in the record,
    // which is why tests check nKind afterwards. SetSourceParam is expected to succeed even for a
    // file that cannot be read.
    SourceRecord Open(const QString& path, QSize size = {320, 240})
    {
        SourceRecord record = MakeSourceRecord(SourceKind::PackageImage, path);
        record->nWidth = size.width();
        record->nHeight = size.height();
        record->fFrameRate = 20;
        EXPECT_EQ(source->SetSourceParam(record), S_OK);
        return record;
    }

    // Declared before the source so that it exists when the filter is made and is destroyed after
    // it.
    CProductContext context;
    ComPtr<CGraphEffectSourceFilter> source = MakeCom<CGraphEffectSourceFilter>();
};

TEST_F(EffectSources, APictureWithWindowsReportsEachGrownByTwoPixels)
{
    const QRect first(100, 50, 200, 100), second(400, 300, 120, 90);
    const SourceRecord record = Open(Windows("two-windows.png", {first, second}));
    EXPECT_EQ(record->nKind, SourceKind::PackageImage);
    const std::vector<RECT> holes = record->holeRects.Get();
    ASSERT_EQ(holes.size(), 2u);
    // The lower window is reported first: its top is 88 when counted from the bottom, against 328
    // for the other.
    EXPECT_EQ(holes[0], Grown(second)) << "rows are counted from the bottom";
    EXPECT_EQ(holes[1], Grown(first));

    const CapturedSample sample = Capture(*source, 1).at(0);
    EXPECT_EQ(sample.type.subtype, MEDIASUBTYPE_ARGB32);
    const QImage picture = PictureOf(sample);
    EXPECT_EQ(picture.size(), QSize(640, 480)) << "a picture keeps its own size";
    EXPECT_EQ(qAlpha(picture.pixel(150, 100)), 0);
    EXPECT_EQ(picture.pixel(10, 10), qRgba(200, 30, 30, 255));
}

TEST_F(EffectSources, WindowsThatAreTooSmallOrTheWholePictureAreNotReportedAndTwelveAtMost)
{
    EXPECT_TRUE(Open(Windows("tiny-window.png", {QRect(10, 10, 20, 15)}))->holeRects.Get().empty());
    EXPECT_TRUE(Open(Windows("all-clear.png", {QRect(0, 0, 640, 480)}))->holeRects.Get().empty());

    std::vector<QRect> many;
    for (int i = 0; i < 13; ++i)
        many.emplace_back(10 + (i % 5) * 120, 10 + (i / 5) * 150, 40, 40);
    const QString path = Windows("thirteen.png", many);
    // The search itself has no limit of twelve; that limit shows only in the record.
    EXPECT_EQ(FindAlphaHoles(QImage(path)).size(), 13u);
    EXPECT_EQ(Open(path)->holeRects.Get().size(), 12u);
}

TEST_F(EffectSources, MagentaBecomesTransparentOnlyWhereItCoversMuchOfAPicture)
{
    // The magenta band lies on top and is as many rows high as the percentage, because the picture
    // has 100 rows in all. The percentage is also part of the file name, so the two pictures do
    // not share a file.
    const auto gif = [](int percent) {
        return Fixture(QString("magenta-%1.gif").arg(percent),
                       QString("convert -size 100x%1 xc:magenta -size 100x%2 xc:green -append \"$OUT\"")
                           .arg(percent)
                           .arg(100 - percent));
    };
    const SourceRecord keyed = Open(gif(30));
    EXPECT_EQ(keyed->nKind, SourceKind::PackageImage);
    const CapturedSample sample = Capture(*source, 1).at(0);
    EXPECT_EQ(sample.type.subtype, MEDIASUBTYPE_ARGB32);
    EXPECT_EQ(qAlpha(PictureOf(sample).pixel(50, 10)), 0);
    EXPECT_EQ(qAlpha(PictureOf(sample).pixel(50, 80)), 255);

    // At 10 percent the magenta stays a normal colour: the output has no alpha format and the
    // record's kind becomes PackageMovie instead of PackageImage.
    source = MakeCom<CGraphEffectSourceFilter>();
    EXPECT_EQ(Open(gif(10))->nKind, SourceKind::PackageMovie);
    const CapturedSample opaque = Capture(*source, 1).at(0);
    EXPECT_EQ(opaque.type.subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(PictureOf(opaque).pixel(50, 5), 0xffff00ff);
}

TEST_F(EffectSources, ALongAnimationKeepsABoundedNumberOfFramesAndLoopsWithTheRightOnes)
{
    QString frames;
    const QStringList colours{"red", "lime", "blue", "yellow", "cyan"};
    for (int i = 0; i < 40; ++i)
        frames += QString(" xc:%1").arg(colours[i % colours.size()]);
    const QString path = Fixture("forty.gif", "convert -size 8x8 -delay 1" + frames + " \"$OUT\"");
    Open(path);
    // Ninety samples are two full loops of 40 frames and ten more, so the jump from the last frame
    // to the first is seen twice. Each sample is expected to move on by one frame, although the
    // file's own delay is shorter than the stream's 50 milliseconds.
    const std::vector<CapturedSample> samples = Capture(*source, 90);
    const QList<QRgb> expected{0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff};
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(PictureOf(samples[i]).pixel(4, 4), expected[int(i % 40 % 5)]) << i;
    EXPECT_LE(source->OutputPin().DecodedFrameCount(), CGraphEffectSourceFilterPin::kKeptFrames);
}

/// The scene's sprite in a sample, found by its colour.
int SpriteLeft(const QImage& picture)
{
    for (int x = 0; x < picture.width(); ++x)
        if (picture.pixel(x, SwfScene::kSpriteBox.center().y()) == 0xff00ffff)
            return x;
    return -1;
}

/// Each of the scene movie's shapes where the listing puts it in `frame`, within a pixel.
void ExpectSceneFrame(const QImage& picture, int frame)
{
    for (const auto& [colour, box] : SceneShapes(frame)) {
        const QRect found = ColourBox(picture, colour);
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        EXPECT_NEAR(found.left(), box.left(), 1);
        EXPECT_NEAR(found.top(), box.top(), 1);
        EXPECT_NEAR(found.right(), box.right(), 1);
        EXPECT_NEAR(found.bottom(), box.bottom(), 1);
    }
    EXPECT_TRUE(ColourBox(picture, SwfScene::kMaskColour).isEmpty()) << "the mask is not drawn";
}

TEST_F(EffectSources, AMovieIsDrawnFrameByFrameAtTheRecordsSizeAndRate)
{
    const QString path = WriteFile("scene.SWF", SceneMovie(true, true));
    const SourceRecord record = Open(path, SwfScene::kStage);
    EXPECT_EQ(record->nKind, SourceKind::PackageMovie);
    // Past the movie's end too, where it starts again.
    const std::vector<CapturedSample> samples = Capture(*source, SwfScene::kSpriteFrames + 3);
    EXPECT_EQ(samples[0].type.subtype, MEDIASUBTYPE_RGB32);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage picture = PictureOf(samples[i]);
        // Every shape where the listing puts it in the movie's frame of this sample, within a pixel.
        ExpectSceneFrame(picture, int(i) % SwfScene::kSpriteFrames);
        EXPECT_EQ(picture.pixel(SwfScene::kRedBox.center()), 0xffff0000);
        // The record asks for 20 frames a second, so each sample lasts 50 milliseconds.
        EXPECT_EQ(*samples[i].properties.stop - *samples[i].properties.start, 50 * kUnitsPerMillisecond);
    }
}

TEST_F(EffectSources, AMovieKeepsItsOwnRateInAFasterStream)
{
    // Open is not used here because it sets the rate to 20.
    const SourceRecord record =
        MakeSourceRecord(SourceKind::PackageMovie, WriteFile("rate.swf", SceneMovie(false, false)));
    record->nWidth = SwfScene::kStage.width();
    record->nHeight = SwfScene::kStage.height();
    record->fFrameRate = 40; // twice the movie's
    ASSERT_EQ(source->SetSourceParam(record), S_OK);
    const std::vector<CapturedSample> samples = Capture(*source, 12);
    // Each movie frame fills two samples: samples 0 and 1 show the sprite at its start, 2 and 3
    // one step on, and 10 and 11 five steps on.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(SpriteLeft(PictureOf(samples[i])), int(i / 2) * SwfScene::kSpriteStep, 1) << i;
}

TEST_F(EffectSources, WhatCannotBeOpenedSendsBlackFramesOfTheRecordsSize)
{
    // A GIF of one pixel on a screen of 5000 x 5000, which would take 100 MB.
    static constexpr char kHugeScreen[] = "GIF89a\x88\x13\x88\x13\x80\x00\x00"
                                          "\x00\x00\x00\xff\xff\xff"
                                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                                          "\x02\x02\x44\x01\x00;";
    // The length is given explicitly because the data contains zero bytes, at which a plain string
    // would end; the subtraction leaves out the literal's own terminator.
    const QByteArray hugeScreen(kHugeScreen, sizeof kHugeScreen - 1);
    for (const QString& path : {WriteFile("broken.swf", "FWS\x08garbage"), QString("/nowhere/at-all.png"),
                                WriteFile("notes.txt", "text"), WriteFile("huge-screen.gif", hugeScreen)}) {
        // A new filter for each file, so that nothing from the previous one can show in the
        // result.
        source = MakeCom<CGraphEffectSourceFilter>();
        Open(path, {64, 48});
        const QImage picture = PictureOf(Capture(*source, 1).at(0));
        EXPECT_EQ(picture.size(), QSize(64, 48)) << path.toStdString();
        EXPECT_EQ(picture.pixel(10, 10) & 0xffffff, 0u) << path.toStdString();
    }
}

TEST(FlashSource, PlaysAMovieAtTheRecordsRateAndKeepsItsOwnPlayer)
{
    CProductContext context;
    const QString path = WriteFile("flash-source.swf", SceneMovie(false, false));
    // Both filters are opened before either is checked, so a player taken over by the second would
    // show in the first.
    const auto open = [&](const ComPtr<CGraphFlashSourceFilter>& filter) {
        SourceRecord record = MakeSourceRecord(SourceKind::Player, path);
        record->nWidth = SwfScene::kStage.width();
        record->nHeight = SwfScene::kStage.height();
        record->fFrameRate = 25;
        EXPECT_EQ(filter->SetSource(record), S_OK);
    };
    const auto first = MakeCom<CGraphFlashSourceFilter>();
    const auto second = MakeCom<CGraphFlashSourceFilter>();
    open(first);
    open(second);
    EXPECT_TRUE(first->OutputPin().MovieLoaded());
    EXPECT_TRUE(second->OutputPin().MovieLoaded()) << "a second source does not take the first one's player";

    const auto started = std::chrono::steady_clock::now();
    const std::vector<CapturedSample> samples = Capture(*first, 10);
    // Ten samples at 25 a second have nine gaps of 40 milliseconds, 360 in all, with 20 allowed
    // for timer error. There is no upper limit, since a slow machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(9 * 40 - 20));
    int last = -1;
    for (const CapturedSample& sample : samples) {
        const QImage picture = PictureOf(sample);
        const int left = SpriteLeft(picture);
        // Equal positions are accepted: the stream runs at 25 a second and the movie at 20, so two
        // samples in a row can show the same movie frame.
        EXPECT_GE(left, last) << "the movie moves on";
        EXPECT_EQ(picture.pixel(5, 5), 0xff202020) << "opaque, in the movie's background";
        last = left;
        // The frame that the sprite shows: every other shape lies where the listing puts it in that frame.
        const int frame = int(std::lround(left / double(SwfScene::kSpriteStep)));
        SCOPED_TRACE(frame);
        ExpectSceneFrame(picture, frame);
    }
    EXPECT_GT(last, 0);
}

TEST(FlashSource, TellsTheMoviesLengthFromItsFramesAndRateButCannotBeMoved)
{
    CProductContext context;
    // Returns the duration as an optional result, so a file with no readable length can be told
    // from one with a length of zero.
    const auto lengthOf = [&](const QString& path) {
        SourceRecord record = MakeSourceRecord(SourceKind::Player, path);
        record->nWidth = 64;
        record->nHeight = 48;
        record->fFrameRate = 25;
        const auto filter = MakeCom<CGraphFlashSourceFilter>();
        EXPECT_EQ(filter->SetSource(record), S_OK);
        const auto seeking = ComQuery<IMediaSeeking>(&filter->OutputPin());
        EXPECT_TRUE(seeking);
        EXPECT_EQ(seeking->GetCapabilities() & AM_SEEKING_CanSeekAbsolute, 0u);
        // The refusal has to match the missing capability bit, so that a caller who skips
        // GetCapabilities still learns that the position did not change.
        EXPECT_EQ(seeking->SetPositions(SeekPosition::At(10'000'000), {}), E_NOTIMPL);
        return seeking->GetDuration();
    };
    // 40 frames at 20 a second, whatever the stream's own rate; a movie of one frame at 12 a second.
    EXPECT_EQ(lengthOf(WriteFile("scene.swf", SceneMovie(true, false))).ValueOr(0), 20'000'000);
    // One frame at 12 a second is 10,000,000 / 12 units, cut to a whole number. The value 0 stands
    // in for a missing length, so that case fails the comparison too.
    EXPECT_EQ(lengthOf(WriteFile("text.swf", TextMovie())).ValueOr(0), 833'333);
    EXPECT_FALSE(lengthOf(WriteFile("broken.swf", QByteArray("FWS"))));
}

} // namespace
