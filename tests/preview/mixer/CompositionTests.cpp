/*
 * Renders a session of in-memory clips into a 640 by 360 picture and checks where each layer
 * lands, what colour results and which captures are announced. A test makes a record for a kind of
 * source, shows a clip for it and renders, changing effects or the record between renders. FFmpeg
 * supplies the expected picture for the sample layouts, and the device's mix is the measure for
 * the one made on the processor. Plain colours make areas and stacking order readable from single
 * pixels.
 */
#include "Mix.h"
#include "support/Fixtures.h"

#include <numeric>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
// The middle of the 640 by 360 output.
constexpr QPoint kCentre(320, 180);

/// Three frames, as raw bytes in FFmpeg's `format`.
QString CountedBars(const QString& format)
{
    // Each frame carries its own number in large type, so a mix of the wrong frame can be told
    // from the right one.
    return FfmpegFixture("bars.raw", "-f lavfi -i \"smptebars=s=322x240,drawtext=font=Liberation Sans:text=%{n}:"
                                     "fontsize=190:fontcolor=white:x=20:y=20\" -frames:v 3 -f rawvideo -pix_fmt " +
                                         format);
}

Clip ClipOfBars(const QString& format, const GUID& subtype, bool bottomUp)
{
    // RGB rows are padded in a sample, and 322 pixels of 24 bits need it.
    Clip clip = Clip::Of(subtype, {322, 240}, {});
    // Set before the size and the view are asked for, as the view has to know which way the rows
    // run.
    clip.format.bottomUp = bottomUp;
    Bytes raw = FileContents(CountedBars(format));
    const size_t frameSize = raw.size() / 3;
    for (size_t offset = 0; offset < raw.size(); offset += frameSize) {
        Bytes& frame = clip.frames.emplace_back(raw.begin() + offset, raw.begin() + offset + frameSize);
        // The YUV layouts are taken over just as FFmpeg wrote them.
        if (IsFourCCGuid(subtype))
            continue;
        // At 24 bits a row has 322 * 3 = 966 bytes and is padded to 968, so the frame grows from
        // 231840 to 232320 bytes. The rows are then copied again from the raw data, each to its
        // place in the view, which also turns the picture over where the clip is bottom-up.
        frame.resize(clip.format.ByteCount());
        const ffmpeg::PictureView view = clip.format.ViewOf(frame);
        for (int y = 0, row = int(frameSize / 240); y < 240; ++y)
            std::copy_n(&raw[offset + y * row], row, view.planes[0] + y * view.pitches[0]);
    }
    return clip;
}

bool IsFlatAround(const QImage& image, int x, int y)
{
    // Looks 6 pixels each way, at every second pixel. Positions outside the image are passed over,
    // so a point at the border can be flat too.
    constexpr int kReach = 6;
    for (int dy = -kReach; dy <= kReach; dy += 2) {
        for (int dx = -kReach; dx <= kReach; dx += 2) {
            if (image.valid(x + dx, y + dy) && ColourDistance(image.pixel(x + dx, y + dy), image.pixel(x, y)) > 1)
                return false;
        }
    }
    return true;
}

/// The box around the pixels of that colour.
QRect AreaOf(const QImage& image, QRgb colour)
{
    // Starts as a null rectangle, which a union ignores; it stays null if no pixel has exactly
    // that colour.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

TEST(Composition, MatchesFfmpegsOverlayForEveryLayout)
{
    const std::tuple<QString, GUID, bool> cases[] = {
        {"yuv420p", MEDIASUBTYPE_I420, false}, {"nv12", MEDIASUBTYPE_NV12, false},
        {"yuyv422", MEDIASUBTYPE_YUY2, false}, {"bgr0", MEDIASUBTYPE_RGB32, true},
        {"bgr0", MEDIASUBTYPE_RGB32, false},   {"bgr24", MEDIASUBTYPE_RGB24, true},
        {"uyvy422", MEDIASUBTYPE_UYVY, false}, // Through the colour converter.
    };
    Mix mix;
    mix.effects.aspectMode = AspectMode::Ratio4x3;
    // Offsets count in halves of the output, and a negative y leads down: 0.9 * 320 = 288 and 0.2
    // * 180 = 36, the place given to FFmpeg's overlay below. FFmpeg writes the alpha last, so its
    // 0xFF802080 is this same colour.
    mix.Show(mix.Record(SourceKind::PictureInPicture, {.x = 0.9f, .y = -0.2f, .scale = 0.5f}), Clip::Plain(0x80FF8020));

    for (const auto& [format, subtype, bottomUp] : cases) {
        SCOPED_TRACE(format.toStdString());
        // The third frame, the clip's last, is scaled to 480 by 360 and set 80 pixels in, which is
        // where a 4:3 picture lies in this output.
        const QByteArray bytes = FfmpegOutput(
            QString("-f rawvideo -s 322x240 -pix_fmt %1 -i %2 -f lavfi -i color=0xFF802080:s=320x180,format=rgba "
                    "-filter_complex '[0]select=eq(n\\,2),scale=480:360:flags=bilinear+accurate_rnd+full_chroma_int,"
                    "format=rgb24,pad=640:360:80:0[main];[main][1]overlay=288:36:format=rgb' -frames:v 1 "
                    "-f rawvideo -pix_fmt bgra")
                .arg(format, Quoted(CountedBars(format))));
        // The image uses the array's memory without copying it, so the bytes must live as long as
        // it does.
        const QImage expected(reinterpret_cast<const uchar*>(bytes.data()), 640, 360, QImage::Format_ARGB32);

        const Mix::Source bars = mix.Show(mix.Record(SourceKind::Player), ClipOfBars(format, subtype, bottomUp));
        const QImage mixed = mix.Render();
        int compared = 0;
        int worst = 0;
        for (int y = 0; y < 360; y += 3) {
            for (int x = 0; x < 640; x += 3) {
                // Near edges the scalers may differ, so only flat places are compared.
                if (IsFlatAround(expected, x, y)) {
                    ++compared;
                    worst = std::max(worst, ColourDistance(mixed.pixel(x, y), expected.pixel(x, y)));
                }
            }
        }
        EXPECT_LE(worst, 3);
        // Every third pixel gives 120 rows of 214 points; more than half of them must have been
        // flat for the match to mean anything.
        EXPECT_GT(compared, 120 * 214 / 2);
        // The inset stays for the next layout, but this film must go, or two films would lie in
        // the next mix.
        ASSERT_EQ(mix.session.DetachGraph(*bars.graph), S_OK);
    }
}

TEST(Composition, AFilmAloneIsMixedOnTheProcessorAsTheDeviceMixesIt)
{
    const QSize size(1280, 720);
    Clip clip = Clip::Of(MEDIASUBTYPE_I420, size,
                         {FileContents(FfmpegFixture("film.yuv", "-f lavfi -i testsrc2=s=1280x720 -frames:v 1 "
                                                                 "-f rawvideo -pix_fmt yuv420p"))});
    Mix mix;
    mix.effects.aspectMode = AspectMode::Ratio4x3;
    mix.session.SetBackgroundColor(MakeColorRef(0, 0, 255));
    const SourceRecord film = mix.Record(SourceKind::Player);
    mix.Show(film, clip);

    // A capture that is asked for goes through the device.
    mix.effects.captureRequest = CaptureReason::UpdateThumbnail;
    const QImage byDevice = mix.Render();
    // Read after the device's mix, so an unchanged count shows that the second render sent nothing
    // to the device. The request was used up by the first render.
    const int64_t uploads = mix.Engine().UploadCount();
    const int captures = film->nCaptures;
    const QImage byProcessor = mix.Render();
    EXPECT_EQ(mix.Engine().UploadCount(), uploads);

    int worst = 0;
    for (int y = 0; y < byDevice.height(); ++y) {
        for (int x = 0; x < byDevice.width(); ++x) {
            worst = std::max(worst, ColourDistance(byProcessor.pixel(x, y), byDevice.pixel(x, y)));
            ASSERT_EQ(qAlpha(byProcessor.pixel(x, y)), 255);
        }
    }
    EXPECT_LE(worst, 1);
    // The blue bars touch all four corners, so their box is the whole output. The 4:3 picture
    // between them covers x 80 to 559, which the four pixels below pin down on both sides.
    EXPECT_EQ(AreaOf(byProcessor, kBlue), QRect(0, 0, 640, 360));
    EXPECT_EQ(byProcessor.pixel(79, 180), kBlue);
    EXPECT_NE(byProcessor.pixel(80, 180), kBlue);
    EXPECT_NE(byProcessor.pixel(559, 180), kBlue);
    EXPECT_EQ(byProcessor.pixel(560, 180), kBlue);

    // The picture is still being analysed, and its capture is the mixed frame.
    EXPECT_EQ(film->nCaptures, captures + 1);
    const Bytes capture = film->lastFrame.Get().pixels;
    // A capture holds the bottom row first, like a sample, and is turned over to be compared. With
    // the film alone in the mix, the two are the same picture, bars included.
    EXPECT_EQ(QImage(capture.data(), 640, 360, QImage::Format_ARGB32).mirrored(), byProcessor);
}

TEST(Composition, BoxesZoomsAndTintsTheMainPicture)
{
    Mix mix;
    mix.session.SetBackgroundColor(MakeColorRef(0, 0, 255));
    mix.Show(mix.Record(SourceKind::Player), Clip::Plain(0x00FFFF00));
    // The tint multiplies each channel: yellow times magenta leaves red. The clip's alpha is 0,
    // yet the main picture is drawn opaque.
    mix.effects.colourAdjust = MakeColorRef(255, 0, 255);
    const std::tuple<AspectMode, float, QRect> cases[] = {
        {AspectMode::Output, 1, {0, 0, 640, 360}},
        {AspectMode::Source, 1, {80, 0, 480, 360}},
        {AspectMode::Ratio16x8, 1, {0, 20, 640, 320}},
        {AspectMode::Ratio16x8, 0.5f, {160, 90, 320, 180}},
    };
    for (const auto& [mode, zoom, area] : cases) {
        mix.effects.aspectMode = mode;
        // A ratio of 16:8 makes the picture 640 by 320, with 20 rows free above and below. A zoom
        // of 0.5 is taken of the whole output instead and gives 320 by 180.
        mix.effects.zoom = zoom;
        EXPECT_EQ(AreaOf(mix.Render(), kRed), area);
    }
    EXPECT_EQ(mix.Render().pixel(0, 0), kBlue);
}

TEST(Composition, StacksLayersByKindAndNotByArrival)
{
    struct Layer {
        SourceKind kind;
        QRgb colour;
        LayerPlacement placement;
    };
    using enum SourceKind;
    // Layers are listed in order of arrival. The mask has an alpha of 128, so 127 of the red
    // remains and 128 of blue is added. Package movies are added to what lies beneath: red, green
    // at 128 of 255 and the blue background give 0xFFFF80FF. Of two package images the first to
    // arrive lies on top. Sprites and sources kept for capture are not in the mix, which stays
    // black.
    const std::pair<std::vector<Layer>, QRgb> cases[] = {
        {{{ScreenCapture, kRed}, {Player, kGreen}}, kRed},
        {{{Player, kGreen}, {Slide, kRed}, {SlideMask, kRed}}, kGreen},
        {{{Slide, kRed}, {Background, kGreen}}, kRed},
        {{{SlideMask, 0x800000FF}, {Slide, kRed}}, 0xFF7F0080},
        {{{Sprite, kRed}, {CaptureOnly, kRed}}, kBlack},
        {{{PackageMovie, kRed}, {PackageMovie, kGreen, {.opacity = 128}}, {Background, kBlue}}, 0xFFFF80FF},
        {{{PackageImage, kRed}, {PackageImage, kGreen}}, kRed},
        {{{PackageImage, kRed}, {PictureInPicture, kGreen, {.belowPackages = true}}}, kRed},
        {{{PictureInPicture, kGreen}, {PackageImage, kRed}}, kGreen},
        {{{KaraokeTitle, kBlue}, {PictureInPicture, kGreen}}, kBlue},
        {{{KaraokeTitle, kBlue, {.showsTitle = false}}, {Player, kGreen}}, kGreen},
    };
    // One mix serves all cases, so each takes its sources out again before the next begins.
    Mix mix;
    for (int index = 0; const auto& [layers, expected] : cases) {
        std::vector<SourceId> ids;
        for (const Layer& layer : layers)
            ids.push_back(mix.Show(mix.Record(layer.kind, layer.placement), Clip::Plain(layer.colour)).id);
        EXPECT_LE(ColourDistance(mix.Render().pixel(kCentre), expected), 1) << "case " << index;
        for (const SourceId id : ids)
            mix.session.DetachGraphById(id);
        ++index;
    }
}

TEST(Composition, LeavesTheTitleToThePreviewWhereItWouldBeLaidOverTheRestAsItIs)
{
    Mix mix;
    mix.Show(mix.Record(SourceKind::Player), Clip::Plain(kGreen));
    mix.Show(mix.Record(SourceKind::KaraokeTitle), Clip::Plain(kBlue));
    // The title may be left out because the preview can lay it over the finished mix with the same
    // result. TitleLeftOut tells, after a render, whether that was done.
    mix.Engine().LeaveTitleToPreview(true);
    EXPECT_LE(ColourDistance(mix.Render().pixel(kCentre), kGreen), 1);
    EXPECT_TRUE(mix.Engine().TitleLeftOut());
    // A post-processing effect moves the title with the rest, and a karaoke scene draws with it: the mix keeps it.
    mix.effects.postProcessingKind = 5;
    // The mix draws the title again although leaving it out is still allowed. The effect may shift
    // the colour a little, hence the wider tolerance.
    EXPECT_LE(ColourDistance(mix.Render().pixel(kCentre), kBlue), 2);
    EXPECT_FALSE(mix.Engine().TitleLeftOut());
}

TEST(Composition, PlacesPackageLayersFromTheBottomAndShowsTheMainPictureInTheirWindows)
{
    Mix mix;
    mix.Show(mix.Record(SourceKind::Player), Clip::Plain(kGreen));
    // A quarter of the output is 160 by 90. The offset puts its left edge at 0.5 * 320 = 160, and
    // with y at 0 it stands on the bottom edge, at 360 - 90 = 270.
    const auto image = mix.Show(mix.Record(SourceKind::PackageImage, {.x = 0.5f, .scale = 0.25f}), Clip::Plain(kRed));
    EXPECT_EQ(AreaOf(mix.Render(), kRed), QRect(160, 270, 160, 90));

    // Takes effect at the next render without a new sample. The image then spreads over 480 by
    // 360, and the main picture is seen nowhere but in a box at the lower left.
    image.record->holeRects.Set({{0, 0, 2, 3}});
    const QImage mosaic = mix.Render();
    EXPECT_EQ(AreaOf(mosaic, kRed), QRect(160, 0, 480, 360));
    EXPECT_EQ(AreaOf(mosaic, kGreen), QRect(0, 270, 80, 90));
}

TEST(Composition, MovesSlidesAndSwellsTheMainPicture)
{
    Mix mix;
    // Laid out directly, without a session or a render, so the rectangles can be read before any
    // pixel is drawn.
    CMultiStream_Frame frame(mix.Record(SourceKind::Slide), 1);
    frame.Source().nTransition = 3;
    frame.Source().fPresentedProgress = 0.5f;
    frame.LayOutAsSlide();
    // Half way through this transition a window 0.7 wide and of full height has its left edge at
    // 0.075 of the slide.
    EXPECT_EQ(frame.Quad().source, QRectF(0.075, 0, 0.7, 1));
    frame.Swell(14 + 9, 0.75);
    // The picture has grown by a quarter: its right edge stays at -0.25 + 1.25 = 1 and its edge at
    // 0 stays too, so it spills over the other two.
    EXPECT_EQ(frame.Quad().destination, QRectF(-0.25, 0, 1.25, 1.25));

    // A source without a frame rate has no period, and stays as it is.
    mix.effects.zoom = 0.5f;
    const auto player = mix.Show(mix.Record(SourceKind::Player), Clip::Plain(kGreen));
    // This inset is there to set the main picture moving; its own colour is fully transparent and
    // covers nothing.
    mix.Show(mix.Record(SourceKind::PictureInPicture, {.animatesMainPicture = true}), Clip::Plain(0));
    EXPECT_EQ(mix.Render().pixel(0, 0), kBlack);
    // 25 frames a second give a period of 40 ms. The main picture now swells until it reaches the
    // corner that the zoom of 0.5 had left black.
    player.record->fFrameRate = 25;
    EXPECT_EQ(mix.Render().pixel(0, 0), kGreen);
}

TEST(Composition, ZOrderRanksSourcesOfOneKind)
{
    Mix mix;
    CMultiStreamMixerControl& mixer = mix.Engine().GetMixerControl();
    const SourceId red = mix.Show(mix.Record(SourceKind::Player), Clip::Plain(kRed)).id;
    const SourceId green = mix.Show(mix.Record(SourceKind::Player), Clip::Plain(kGreen)).id;
    // The later arrival already ranks lowest, so nothing changes and the answer is S_FALSE.
    EXPECT_EQ(mixer.SetZOrder(green, 0), S_FALSE);
    // A rank beyond the last is accepted and moves the source to the top; the other one drops to
    // 0.
    EXPECT_EQ(mixer.SetZOrder(green, 9), S_OK);
    EXPECT_EQ(*mixer.GetZOrder(red), 0);
    EXPECT_EQ(mix.Render().pixel(kCentre), kGreen);
    EXPECT_EQ(mixer.SetZOrder(green, 0), S_OK);
    EXPECT_EQ(mix.Render().pixel(kCentre), kRed);
    // The rectangle is in fractions of the output. A 4:3 picture 500 high is 666.7 wide, two
    // thirds of 1000, which leaves a sixth at either side.
    EXPECT_EQ(*mixer.GetIdealOutputRect(red, {1000, 500}), QRectF(1 / 6.0, 0, 2 / 3.0, 1));
}

TEST(Composition, UploadsOnlyWhatIsDrawnAndAgainOnANewDevice)
{
    Mix mix;
    mix.Show(mix.Record(SourceKind::ScreenCapture), Clip::Plain(kRed, 10));
    mix.Show(mix.Record(SourceKind::Background), Clip::Plain(kGreen, 10));
    mix.Render();
    mix.Render();
    // The screen capture hides the background, which is therefore not uploaded, and the second
    // render uses the frame already on the device.
    EXPECT_EQ(mix.Engine().UploadCount(), 1);

    ASSERT_EQ(mix.Engine().ResetDevice(), S_OK);
    // No new sample has come since the reset, so the mixer must still hold the last one to upload
    // it again.
    EXPECT_EQ(mix.Render().pixel(kCentre), kRed);
    // One byte short of a frame at four bytes a pixel.
    Bytes tooSmall(640 * 360 * 4 - 1);
    EXPECT_EQ(mix.session.RenderFrame(tooSmall), E_INVALIDARG);
}

TEST(Captures, ThePlayerIsAnnouncedOnceItIsBrightAndWheneverAsked)
{
    Clip clip = Clip::Plain(0xFF101010);
    Mix mix;
    std::vector<SourceCapture> captures;
    const SourceRecord record = mix.Record(SourceKind::Player);
    record->pszFile = "film";
    record->onCaptured = [&](SourceCapture capture) { captures.push_back(std::move(capture)); };
    const SourceId dark = mix.Show(record, clip).id;
    mix.Render();
    mix.Render();
    // Dark frames are captured at each render, but not announced.
    EXPECT_EQ(record->nCaptures, 2);
    EXPECT_TRUE(captures.empty());

    mix.session.DetachGraphById(dark);
    // The bytes count from 0 to 255 and start over, which is bright enough on average. The first
    // pixel becomes 0, 1, 2, 3.
    std::iota(clip.frames[0].begin(), clip.frames[0].end(), 0);
    mix.Show(record, clip);
    // The title hides the film in the mix, while the capture must still show the film alone.
    mix.Show(mix.Record(SourceKind::KaraokeTitle), Clip::Plain(kRed));
    EXPECT_EQ(mix.Render().pixel(kCentre), kRed);
    mix.effects.captureRequest = CaptureReason::UpdateThumbnail;
    mix.Render();
    mix.Render();

    ASSERT_EQ(captures.size(), 2u);
    // The first came by itself once the picture was bright; the second answers the request, which
    // the last render does not answer again.
    EXPECT_EQ(captures[0].reason, CaptureReason::None);
    EXPECT_EQ(captures[1].reason, CaptureReason::UpdateThumbnail);
    EXPECT_EQ(captures[1].file, "film");
    EXPECT_EQ(captures[1].frame.size, QSize(640, 360));
    // The fourth byte was 3 in the clip: a capture is made opaque.
    EXPECT_EQ(ToBytes(ByteSpan(captures[1].frame.pixels).first(4)), Bytes({0, 1, 2, 255}));
}

TEST(Captures, AFrameThatTheNextIsDrawnOverKeepsNoCapture)
{
    Mix mix;
    // Each mix is drawn over the one before it, so any trace of the hidden source's capture would
    // stay visible.
    mix.effects.clear = false;
    const SourceRecord hidden = mix.Record(SourceKind::CaptureOnly);
    mix.Show(hidden, Clip::Plain(kRed));
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(mix.Render().pixel(kCentre), kBlack) << frame;
    EXPECT_EQ(hidden->nCaptures, 3);
    const Bytes captured = hidden->lastFrame.Get().pixels;
    // Half of the bytes lead to row 180 and 640 * 2 more to column 320, the centre. Red is stored
    // as blue, green, red, alpha.
    EXPECT_EQ(ToBytes(ByteSpan(captured).subspan(captured.size() / 2 + 640 * 2, 4)), Bytes({0, 0, 255, 255}));
}

TEST(Captures, ASlideChangeAndAMaskAreAnnouncedOnce)
{
    Mix mix;
    int changes = 0;
    std::vector<int64_t> maskShownAt;
    const SourceRecord slide = mix.Record(SourceKind::Slide);
    const SourceRecord mask = mix.Record(SourceKind::SlideMask);
    slide->onCaptured = [&](SourceCapture) { ++changes; };
    mask->onMaskShown = [&] { maskShownAt.push_back(mask->nPresentedFrames); };
    mix.Show(slide, Clip::Plain(kBlue));
    mix.Show(mask, Clip::Plain(kRed, 8));
    mix.Render();
    // Set after a first render, so the change is told apart from the slide's first appearance,
    // which is captured without being announced.
    slide->nChangePending = 1;
    mix.Render();
    mix.Render();

    EXPECT_EQ(changes, 1);
    // Three renders make two captures: one for the first picture and one for the change.
    EXPECT_EQ(slide->nCaptures, 2);
    EXPECT_EQ(slide->lastFrame.Get().pixels.at(0), 255);
    // The mask is reported once, when 4 of its 8 frames have been presented.
    EXPECT_THAT(maskShownAt, testing::ElementsAre(4));
}
