/*
 * Draws the intro card, its sprites and the stage overlay into frames in memory and judges them
 * mostly by their pixels, by how many are lit or how far two pictures differ. An intro test feeds
 * a CMusicBoxEffectRenderer the texts, may let Choose replace the effect that Feed picked, and
 * calls Draw with a time in seconds. Given seeds make the random choices repeat. Current lyrics,
 * overlay levels and the shared random generator lie outside the objects under test, so the test
 * that sets lyrics and levels takes them back before it ends.
 */
#include "content/ProductContext.h"
#include "content/frames/Frame.h"
#include "karaoke/IntroRenderer.h"
#include "karaoke/IntroShapes.h"
#include "karaoke/IntroSprites.h"
#include "karaoke/SceneOverlay.h"
#include "karaoke/SongLyrics.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>

#include <QImage>
#include <QPainter>
#include <memory>

#include <cmath>
#include <set>
#include <tuple>

namespace {

constexpr QSize kSize{320, 180};

IntroSettings Settings(int pixels = 24, QString singerName = {})
{
    // Family and pixel size are fixed because the spacing follows from the font. The other
    // settings keep their defaults, among them the label Singer and slim padding.
    IntroSettings settings;
    settings.lyricFont = QFont(QStringLiteral("DejaVu Sans"));
    settings.lyricFont.setPixelSize(pixels);
    settings.singerName = std::move(singerName);
    return settings;
}

// A cleared 32-bit picture with a Frame that looks into it. The bytes must be declared first,
// since frame is made from their address. A Picture is filled in place and passed by reference,
// because a copy's frame would still look into the first one's bytes.
struct Picture {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(size_t(kSize.width()) * kSize.height() * 4, 0);
    Frame frame = Frame::Packed(bytes.data(), kSize);
    int Lit() const
    {
        int lit = 0;
        for (size_t i = 0; i < bytes.size(); i += 4)
            lit += bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 0;
        return lit;
    }
    /// Counted from the top.
    uint32_t At(int x, int y) const
    {
        // Rows are stored from the bottom up, so y = 0 reads row 179. The bytes of a pixel are
        // blue, green, red, and the result is 0xRRGGBB.
        const uint8_t* pixel = frame.Row(frame.height - 1 - y) + x * 4;
        return uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    }
};

TEST(IntroCard, TextsAreTrimmedDecoratedAndWrapped)
{
    struct Case {
        QString title, singer, singerName;
        int effect;
        QString shownTitle, shownSinger;
    };
    // Punctuation and stars at the ends are trimmed before marks are put on: two on each side of a
    // title of two characters, one for four. A double ampersand becomes one, effect 7 appends the
    // singer to the title, and a singer name from the settings takes the place of the given
    // singer, behind the label.
    const std::vector<Case> cases{
        {"ab", "", "", 0, "※※ab※※", "★★"},
        {"ab", "", "", 4, "※※ab※※", "★★"},
        {"abcd", "", "", 4, "※abcd※", "★★"},
        {"ab", "", "", 6, "ab", "★★"}, // variant 2 keeps the title as it is
        {"--Rock && Roll!! ", "★Ann★", "", 7, "Rock & Roll★Ann★", "★Ann★"},
        {" *Song.", "Someone", "Bob", 1, "※Song※", "Singer→Bob"},
        {"?!", "Someone", "", 4, "", "★Someone★"}, // nothing to introduce
    };
    for (const Case& c : cases) {
        CMusicBoxEffectRenderer renderer(1);
        renderer.Feed(c.title, c.singer, kSize, Settings(24, c.singerName));
        renderer.Choose(c.effect, c.effect == 6 ? 2 : 0, 0);
        EXPECT_EQ(renderer.Title(), c.shownTitle) << c.title.toStdString();
        EXPECT_EQ(renderer.Singer(), c.shownSinger) << c.title.toStdString();
    }
}

TEST(IntroCard, ShortTextsTakeEffectsZeroToSixAndLongOnesSevenOrEight)
{
    // The 200 seeds are fixed, so each run gives the same sets. They match only if every effect
    // came up and none from the other group.
    std::set<int> shortEffects, longEffects;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        CMusicBoxEffectRenderer renderer(seed);
        renderer.Feed(QStringLiteral("Hello"), QStringLiteral("Amy"), kSize, Settings());
        shortEffects.insert(renderer.Effect());
        EXPECT_GE(renderer.LyricAnimation(), 0);
        EXPECT_LT(renderer.LyricAnimation(), 5);
        // 8 characters and a decorated singer of 7: 15 in all.
        renderer.Feed(QStringLiteral("Yestrday"), QStringLiteral("Maria"), kSize, Settings());
        longEffects.insert(renderer.Effect());
        if (renderer.Effect() >= 7) {
            EXPECT_EQ(renderer.Title(), QStringLiteral("Yestrday★Maria★"));
        }
    }
    EXPECT_EQ(shortEffects, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(longEffects, (std::set<int>{7, 8}));
}

TEST(IntroCard, SpacingFollowsTheLyricFontAndTheHueSweepsUpAndDown)
{
    CMusicBoxEffectRenderer renderer(1);
    IntroSettings settings = Settings(12);
    settings.slimPadding = false;
    renderer.Feed(QStringLiteral("Hello"), {}, kSize, settings);
    // At 12 pixels a space advances by 9. Half of that is the padding, 4.5, and a quarter, 2.25,
    // with slim padding. The advance does not grow in step with the font: 40 pixels give 20.
    EXPECT_EQ(renderer.SpaceAdvance(), 9);
    EXPECT_EQ(renderer.Pad(), 4.5);
    renderer.Feed(QStringLiteral("Hello"), {}, kSize, Settings(12));
    EXPECT_EQ(renderer.Pad(), 2.25);
    renderer.Feed(QStringLiteral("Hello"), {}, kSize, Settings(40));
    EXPECT_EQ(renderer.SpaceAdvance(), 20);

    // The hue runs through 720 steps, up to 359 and back down, with both ends held twice: 359 and
    // 360 give 359, 719 and 720 give 0. On the way down it is 719 - counter, as in 719 - 361 =
    // 358.
    const std::vector<std::pair<uint64_t, int>> hues{{0, 0},     {1, 1},   {359, 359}, {360, 359},
                                                     {361, 358}, {719, 0}, {720, 0},   {721, 1}};
    for (const auto& [counter, hue] : hues)
        EXPECT_EQ(CMusicBoxEffectRenderer::CycleHue(counter), hue) << counter;
    // Tent rises up to the second argument and falls from there to 1: 0.45 / 0.9 and (1 - 0.95) /
    // (1 - 0.9) both give 0.5. With the peak at 1 there is no falling side.
    EXPECT_DOUBLE_EQ(Tent(0.45, 0.9), 0.5);
    EXPECT_NEAR(Tent(0.95, 0.9), 0.5, 1e-9);
    EXPECT_EQ(Tent(0.5, 1), 0.5);
}

TEST(IntroCard, EveryEffectDrawsItsOwnPictureAndNothingWithoutText)
{
    std::set<std::vector<uint8_t>> pictures;
    for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
        CMusicBoxEffectRenderer renderer(7);
        renderer.Feed(effect >= 7 ? QStringLiteral("Long Title Here") : QStringLiteral("Sky"), QStringLiteral("Jo"),
                      kSize, Settings());
        renderer.Choose(effect, 0, 0);
        Picture picture;
        renderer.Draw(picture.frame, 3.0);
        EXPECT_GT(picture.Lit(), 200) << "effect " << effect;
        pictures.insert(picture.bytes);

        CMusicBoxEffectRenderer empty(7);
        empty.Feed(QStringLiteral("?!"), QStringLiteral("Jo"), kSize, Settings());
        empty.Choose(effect, 0, 0);
        Picture blank;
        empty.Draw(blank.frame, 3.0);
        EXPECT_EQ(blank.Lit(), 0) << "effect " << effect << " with an empty title";
    }
    // The set drops equal pictures, so its size reaches the number of effects only if each picture
    // differs from the others.
    EXPECT_EQ(pictures.size(), size_t(CMusicBoxEffectRenderer::kEffectCount));

    CMusicBoxEffectRenderer unfed(1);
    Picture picture;
    unfed.Draw(picture.frame, 3.0);
    EXPECT_EQ(picture.Lit(), 0) << "before the first song";
}

TEST(IntroCard, GlyphsGrowWithTheFadeAndUnfoldOneAfterAnother)
{
    const auto litBy = [](int effect, int variant, double t) {
        CMusicBoxEffectRenderer renderer(3);
        renderer.Feed(QStringLiteral("Hello"), {}, kSize, Settings());
        renderer.Choose(effect, variant, 0);
        Picture picture;
        renderer.Draw(picture.frame, t);
        return picture.Lit();
    };
    // Effect 0 scales glyphs by sin(w pi/2) towards the corner: more ink as the fade-in goes on, none at 0.
    EXPECT_EQ(litBy(0, 0, 0), 0);
    EXPECT_LT(litBy(0, 0, 0.3), litBy(0, 0, 0.625));
    EXPECT_LT(litBy(0, 0, 0.625), litBy(0, 0, 1.25));
    // Zooming down from very large: nothing while the factor is 10 or more.
    EXPECT_EQ(litBy(1, 1, 0.01), 0);
    // Effect 2 unfolds glyph after glyph: at k = 0.5 (t = 2 / 3 of its fade) only part of the row is there.
    const double half = std::asin(0.5) / (3.14159265358979 / 2) * 2;
    // half solves sin(w pi / 2) = 0.5: asin(0.5) is pi / 6, so w is 1 / 3 and, with a fade of 2 s,
    // the time is 0.667 s. At 3 s the fade is over, and the earlier picture must have less than
    // three quarters of that ink.
    EXPECT_GT(litBy(2, 2, half), 0);
    EXPECT_LT(litBy(2, 2, half), litBy(2, 2, 3) * 3 / 4);
}

/// How far two pictures are apart: the largest difference of a byte, and the mean one.
std::pair<int, double> Difference(const Picture& a, const Picture& b)
{
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < a.bytes.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int(a.bytes[i + c]) - int(b.bytes[i + c]));
            largest = std::max(largest, d);
            sum += d;
        }
    }
    // Only the three colour bytes are compared, so the mean is over 320 * 180 * 3 = 172800 values,
    // black background included.
    return {largest, sum / double(a.bytes.size() / 4 * 3)};
}

TEST(IntroSprites, LayLayersAsThePainterDrawsThemAlsoTurnedAndInPieces)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    QPainterPath outline;
    outline.addText(QPointF(0, 40), font, QStringLiteral("Rg"));
    // The numbers are pen widths, and 0 stands for the filled outline; the painter below strokes
    // 9, 4.5 and 1 and then fills. Each paint names its layer by index, and their order matters:
    // the wide glow comes first, so that the narrower layers cover its middle.
    const SpriteLayers layers{9, 4.5, 1, 0};
    const QColor glow(255, 160, 0, 85), inner(255, 160, 0, 127), edge(255, 255, 255), fill(255, 255, 255, 200);
    const LayerPaint paints[]{{0, glow}, {1, inner}, {2, edge}, {3, fill}};
    struct Case {
        double angle; ///< Degrees.
        int cells;    ///< Of the mesh, each way.
    };
    for (const Case& c : {Case{0, 1}, Case{0, 7}, Case{30, 1}, Case{-75, 5}}) {
        // The steps act on a point from the last to the first: it is shifted by -20 each way,
        // turned, then moved to (150.3, 80.6), a place off the pixel grid.
        const QTransform place = QTransform().translate(150.3, 80.6).rotate(c.angle).translate(-20, -20);
        Picture painted;
        {
            // The image uses the picture's own bytes. Its first row is the frame's bottom one, so
            // the painter is turned upside down to match what DrawSprite lays. The inner scope
            // ends the painter before its result is compared.
            QImage image(painted.bytes.data(), kSize.width(), kSize.height(), QImage::Format_RGB32);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, kSize.height());
            painter.scale(1, -1);
            const QPainterPath path = place.map(outline);
            const auto pen = [](QColor colour, double width) {
                return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            };
            painter.strokePath(path, pen(glow, 9));
            painter.strokePath(path, pen(inner, 4.5));
            painter.strokePath(path, pen(edge, 1));
            painter.fillPath(path, fill);
        }
        const std::unique_ptr<Sprite> sprite = MakeSprite(outline, outline.controlPointRect(), layers, 1, 1);
        SpriteMesh mesh{c.cells + 1, c.cells + 1, {}, {}};
        for (int row = 0; row <= c.cells; ++row) {
            for (int column = 0; column <= c.cells; ++column) {
                const QPointF texel(sprite->width * double(column) / c.cells, sprite->height * double(row) / c.cells);
                mesh.texel.push_back(texel);
                // origin takes a texel back to the outline's coordinates, which place then maps to
                // the frame, just as it mapped the painted path.
                mesh.screen.push_back(place.map(sprite->origin + texel));
            }
        }
        Picture laid;
        DrawSprite(laid.frame, *sprite, mesh, paints);
        const auto [largest, mean] = Difference(painted, laid);
        EXPECT_GT(laid.Lit(), 1500) << c.angle;
        EXPECT_LT(mean, 0.5) << c.angle << " degrees, " << c.cells << " cells";
        // A one-pixel pen laid at a slant, between the sprite's pixels, spreads over two.
        EXPECT_LE(largest, 128) << c.angle << " degrees, " << c.cells << " cells";
    }
}

TEST(IntroSprites, ACardThatHoldsStillIsLaidInAgainAsItWasDrawn)
{
    for (int effect : {0, 6}) {
        CMusicBoxEffectRenderer renderer(5);
        renderer.Feed(QStringLiteral("Sky"), QStringLiteral("Jo"), kSize, Settings());
        renderer.Choose(effect, 0, 0);
        // One renderer draws all three frames at the same time of 5 s, because it keeps what it
        // has drawn from one frame to the next. The grey ground of 70 shows whether the card is
        // blended in again just as it was, which black could hide.
        std::vector<Picture> frames(3);
        for (Picture& frame : frames) {
            std::ranges::fill(frame.bytes, uint8_t(70));
            renderer.Draw(frame.frame, 5.0);
        }
        // Effect 0 holds still in the middle of the intro: the first frame is drawn sprite by sprite and layer by
        // layer, the second lays each sprite's layers over one another first and makes the picture that they make,
        // the third lays that in again. Effect 6's glow takes another colour every frame.
        const auto [firstLargest, firstMean] = Difference(frames[0], frames[1]);
        const auto [largest, mean] = Difference(frames[1], frames[2]);
        if (effect == 0) {
            EXPECT_LT(firstMean, 0.5);
            EXPECT_LE(firstLargest, 64);
            EXPECT_LE(largest, 0);
        } else {
            EXPECT_GT(mean, 0);
        }
    }
}

TEST(Stage, CurtainsOpenAfterTenSecondsAndTheSpotlightsFade)
{
    constexpr int kDuration = 60000;
    struct Case {
        int position;
        std::optional<double> opening;
        int spotlight;
    };
    // The curtains start at 10 s and take 2.5 s: at 11250 the angle is half-way, pi / 4, which
    // gives 1 - cos(pi / 4) = 0.293. No value means that they are fully open. They close in mirror
    // image and are shut a second before the end, so 60000 - 1000 - 1250 is half-way again. The
    // spotlight falls from 64 to 0 by 10 s and is back at 32 half a second before the end.
    const std::vector<Case> cases{
        {0, 0.0, 64},
        {8750, 0.0, 32},
        {10000, 0.0, 0},
        {11250, 1 - std::cos(3.14159265358979 / 4), 0},
        {12500, std::nullopt, 0},
        {30000, std::nullopt, 0},
        {kDuration - 1000 - 1250, 1 - std::cos(3.14159265358979 / 4), 0},
        {kDuration - 500, 0.0, 32},
    };
    for (const Case& c : cases) {
        const std::optional<double> opening = CKtvSceneOverlay::CurtainOpening(c.position, kDuration);
        ASSERT_EQ(opening.has_value(), c.opening.has_value()) << c.position;
        if (opening) {
            EXPECT_NEAR(*opening, *c.opening, 1e-9) << c.position;
        }
        EXPECT_EQ(CKtvSceneOverlay::SpotlightAlpha(c.position, kDuration), c.spotlight) << c.position;
    }
}

TEST(Stage, TheShippedCurtainsCoverThePictureUntilTheyOpen)
{
    CKtvSceneOverlay overlay(25, 5);
    OverlayLevels levels{};
    const auto middle = [&](int position) {
        Picture picture;
        // Element 30 of the levels carries the playing position in milliseconds, so 5000 lies
        // before the opening and 30000 after it.
        levels[30] = float(position);
        overlay.Draw(picture.frame, levels, true, 600000000);
        return picture.At(kSize.width() / 2 + 20, kSize.height() / 2);
    };
    const uint32_t closed = middle(5000);
    EXPECT_GT(closed >> 16 & 0xFF, 100U) << "the red curtain";
    EXPECT_EQ(middle(30000), 0U) << "open: the picture shows";
    // 25 frames a second step each star's phase by 10.
    const uint64_t before = overlay.Stars()[0].phase;
    // The picture is not needed here; the call draws one more frame, which moves the phase by one
    // step.
    middle(30000);
    EXPECT_EQ(overlay.Stars()[0].phase, before + 10);
    EXPECT_EQ(overlay.Stars().size(), size_t(CKtvSceneOverlay::kStarCount));
}

TEST(Stage, AnOverlayWithoutAlphaCoversTheFrame)
{
    // The overlay finds this image in the user's data folder, so it has to be there before the
    // drawing. It is deleted right afterwards, so that later tests do not draw with it.
    const QString path = UserDataFolder() + "/Mask/Scene/KTV Open/image3.png";
    QDir().mkpath(QFileInfo(path).path());
    QImage opaque(64, 36, QImage::Format_RGB888);
    opaque.fill(QColor(0, 0, 200));
    ASSERT_TRUE(opaque.save(path));
    CKtvSceneOverlay overlay(25, 5);
    OverlayLevels levels{};
    levels[30] = 30000;
    Picture picture;
    std::ranges::fill(picture.bytes, uint8_t(90));
    overlay.Draw(picture.frame, levels, false, 600000000);
    QFile::remove(path);
    // 0x0000C8 is the image's blue of 200. A pixel matches only if the image replaced the ground
    // of 90 entirely, and more than nine tenths of the 57600 pixels must.
    int blue = 0;
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            blue += picture.At(x, y) == 0x0000C8;
    EXPECT_GT(blue, kSize.width() * kSize.height() * 9 / 10);
    EXPECT_EQ(overlay.Mode(), 1);
    EXPECT_FALSE(overlay.InProgress());
}

TEST(PreviewOverlays, TheIntroShowsForItsFirstSecondsAndTheStageWithLevels)
{
    CProductContext product(QStringLiteral("skins\\default\\default.ini"),
                            Profile::InIniFile(ScratchPath("intro.ini")));
    double position = 3;
    CKtvSongState& song = *product.Karaoke.song;
    song.playerPosition = [&](REFERENCE_TIME) { return position; };
    song.lengthSeconds = 100;
    song.songOpen = true;
    song.playState = SongPlayState::Playing;
    FeedPreviewEffect(product, QStringLiteral("Evening Bell"), QStringLiteral("Kim"));
    EXPECT_EQ(product.Karaoke.introSeconds, 10);
    const QSize size(product.CameraConfig.width, product.CameraConfig.height);
    std::vector<uint8_t> bytes(size_t(size.width()) * size.height() * 4);
    const Frame frame = Frame::Packed(bytes.data(), size);
    const auto drawn = [&] {
        // The bytes are cleared before each call, so the count tells what this call alone drew.
        std::ranges::fill(bytes, 0);
        DrawKaraokeOverlays(product, frame, SteadyTime());
        return std::ranges::count_if(bytes, [](uint8_t byte) { return byte != 0; });
    };
    EXPECT_GT(drawn(), 0) << "the intro at 3 s";
    position = 10.5;
    EXPECT_EQ(drawn(), 0) << "past the intro";
    // The line starts at 10 s and the position is 10.5, so it is due, while the intro's 10 seconds
    // are over.
    SetCurrentLyrics(std::make_shared<const Lyrics>(*ParseLrc(QStringLiteral("[00:10.00]Sing along\n"))));
    product.Karaoke.showLyrics = true;
    song.lyricMode = LyricDisplayMode::PreviewLine;
    EXPECT_GT(drawn(), 0) << "the plain mode's line";
    song.lyricMode = LyricDisplayMode::TitleStyle1;
    EXPECT_EQ(drawn(), 0) << "the title modes' lyrics are the title source's";
    SetCurrentLyrics(nullptr);
    auto levels = std::make_shared<OverlayLevels>();
    (*levels)[30] = 10500;
    // At 10500 ms the curtains have opened by 1 - cos(0.2 * pi / 2), about 0.05, so they still
    // cover most of the frame. The count is of bytes, four to a pixel, and must exceed the number
    // of pixels.
    SetOverlayLevels(levels, 40, 0);
    EXPECT_GT(drawn(), size.width() * size.height()) << "the stage";
    SetOverlayLevels(nullptr, 0, 0);
    // Back at 3 s a card left over would show again, so a count of 0 proves that loading a song
    // drops it, even though no lyrics were found.
    position = 3;
    EXPECT_FALSE(LoadSongLyrics(ScratchPath("no lyrics.mp3")));
    EXPECT_EQ(drawn(), 0) << "the next song, without lyrics, opens without the last one's card";
    FeedPreviewEffect(product, QStringLiteral("Evening Bell"), QStringLiteral("Kim"));
    ClearLyricList();
    EXPECT_EQ(drawn(), 0) << "nor after its player closed";
    song.songOpen = false;
    EXPECT_EQ(drawn(), 0) << "no song open";
}

} // namespace

TEST(Stage, StarsAndIntrosWithoutASeedFollowTheProgramsGenerator)
{
    struct Drawn {
        std::vector<std::tuple<int, int, COLORREF, uint64_t>> stars;
        int effect = 0, animation = 0;
        bool operator==(const Drawn&) const = default;
    };
    const auto draw = [](uint64_t seed) {
        // The overlay and the renderer made without a seed take their numbers from the shared
        // generator. It is seeded first, and both must be made and used in the same order for a
        // run to repeat.
        RandomGenerator::Shared().Seed(seed);
        CKtvSceneOverlay overlay(25);
        Picture picture;
        overlay.Draw(picture.frame, OverlayLevels{}, true, 600000000);
        CMusicBoxEffectRenderer intro;
        intro.Feed(QStringLiteral("Hello"), QStringLiteral("Amy"), kSize, Settings());
        Drawn drawn{.effect = intro.Effect(), .animation = intro.LyricAnimation()};
        for (const CKtvSceneOverlay::Star& star : overlay.Stars())
            drawn.stars.emplace_back(star.x, star.y, star.colour, star.phase);
        return drawn;
    };
    const Drawn first = draw(41);
    EXPECT_EQ(first.stars.size(), size_t(CKtvSceneOverlay::kStarCount));
    EXPECT_EQ(draw(41), first);
    // Only the stars are compared, as two seeds may well pick the same effect and animation.
    EXPECT_NE(draw(42).stars, first.stars);
}

TEST(IntroCard, ALongTitleFitsAWideFrameInEveryLanguage)
{
    // What the karaoke pane gives a 1280 x 720 preview: the song's name and the singer's, after the label of the
    // interface language. Half-way through the intro every card stands still and whole; only the second curved line
    // scrolls through the frame by design.
    const QSize wide(1280, 720);
    // The number of variants of each effect, 22 in all. Without the one left out below, two titles
    // and two labels make 84 pictures. An effect without an entry here would count 0 variants and
    // not be drawn.
    constexpr int kVariants[CMusicBoxEffectRenderer::kEffectCount] = {1, 5, 3, 3, 1, 2, 3, 2, 2};
    const QString titles[] = {QStringLiteral("My First Song In The Evening Light"),
                              QStringLiteral("我的第一首歌在今晚的灯光下唱起来")};
    for (const QString& title : titles) {
        for (const QString& label : {QStringLiteral("Singer"), QStringLiteral("演唱者")}) {
            for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
                for (int variant = 0; variant < kVariants[effect]; ++variant) {
                    if (effect == 7 && variant == 1)
                        continue;
                    IntroSettings settings = Settings(32, QStringLiteral("Jo"));
                    settings.singerLabel = label;
                    CMusicBoxEffectRenderer renderer(5);
                    renderer.Feed(title, QStringLiteral("Somebody"), wide, settings);
                    renderer.Choose(effect, variant, 0);
                    QImage picture(wide, QImage::Format_RGB32);
                    picture.fill(0);
                    renderer.Draw(Frame::Packed(picture.bits(), wide), CMusicBoxEffectRenderer::kIntroSeconds / 2.0);
                    // Both start beyond the opposite edge, so the first lit pixel sets them. The
                    // outermost columns, 0 and 1279, have to stay black.
                    int left = wide.width();
                    int right = -1;
                    for (int y = 0; y < wide.height(); ++y) {
                        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                        for (int x = 0; x < wide.width(); ++x) {
                            if (qRed(row[x]) | qGreen(row[x]) | qBlue(row[x])) {
                                left = std::min(left, x);
                                right = std::max(right, x);
                            }
                        }
                    }
                    const std::string where =
                        QString("effect %1 variant %2, %3").arg(effect).arg(variant).arg(title).toStdString();
                    EXPECT_GT(left, 0) << where;
                    EXPECT_LT(right, wide.width() - 1) << where;
                }
            }
        }
    }
}

TEST(IntroCard, TheRollingGlobesRimDrawsNoLineAcrossTheFrame)
{
    // Where the rolling globe folds the title's start into its rim, the grid's cells there are squeezed flat across
    // one side. With the program's own lyric font that comes about 8.46 s into the intro, for some 15 ms: the pens'
    // reach round such a cell stretched into a line from the frame's top to its bottom.
    const QSize wide(1280, 720);
    for (const QString& label : {QStringLiteral("Singer"), QStringLiteral("演唱者")}) {
        IntroSettings settings;
        settings.singerName = QStringLiteral("Jo");
        settings.singerLabel = label;
        CMusicBoxEffectRenderer renderer(5);
        renderer.Feed(QStringLiteral("My First Song In The Evening Light"), QStringLiteral("Somebody"), wide, settings);
        renderer.Choose(8, 1, 0);
        int reaching = 0;
        // Steps of 0.5 ms put some 30 frames into the 15 ms in question, out of about 200 in all.
        for (double t = 8.40; t < 8.50; t += 0.0005) {
            QImage picture(wide, QImage::Format_RGB32);
            picture.fill(0);
            renderer.Draw(Frame::Packed(picture.bits(), wide), t);
            // The text lies about a third of the way down; nothing of it comes near the frame's top or bottom rows.
            for (const int y : {0, 1, wide.height() - 2, wide.height() - 1}) {
                const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                if (std::any_of(row, row + wide.width(), [](QRgb pixel) { return qGray(pixel) > 0; })) {
                    // Only the first frame that reaches an edge is reported in full; the others
                    // are just counted, once each because of the break.
                    if (reaching++ == 0)
                        ADD_FAILURE() << label.toStdString() << ": at " << t << " s the card reaches row " << y;
                    break;
                }
            }
        }
        EXPECT_EQ(reaching, 0) << label.toStdString();
    }
}
