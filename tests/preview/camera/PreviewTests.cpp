/*
 * Checks what the virtual camera delivers while the preview changes its sources, pauses and
 * closes. The fixture stores the camera's configuration and builds the product context; Open then
 * opens the session and builds a preview graph that counts its frames. Viewers are child processes
 * that read the camera and write raw frames to their output, where the newest whole frame is
 * compared with FFmpeg's rendering of the film. The other tests ask the session which kinds of
 * source are present.
 */
#include "content/DataFiles.h"
#include "content/ProductContext.h"
#include "platform/base/File.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/StockFilters.h"
#include "preview/Preview.h"
#include "support/Fixtures.h"
#include "support/Process.h"

namespace {

constexpr VCamConfig kConfig{0, 176, 144, 25};

QString Film(const QString& name, const QString& picture)
{
    return FfmpegFixture(name, "-f lavfi -i " + picture + " -t 1 -c:v mpeg4 -q:v 1");
}

QString Bars()
{
    // Larger than either viewer's picture, so the film has to be scaled down for both.
    return Film("bars.avi", "smptebars=s=704x576");
}

/// Another process that has the camera open.
class Viewer {
public:
    explicit Viewer(QSize size)
        : m_size(size), m_process({"camera-probe", "0", QString("%1x%2").arg(size.width()).arg(size.height())})
    {}

    /// Whether it comes to see the film's picture, wherever that is flat.
    bool Sees(const QString& film) const
    {
        // The expected frame has the layout the probe writes: BGR, three bytes a pixel, bottom row
        // first, scaled to this viewer's size.
        const QByteArray expected =
            FfmpegOutput(QString("-i %1 -vf scale=%2:%3:flags=bilinear+accurate_rnd+full_chroma_int,vflip -frames:v 1 "
                                 "-pix_fmt bgr24 -f rawvideo")
                             .arg(Quoted(film))
                             .arg(m_size.width())
                             .arg(m_size.height()));
        return WaitUntil([&] { return Matches(AsBytes(LatestFrame()), AsBytes(expected)); });
    }

    bool SeesBlack(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const
    {
        // Before a whole frame has come, the latest frame is empty and its count of zeros is 0, so
        // silence does not pass for black.
        return WaitUntil([&] { return LatestFrame().count('\0') == FrameBytes(); }, timeout);
    }

private:
    // Rows of 24-bit samples are padded to four bytes; 176 * 3 = 528 and 320 * 3 = 960 need no
    // padding, and another width might.
    int Pitch() const { return m_size.width() * 3; }
    int FrameBytes() const { return Pitch() * m_size.height(); }

    QByteArray LatestFrame() const
    {
        const QByteArray all = m_process.Output();
        // The output may end in the middle of a frame. At 176 by 144 a frame is 76032 bytes, so of
        // 200000 bytes the first 152064 are kept and the last 76032 of those returned.
        return all.first(all.size() - all.size() % FrameBytes()).right(FrameBytes());
    }

    bool Matches(ByteSpan seen, ByteSpan expected) const
    {
        if (seen.size() != expected.size())
            return false;
        // Byte distances to the corners of a square 4 pixels away on each side. For a pitch of 528
        // they are 2124 and 2100. The loop stays the longer one away from both ends, so no corner
        // falls outside the frame.
        const int reach = 4 * Pitch() + 4 * 3;
        const int otherDiagonal = 4 * Pitch() - 4 * 3;
        int compared = 0;
        for (int pixel = reach; pixel < FrameBytes() - reach; pixel += 3) {
            const auto near = [&](ByteSpan other, int offset, int tolerance) {
                return std::ranges::equal(expected.subspan(pixel, 3), other.subspan(pixel + offset, 3),
                                          [&](int a, int b) { return std::abs(a - b) <= tolerance; });
            };
            // Scalers differ at edges, so a pixel counts where the four corners have exactly its
            // colour in the expected picture.
            if (!std::ranges::all_of(std::array{-reach, -otherDiagonal, otherDiagonal, reach},
                                     [&](int offset) { return near(expected, offset, 0); }))
                continue;
            if (!near(seen, 0, 3))
                return false;
            compared += 3;
        }
        // Bytes are counted, not pixels. At least a quarter of the frame must have been flat, or a
        // match would prove little.
        return compared > FrameBytes() / 4;
    }

    const QSize m_size;
    const ChildProcess m_process;
};

class Preview : public testing::Test {
protected:
    Preview()
    {
        RegisterStockFilters();
        KeyStore::Current().Set(CameraSettingsKey(), "Configs", ToBytes(BytesOf(kConfig)));
        context.emplace();
    }

    ~Preview() { CloseMultigraphSession(); }

    void Open()
    {
        // The session comes first, as the preview graph is built on it. A failed assertion here
        // leaves this function but not the test that called it.
        ASSERT_EQ(OpenMultigraphSession(), S_OK);
        ASSERT_EQ(BuildPreviewGraph(*MakeCom<CDiscardingRenderer>(), [this](ConstFrame, REFERENCE_TIME) { ++frames; }),
                  S_OK);
    }

    std::optional<CProductContext> context;
    std::atomic<int> frames = 0;
};

TEST_F(Preview, OtherProcessesSeeTheBackgroundThenTheFilmThenBlack)
{
    const QString background = Film("teal.avi", "color=teal:s=64x48");
    QFile::copy(background, CreateDataSubfolder("skins/default/clips") + "/idle.avi");
    // The skin names its clip with a backslash and in another case than the file on disk has, and
    // it must be found all the same. Both are written before the session opens.
    ReplaceFile(GetModuleFolderPath("skins/default/default.ini"),
                AsBytes(std::string_view("[Ctrl.Preview]\nBackground=Clips\\Idle.avi\n")));
    Open();
    // One viewer takes the camera's own size, the other a size the camera has to scale to.
    const Viewer viewers[] = {Viewer(kConfig.Size()), Viewer({320, 240})};
    EXPECT_TRUE(viewers[0].Sees(background));

    EXPECT_NE(OpenSourceInSession(MakeSourceRecord(SourceKind::Player, Bars())), 0u);
    EXPECT_FALSE(IsPreviewBackgroundPresent());
    for (const Viewer& viewer : viewers)
        EXPECT_TRUE(viewer.Sees(Bars()));

    // Media closing blacks the camera, as the user chose, until the preview runs again.
    PauseVcamGraphForClosedMedia();
    EXPECT_TRUE(viewers[0].SeesBlack());
    RunVcamGraph();
    EXPECT_TRUE(viewers[0].Sees(Bars()));
    context->Camera.blackWhenClosed = false;
    PauseVcamGraphForClosedMedia();
    // Only the newest frame is looked at, so the black frames from the earlier pause do not count
    // here.
    EXPECT_FALSE(viewers[0].SeesBlack(std::chrono::milliseconds(500)));
    RunVcamGraph();

    // Closing the session blacks the camera even though blackWhenClosed is still off.
    CloseMultigraphSession();
    for (const Viewer& viewer : viewers)
        EXPECT_TRUE(viewer.SeesBlack());
}

TEST_F(Preview, PausingTheCameraAndRunningItAgain)
{
    EXPECT_EQ(GetVcamGraphState(), FilterState::Running);
    Open();
    ASSERT_TRUE(WaitUntil([&] { return frames > 2; }));
    TogglePauseVcamGraph();
    EXPECT_EQ(GetVcamGraphState(), FilterState::Paused);

    const int paused = frames;
    // Two frames may still be on their way when the pause begins. A running camera would deliver
    // about ten in 400 ms.
    EXPECT_FALSE(WaitUntil([&] { return frames > paused + 2; }, std::chrono::milliseconds(400)));
    TogglePauseVcamGraph();
    EXPECT_TRUE(WaitUntil([&] { return frames > paused + 4; }));
}

TEST_F(Preview, OnlyAMainPictureDisplacesTheBackground)
{
    context->Preview.idleImage.Set(Bars());
    Open();
    PlayFileInSession(Bars(), SourceKind::Sprite);
    EXPECT_NE(OpenSourceInSession(MakeSourceRecord(SourceKind::PictureInPicture, Bars())), 0u);
    EXPECT_TRUE(IsPreviewBackgroundPresent());
    EXPECT_TRUE(IsSessionKindPresent(SourceKind::Sprite));

    // A file that cannot be opened still replaces the sprite before it, so none is left.
    PlayFileInSession(ScratchPath("missing.wmv"), SourceKind::Sprite);
    EXPECT_FALSE(IsSessionKindPresent(SourceKind::Sprite));
}

TEST_F(Preview, TheBottomLayerIsHeldByAFilmOrTheBackgroundOnly)
{
    context->Preview.idleImage.Set(Bars());
    Open();
    EXPECT_TRUE(IsMainPicturePresent()) << "the background";
    const SourceId film = OpenSourceInSession(MakeSourceRecord(SourceKind::Player, Bars()));
    const SourceId inset = OpenSourceInSession(MakeSourceRecord(SourceKind::PictureInPicture, Bars()));
    ASSERT_NE(film, 0u);
    // The film displaced the background when it opened, so with the film gone the inset is the one
    // picture left.
    DetachSessionGraphById(film);
    EXPECT_FALSE(IsMainPicturePresent()) << "an inset is drawn over the bottom layer";
    DetachSessionGraphById(inset);
    PlayPreviewBackground();
    EXPECT_TRUE(IsMainPicturePresent());
}

} // namespace
