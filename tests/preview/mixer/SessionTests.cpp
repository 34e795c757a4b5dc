/*
 * Takes sources through a session's whole life: opened from a file or attached as a graph, run,
 * mixed, stopped and detached. Two traces tell whether a source was let go: the record's use
 * count, which falls back to 1 when only the test holds it, and the list of running graphs. The
 * last test does this from two threads while a third keeps rendering.
 */
#include "Mix.h"
#include "content/ProductContext.h"
#include "preview/RunningGraphs.h"
#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/SwfListing.h"

TEST(Session, LoopsAFileUntilItIsDetached)
{
    // Both a container of ours and one of the stock demultiplexer's.
    for (const char* name : {"loop.mkv", "loop.avi"}) {
        const QString path = FfmpegFixture(name, "-f lavfi -i color=0x2080C0:s=64x48:r=25 -frames:v 3 -c:v mpeg4");
        Mix mix;
        const SourceRecord record = mix.Record(SourceKind::Background);
        // A failed open becomes id 0, which the next line rejects.
        const SourceId id = mix.session.OpenFile(record, path).ValueOr(0);
        ASSERT_NE(id, 0u) << name;
        EXPECT_EQ(mix.session.FindGraphIdByKind(SourceKind::Background), id);
        // The graph is listed as soon as it is open, before Run.
        EXPECT_EQ(RunningGraphNames().size(), 1);
        mix.session.FindGraphById(id)->Run();
        // The file has 3 frames, so an eighth presentation needs a third pass through it.
        EXPECT_TRUE(WaitUntil([&] { return record->nPresentedFrames > 7; }));
        EXPECT_LE(ColourDistance(mix.Render().pixel(320, 180), 0x2080C0), 4);

        EXPECT_EQ(mix.session.DetachGraphById(id), S_OK);
        // The id dies with the first detach; after that the mix is plain black again.
        EXPECT_EQ(mix.session.DetachGraphById(id), VFW_E_NOT_FOUND);
        EXPECT_EQ(mix.Render().pixel(320, 180), 0xFF000000);
        EXPECT_EQ(record.use_count(), 1);
    }
}

TEST(Session, ShowsAPictureAsTheKindItWasOpenedAs)
{
    for (const char* name : {"idle.png", "idle.pcx", "idle.jp2", "idle.ras"}) {
        // The upper 24 of 48 rows are blue and the lower 24 red, so the samples at a quarter and
        // three quarters of the output's height also catch a picture shown upside down.
        const QString path =
            FfmpegFixture(name, "-f lavfi -i color=0x2080C0:s=70x24,format=rgb24,pad=70:48:0:0:red -frames:v 1");
        Mix mix;
        const SourceRecord record = mix.Record(SourceKind::Background);
        const SourceId id = mix.session.OpenFile(record, path).ValueOr(0);
        ASSERT_NE(id, 0u) << name;
        EXPECT_EQ(mix.session.FindGraphIdByKind(SourceKind::Background), id);
        mix.session.FindGraphById(id)->Run();
        EXPECT_TRUE(WaitUntil([&] { return record->nPresentedFrames > 0; }));
        const QImage mixed = mix.Render();
        EXPECT_LE(ColourDistance(mixed.pixel(320, 90), 0x2080C0), 4) << name;
        EXPECT_LE(ColourDistance(mixed.pixel(320, 270), 0xFF0000), 4) << name;
    }
}

TEST(Session, PlaysAMovieFileAsALayer)
{
    const QByteArray movie = SceneMovie(false, false);
    const QString path =
        ScratchFile("layer.swf", {reinterpret_cast<const uint8_t*>(movie.data()), size_t(movie.size())});
    const CProductContext context;
    Mix mix;
    const SourceRecord record = mix.Record(SourceKind::Background);
    const SourceId id = mix.session.OpenFile(record, path).ValueOr(0);
    ASSERT_NE(id, 0u);
    mix.session.FindGraphById(id)->Run();
    EXPECT_TRUE(WaitUntil([&] { return record->nPresentedFrames > 3; }));
    const QImage mixed = mix.Render();
    // Counts nearly red pixels. The bound below is 2 % of the output, 640 * 360 / 50 = 4608, so a
    // box of 4 % of the stage passes as long as the stage covers more than half of the output.
    int red = 0;
    for (int y = 0; y < mixed.height(); ++y)
        for (int x = 0; x < mixed.width(); ++x)
            red += ColourDistance(mixed.pixel(x, y), 0xFF0000) <= 8;
    // The red box is 4 % of the stage, and the stage fills the output's height.
    EXPECT_GT(red, mixed.width() * mixed.height() / 50);
}

TEST(Session, AFailedOpenLeavesNothingBehind)
{
    Mix mix;
    const SourceRecord record = mix.Record(SourceKind::Background);
    // Three ways to fail: a file with sound but no picture, one that doesn't exist, and one whose
    // content is no valid picture.
    for (const QString& path : {FfmpegFixture("tone.wav", "-f lavfi -i sine=d=0.1"), ScratchPath("missing.avi"),
                                ScratchFile("damaged.pcx", Bytes(200, 0x0A))}) {
        EXPECT_FALSE(mix.session.OpenFile(record, path));
        EXPECT_EQ(record.use_count(), 1);
    }
    // Terminate succeeds only because no failed open left a source attached; the next test shows
    // it refusing while one is.
    EXPECT_EQ(mix.session.Wizard()->Terminate(), S_OK);
}

TEST(Session, RefusesWhatItsStateForbids)
{
    Mix mix;
    // This session was never initialised, whereas the one in Mix was initialised by its
    // constructor and refuses a second time.
    EXPECT_EQ(CMultiPlayerSession().OpenFile(mix.Record(SourceKind::Player), "a").Code(), VFW_E_WRONG_STATE);
    EXPECT_EQ(mix.session.Initialize(mix.params), VFW_E_WRONG_STATE);

    // Even an empty graph that never ran counts as attached until it is detached.
    const auto soundOnly = MakeCom<CFilterGraph>();
    ASSERT_TRUE(mix.session.AttachGraph(mix.Record(SourceKind::Player), *soundOnly));
    EXPECT_EQ(mix.session.Wizard()->Terminate(), VFW_E_WRONG_STATE);
    EXPECT_EQ(mix.session.DetachGraph(*soundOnly), S_OK);
}

TEST(Session, ItsEndReleasesAGraphThatStillRuns)
{
    // Declared outside the block so that the graph and record outlive the Mix.
    Mix::Source source;
    {
        Mix mix;
        // 2000 frames of 40 ms last 80 seconds, so the graph is still running when the block ends.
        source = mix.Attach(mix.Record(SourceKind::Player), Clip::Plain(0xFFFFFFFF, 2000));
        source.Control()->Run();
        // A running graph can't be detached by hand, which leaves its release to the session's
        // destruction.
        EXPECT_EQ(mix.session.DetachGraph(*source.graph), VFW_E_NOT_STOPPED);
    }
    EXPECT_EQ(source.record.use_count(), 1);
    EXPECT_TRUE(RunningGraphNames().empty());
}

TEST(Session, SourcesComeAndGoWhileFramesFlow)
{
    constexpr int kRounds = 250;
    Mix mix;
    std::atomic<int> failures = 0;
    // Counts failures instead of throwing, since an exception leaving a thread would end the
    // program. Being declared after the Mix and the counter, the thread is stopped and joined
    // before either is destroyed.
    const std::jthread producer([&](std::stop_token stop) {
        Bytes frame(640 * 360 * 4);
        while (!stop.stop_requested())
            failures += Failed(mix.session.RenderFrame(frame));
    });
    const auto comeAndGo = [&](SourceKind kind) {
        const Clip clip = Clip::Plain(0x80FFFFFF, 200);
        for (int round = 0; round < kRounds; ++round) {
            const Mix::Source source = mix.Attach(mix.Record(kind), clip);
            // Without a clock no frame waits for its time, so a round needn't last the clip's 8
            // seconds.
            ComQuery<IMediaFilter>(source.graph)->SetSyncSource(nullptr);
            source.Control()->Run();
            failures += !WaitUntil([&] { return source.record->nPresentedFrames > 0; });
            source.Control()->Stop();
            // Detaching needs the Stop above. By now the session must have dropped the record, and
            // a round adds at most one failure here.
            failures += mix.session.DetachGraph(*source.graph) != S_OK || source.record.use_count() != 1;
        }
    };
    // Both kinds come and go at the same time, 250 rounds each, against the same session.
    std::thread other(comeAndGo, SourceKind::PictureInPicture);
    comeAndGo(SourceKind::Player);
    other.join();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(mix.Engine().UploadCount(), 0);
}
