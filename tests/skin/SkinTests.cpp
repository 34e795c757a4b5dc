/*
 * Tests the skin code from its ini file up to the pixels on screen. A shared fixture supplies the
 * application object and product context, and each test either writes a small skin of its own,
 * loads the default one or builds pictures in memory. Measures and mappings are compared as plain
 * numbers, while looks are judged by painting into an image and reading its pixels back. Window
 * behaviour is driven with synthetic clicks and mouse events, and whatever changes over time is
 * given a running event loop for a limited wait.
 */
#include "content/ProductContext.h"
#include "platform/base/Paths.h"
#include "platform/ui/UiString.h"
#include "skin/AlphaButton.h"
#include "skin/AlphaSeekbar.h"
#include "skin/BitmapSlider.h"
#include "skin/FrameBars.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinLook.h"
#include "skin/SkinPaint.h"
#include "skin/Splash.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// QApplication and product context. Skin files written to disk are not removed here, which is why
// writing one truncates what an earlier run left.
class Skins : public testing::Test {
protected:
    /// Writes a skin file with `text` below the user's data folder and gives its loose name.
    static QString WriteSkin(const QString& name, const QByteArray& text)
    {
        const QString path = UserDataFolder() + "/skins/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // The loose name uses backslashes, as the names of the default skin do: "test/test.ini"
        // comes back as "skins\test\test.ini".
        return "skins\\" + QString(name).replace('/', '\\');
    }

    // QApplication keeps a reference to this count, so it must be declared before the application
    // and outlive it. The context comes last, so it is built once the application exists and
    // destroyed before it goes.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CProductContext m_context;
};

TEST_F(Skins, NamesFromTheSkinResolveBelowItsFolderInAnyCaseAndWithEitherSlash)
{
    // After C++ escaping the file holds two backslashes between folder and name, and capitals that
    // the picture saved below in lower case doesn't have. The lookup has to bridge both
    // differences.
    const QString name = WriteSkin("test/test.ini", "[Ctrl.Preview]\nBackground=Pictures\\\\Idle.PNG\n");
    const QString folder = UserDataFolder() + "/skins/test";
    QDir().mkpath(folder + "/pictures");
    QImage(8, 8, QImage::Format_RGB32).save(folder + "/pictures/idle.png");

    EXPECT_EQ(GetSkinFilePath(name, "Ctrl.Preview", "Background"), folder + "/pictures/idle.png");
    // A key that isn't there resolves to the skin's folder itself, not to an empty path. Callers
    // can't take a non-empty result as proof of a picture; the bitmap loader gives a null image in
    // that case.
    EXPECT_EQ(GetSkinFilePath(name, "Ctrl.Preview", "Missing"), folder);
    EXPECT_FALSE(LoadSkinBitmap(SkinFileFullPath(name), "Ctrl.Preview", "Background").isNull());
    EXPECT_TRUE(LoadSkinBitmap(SkinFileFullPath(name), "Ctrl.Preview", "Missing").isNull());
}

TEST_F(Skins, RectanglesAndColoursAreReadOrLeftEmpty)
{
    // The four numbers are left, top, right and bottom, with right and bottom just outside the
    // rectangle: 30 - 10 gives a width of 20 and 44 - 20 a height of 24.
    EXPECT_EQ(ParseSkinRect("10, 20,30,44"), QRect(10, 20, 20, 24));
    EXPECT_TRUE(ParseSkinRect("").isEmpty());
    EXPECT_TRUE(ParseSkinRect("1,2,3").isEmpty());
    EXPECT_TRUE(ParseSkinRect("1,2,x,4").isEmpty());
    const QString path = SkinFileFullPath(WriteSkin("c/c.ini", "[S]\nA=1,2,3\nB=#102030\nC=1,2\n"));
    EXPECT_EQ(ReadSkinColour(path, "S", "A", Qt::red), QColor(1, 2, 3));
    EXPECT_EQ(ReadSkinColour(path, "S", "B", Qt::red), QColor(16, 32, 48));
    // Two numbers don't make a colour, so the caller's fallback comes back instead of a partly
    // filled one.
    EXPECT_EQ(ReadSkinColour(path, "S", "C", Qt::red), QColor(Qt::red));
}

TEST_F(Skins, TheDefaultSkinHasEveryPartOfTheWindow)
{
    const CSkin skin("skins\\default\\default.ini");
    EXPECT_EQ(skin.PlayerPreviewWidth(), 704);
    EXPECT_EQ(skin.PlayerPreviewHeight(), 524);
    EXPECT_EQ(skin.RightToolbarWidth(), 200 + 138);
    for (const SkinPart* part : {&skin.FramePlayer(), &skin.FrameCaption(), &skin.FrameTopbar(), &skin.FrameLeft(),
                                 &skin.FrameRight(), &skin.FrameBottom(), &skin.FrameClient()})
        EXPECT_FALSE(part->IsNull());
    EXPECT_EQ(skin.FramePlayerHeight(), skin.FramePlayer().Height());
    EXPECT_GT(skin.FramePlayer().zone.width(), 0);
    EXPECT_FALSE(skin.PlaylistLook().selected.isNull());
    for (const char* key : {"flash", "Background"})
        EXPECT_FALSE(LoadSkinBitmap(skin.SkinPath(), "Ctrl.Preview", key).isNull()) << key;
    // Fits a 1366 x 768 screen with the caption, top bar, borders and strip.
    EXPECT_LE(skin.PlayerPreviewHeight() + 2 * skin.PlayerPreviewBorderHeight() + skin.FramePlayerHeight() +
                  skin.FrameCaption().Height() + skin.FrameTopbar().Height() + skin.FrameBottom().Height(),
              768 - 40);
}

TEST_F(Skins, AMissingOrSmallSkinStillGivesUsableMeasures)
{
    const CSkin missing("skins\\none\\none.ini");
    // With no file to read, the preview width falls back to 704. The player frame has no picture,
    // yet its height must stay above zero so that a layout built on it keeps room for the strip.
    EXPECT_EQ(missing.PlayerPreviewWidth(), 704);
    EXPECT_TRUE(missing.FramePlayer().IsNull());
    EXPECT_GT(missing.FramePlayerHeight(), 0);

    const CSkin small(WriteSkin("small/small.ini", "[Globals]\nPlayerPreviewWidth=100\nPlayerPreviewHeight=90\n"
                                                   "RightToolbarWidth=62\n"));
    // Values that are too small are raised to a floor, not replaced by the default: a width of 100
    // becomes 320 rather than 704, a height of 90 becomes 240 and a toolbar of 62 becomes 200.
    EXPECT_EQ(small.PlayerPreviewWidth(), 320);
    EXPECT_EQ(small.PlayerPreviewHeight(), 240);
    EXPECT_EQ(small.RightToolbarWidth(), 200);
}

/// The widest spread between a pixel's channels over the picture's opaque pixels: 0 for grey, large for a vivid colour.
int MostVividChroma(const QImage& image)
{
    // The conversion gives every picture the same channel layout with an alpha value. Pixels that
    // are half transparent or more are skipped, since their stored colour hardly shows. A pure red
    // pixel scores 255 - 0 = 255, and a grey of 90, 90, 90 scores 0.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (const QRgb p = argb.pixel(x, y); qAlpha(p) > 128)
                most =
                    std::max(most, std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}));
    return most;
}

TEST_F(Skins, EveryButtonOfTheDefaultSkinLooksDisabledInItsGreyState)
{
    // A disabled button is told from an enabled one by its grey glyph: a vivid one, such as a record button's red dot,
    // would invite a press that does nothing.
    constexpr int kGreyChroma = 32;
    const CSkin skin("skins\\default\\default.ini");
    QFile file(skin.SkinPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString section;
    int judged = 0;
    // The ini file is walked line by line so that buttons are found by their keys, without a list
    // to keep up to date here. The last section header seen is remembered, because the bitmap
    // loader needs it along with the key.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // Trimming also drops the carriage return that stays behind when a file with Windows line
        // ends is split at the line feed.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('['))
            section = line.mid(1, line.size() - 2);
        QImage normal;
        QImage grey;
        if (line.startsWith("ImageGray=")) {
            normal = LoadSkinBitmap(skin.SkinPath(), section, "ImageNormal");
            grey = LoadSkinBitmap(skin.SkinPath(), section, "ImageGray");
        } else if (line.startsWith("MusicPlayerButton")) {
            // The mini player's strips hold the four looks side by side.
            const QImage strip = LoadSkinBitmap(skin.SkinPath(), section, line.section('=', 0, 0));
            const int width = strip.width() / 4;
            normal = strip.copy(0, 0, width, strip.height());
            // The first quarter is the normal look and the fourth the grey one. In a strip 80
            // pixels wide each look is 20 wide, and the grey one starts at 60.
            grey = strip.copy(3 * width, 0, width, strip.height());
        } else {
            continue;
        }
        SCOPED_TRACE(line.toStdString());
        ASSERT_FALSE(normal.isNull() || grey.isNull());
        // A grey picture that merely repeats the normal one would pass the chroma limit if the
        // button were grey to begin with, so the two must differ as well.
        EXPECT_TRUE(normal != grey);
        EXPECT_LE(MostVividChroma(grey), kGreyChroma);
        ++judged;
    }
    // Without a lower bound the test would pass having judged nothing, for instance if the keys
    // were renamed and no line matched.
    EXPECT_GE(judged, 20);
}

TEST_F(Skins, AStripMapsInThreeSlices)
{
    // The strip has a left end 40 wide, a stretchable zone 20 wide and a right end of 40. In a bar
    // of 200 the ends keep their size and the zone grows to 200 - 80 = 120.
    SkinPart strip;
    strip.image = QImage(100, 10, QImage::Format_RGB32);
    strip.zone = QRect(40, 0, 20, 10);
    struct Case {
        int x;
        int barWidth;
        int mapped;
    };
    // In a bar of 200, x = 50 lies 10 into the zone and lands at 40 + 10 * 120 / 20 = 100, while x
    // = 90 keeps its distance of 10 from the right and lands at 190. A bar of 80 has no room for
    // the zone, so the right end starts at 40 and 90 maps to 70.
    for (const Case& c : {Case{10, 200, 10}, Case{40, 200, 40}, Case{50, 200, 40 + 10 * 120 / 20}, Case{60, 200, 160},
                          Case{90, 200, 190}, Case{90, 100, 90}, Case{90, 80, 70}}) {
        EXPECT_EQ(MapBarX(c.x, strip, c.barWidth), c.mapped) << c.x << " in " << c.barWidth;
    }
    // Both edges are mapped on their own, so the rectangle stretches with the zone it spans: the
    // left edge stays at 30, the right one goes from 70 to 170, and the width becomes 140.
    EXPECT_EQ(MapBarRect(QRect(30, 2, 40, 5), strip, 200), QRect(30, 2, 140, 5));
    EXPECT_TRUE(MapBarRect(QRect(), strip, 200).isEmpty());
}

TEST_F(Skins, TheStretchedPaintKeepsTheEndsOfTheStrip)
{
    SkinPart strip;
    strip.image = QImage(30, 4, QImage::Format_RGB32);
    strip.image.fill(Qt::green);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 10; ++x) {
            strip.image.setPixel(x, y, qRgb(255, 0, 0));
            // Counting back from 29 mirrors the red end into a blue one, leaving ten green columns
            // in the middle as the zone.
            strip.image.setPixel(29 - x, y, qRgb(0, 0, 255));
        }
    }
    strip.zone = QRect(10, 0, 10, 4);
    QImage bar(100, 4, QImage::Format_RGB32);
    QPainter painter(&bar);
    PaintSkinBitmapStretched(painter, strip, bar.rect());
    painter.end();
    // The ends stay 10 wide in the bar of 100, so red covers 0 to 9 and blue 90 to 99. Pixels 9
    // and 90 lie right at the joins, where an end that was stretched or shifted would show first.
    EXPECT_EQ(bar.pixel(9, 1), qRgb(255, 0, 0));
    EXPECT_EQ(bar.pixel(50, 1), qRgb(0, 255, 0));
    EXPECT_EQ(bar.pixel(90, 1), qRgb(0, 0, 255));
}

TEST_F(Skins, TheWindowShapeCutsTheCornersOnly)
{
    const CSkin skin("skins\\default\\default.ini");
    QWidget window;
    window.resize(200, 100);
    // The window gets its size first, because the mask is checked against the corners of a 200 x
    // 100 area, whose last pixel is (199, 99). The middles of the top and left edges must stay
    // inside, which a shape trimmed all round would fail.
    skin.ApplyWindowShape(window);
    const QRegion shape = window.mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(199, 99)));
    EXPECT_FALSE(shape.contains(QPoint(199, 0)));
    EXPECT_TRUE(shape.contains(QPoint(100, 50)));
    EXPECT_TRUE(shape.contains(QPoint(100, 0)));
    EXPECT_TRUE(shape.contains(QPoint(0, 50)));
}

TEST_F(Skins, TheBitmapSliderClampsAndNotifies)
{
    CBitmapSlider slider(24018);
    slider.resize(110, 16);
    slider.SetRange(1, 100);
    slider.SetPageSize(8);
    std::vector<int> moving;
    QObject::connect(&slider, &CBitmapSlider::Moving, [&](int id) { moving.push_back(id); });
    // The position is clamped to the range before it is stored, so 500 ends at 100, and the
    // listener is told.
    slider.SetPosNotify(500);
    EXPECT_EQ(slider.Pos(), 100);
    slider.StepDown();
    EXPECT_EQ(slider.Pos(), 92);
    slider.SetPos(-3);
    EXPECT_EQ(slider.Pos(), 1);
    // Two notices are expected from three changes: SetPosNotify and StepDown each report the
    // slider's id, while SetPos moves the thumb silently.
    EXPECT_THAT(moving, testing::ElementsAre(24018, 24018));
    // The thumb's centre travels between the margins, half a thumb in.
    EXPECT_EQ(slider.PositionAt(0), 1);
    EXPECT_EQ(slider.PositionAt(109), 100);
    slider.SetPos(37);
    // Converting a position to the thumb's place and back must return the same value, or a press
    // on the resting thumb would shift it.
    EXPECT_EQ(slider.PositionAt(slider.ThumbCentre()), 37);
}

TEST_F(Skins, TheSplashCutsItsKeyColourAndFadesAway)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 20, 30));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 255));
    {
        const auto splash = std::make_unique<CSplashScreenEx>(picture);
        // The splash belongs to the unique_ptr here. If closing it also deleted it, the object
        // would be destroyed twice.
        splash->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_FALSE(splash->mask().contains(QPoint(2, 2)));
        EXPECT_TRUE(splash->mask().contains(QPoint(20, 15)));
        splash->SetProgress(140);
        EXPECT_EQ(splash->Progress(), 100);
    }
    const auto splashes = [] {
        int count = 0;
        // Only visible splash windows count, so one that has been hidden but not yet deleted
        // doesn't spoil the result.
        for (QWidget* widget : QApplication::topLevelWidgets())
            count += qobject_cast<CSplashScreenEx*>(widget) && widget->isVisible();
        return count;
    };
    ShowSplash({}, "nothing");
    EXPECT_EQ(splashes(), 0);
    ShowSplash(picture, "Melodra - v0.918");
    // A second call while a splash is up must not open another window, so the count stays at one.
    ShowSplash(picture, "again");
    EXPECT_EQ(splashes(), 1);
    HideSplash();
    QElapsedTimer waited;
    waited.start();
    // The splash fades under the event loop, so events have to run before it can vanish. The loop
    // ends as soon as none is visible and gives up after three seconds, leaving the check below to
    // report it.
    while (splashes() > 0 && waited.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(splashes(), 0);
}

TEST_F(Skins, CloseHidesIntoTheTrayOnlyWhenThereIsATrayIcon)
{
    struct Frame : QWidget {
        void closeEvent(QCloseEvent* event) override
        {
            // Counting here tells a real close from a window that was merely hidden, as both leave
            // it invisible.
            ++closes;
            QWidget::closeEvent(event);
        }
        int closes = 0;
    } frame;
    frameCaptionbar caption;
    ASSERT_TRUE(caption.Create(frame));
    caption.SetCloseToTray([] { return true; });
    frame.show();
    // No tray icon: the window closes rather than vanish.
    caption.CloseButton()->click();
    EXPECT_EQ(frame.closes, 1);
    EXPECT_FALSE(frame.isVisible());

    caption.SetTitle("Melodra - v0.918");
    EXPECT_EQ(caption.Title(), "Melodra - v0.918");
}

TEST_F(Skins, APressOnABarMovesTheWindowOnlyOnceThePointerHasGoneTheDragDistance)
{
    QWidget frame;
    // Declared after the frame, so it is destroyed first, while the window it was created on still
    // exists.
    frameCaptionbar caption;
    ASSERT_TRUE(caption.Create(frame));
    frame.setGeometry(200, 200, 400, 300);
    frame.show();
    const QPoint origin = frame.pos();
    const QPoint pressedAt(150, caption.height() / 2);
    // The pointer's travel is counted on the screen, where it stays put while the window moves under it.
    QPoint pressedOnScreen;
    // Offsets are measured from the last press, not from the previous move. The bar's own
    // coordinates are worked out anew for each event, because the same screen point falls
    // elsewhere on the bar once the window has moved.
    const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons held) {
        if (type == QEvent::MouseButtonPress)
            pressedOnScreen = caption.mapToGlobal(pressedAt);
        const QPoint onScreen = pressedOnScreen + offset;
        QMouseEvent event(type, caption.mapFromGlobal(QPointF(onScreen)), onScreen,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&caption, &event);
    };
    const int distance = QGuiApplication::styleHints()->startDragDistance();

    // A click, even one that wobbles a little, leaves the window where it is.
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    // One pixel short of the platform's drag distance, the largest wobble that still counts as a
    // click.
    send(QEvent::MouseMove, {distance - 1, 0}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {distance - 1, 0}, Qt::NoButton);
    EXPECT_EQ(frame.pos(), origin);
    // Nothing follows the pointer after the click.
    send(QEvent::MouseMove, {40, 30}, Qt::NoButton);
    EXPECT_EQ(frame.pos(), origin);

    // Past the distance the window follows, from where the button went down, until it comes up.
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {distance, 0}, Qt::LeftButton);
    // The window moves by the whole offset, not just by the part beyond the threshold, so the
    // point that was pressed stays under the pointer.
    EXPECT_EQ(frame.pos(), origin + QPoint(distance, 0));
    send(QEvent::MouseMove, {25, 15}, Qt::LeftButton);
    // The offset replaces the earlier one instead of adding to it: the window stands at 25, 15
    // from its origin, whatever the first move was.
    EXPECT_EQ(frame.pos(), origin + QPoint(25, 15));
    send(QEvent::MouseButtonRelease, {25, 15}, Qt::NoButton);
    send(QEvent::MouseMove, {60, 60}, Qt::NoButton);
    EXPECT_EQ(frame.pos(), origin + QPoint(25, 15));
}

} // namespace

TEST_F(Skins, ASongNameTooWideForTheTitleIsShownWholeAndStill)
{
    // As the mini player's title is at the music box's fixed window size.
    constexpr QSize kTitleSize{132, 76};
    // The height of the interface font's capitals is the yardstick for the drawn names: a short
    // one must reach it, and a long one may shrink to no less than half of it.
    const int capHeight = QFontMetrics(Product().Ui.font).capHeight();
    AlphaTitle title;
    title.resize(kTitleSize);
    QImage black(kTitleSize, QImage::Format_RGB32);
    black.fill(Qt::black);
    // On a plain black ground any light pixel must come from the text, which lets the check below
    // find ink by brightness alone.
    title.SetBackground(black);
    // The ink in the lower half, where the name goes, and the height of its tallest run of inked rows.
    const auto ink = [&](int* tallestRun = nullptr) {
        const QImage shot = title.grab().toImage();
        QRect inked;
        int run = 0;
        for (int y = kTitleSize.height() / 2; y < kTitleSize.height(); ++y) {
            bool inkedRow = false;
            for (int x = 0; x < kTitleSize.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 60) {
                    // Uniting one-pixel rectangles grows the bounding box of the ink; with no ink
                    // it stays empty.
                    inked |= QRect(x, y, 1, 1);
                    inkedRow = true;
                }
            // A blank row resets the run, so two lines of text with a gap between them count as
            // their own heights rather than as one tall block.
            run = inkedRow ? run + 1 : 0;
            if (tallestRun)
                *tallestRun = std::max(*tallestRun, run);
        }
        return inked;
    };

    title.SetTimeText(QStringLiteral("Song"));
    int shortRun = 0;
    ink(&shortRun);
    EXPECT_GE(shortRun, capHeight) << "a name that fits is drawn smaller than the program's text";

    // The names differ in where they can be broken: at spaces, at a given line break, nowhere
    // inside a single long word, and between Chinese characters, which have no spaces.
    for (const QString& name : {QStringLiteral("My First Song of the Evening - Testers"),
                                QStringLiteral("My First Song of the Evening\r\n(Testers)"),
                                QStringLiteral("MyFirstSongOfTheEveningInOneWord"),
                                QStringLiteral("我的第一首歌在今晚的灯光下唱\r\n(演唱者)")}) {
        title.SetTimeText(name);
        int tallestRun = 0;
        const QRect first = ink(&tallestRun);
        ASSERT_FALSE(first.isEmpty()) << name.toStdString();
        // Whole: no letter runs into an edge, where it would be cut.
        EXPECT_GE(first.left(), 1) << name.toStdString() << ": its start is cut";
        EXPECT_LE(first.right(), kTitleSize.width() - 2) << name.toStdString() << ": its end is cut";
        EXPECT_GT(first.top(), kTitleSize.height() / 2) << name.toStdString();
        EXPECT_LE(first.bottom(), kTitleSize.height() - 2) << name.toStdString() << ": its last line is cut";
        // Scaled no further than it must be: still readable.
        EXPECT_GE(tallestRun, capHeight / 2) << name.toStdString() << ": drawn too small to read";
        // And still: it does not move on.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        // The ink's bounding box is compared after the event loop has run for a second and a half,
        // so a title scrolled by a timer would have shifted it by now.
        EXPECT_EQ(ink(), first) << name.toStdString() << ": it moved";
    }
}

TEST_F(Skins, TheFileDialogsDatesReadInTheInterfaceLanguage)
{
    ApplySkinLook(CSkin("skins\\default\\default.ini"));
    const QString folder = ScratchPath("dated files");
    QDir().mkpath(folder);
    QFile file(folder + "/song.mp3");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime modified(QDate(2026, 1, 2), QTime(15, 4));
    // Qt can set a file's time only while the file is open, so closing comes after this.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    const QString english = QLocale::system().toString(modified, QLocale::ShortFormat);
    for (const auto& [language, date] : {std::pair{UiLanguage::SimplifiedChinese, QString("2026/1/2 15:04")},
                                         {UiLanguage::TraditionalChinese, QString("2026/1/2 15:04")},
                                         {UiLanguage::English, english}}) {
        SetUiLanguage(language);
        QFileDialog dialog(nullptr, QString(), folder);
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(list && list->model());
        const auto dateShown = [&] {
            // The name is in column 0 of Qt's file model and the modification date in column 3. An
            // empty string means the file isn't listed yet.
            const QAbstractItemModel& files = *list->model();
            for (int row = 0; row < files.rowCount(list->rootIndex()); ++row)
                if (files.index(row, 0, list->rootIndex()).data().toString() == "song.mp3")
                    return files.index(row, 3, list->rootIndex()).data().toString();
            return QString();
        };
        QElapsedTimer waited;
        waited.start();
        // The file model reads the folder in the background and adds rows through the event loop,
        // so the date can't be read right after the dialog is shown.
        while (dateShown().isEmpty() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(dateShown().toStdString(), date.toStdString()) << int(language);
    }
    SetUiLanguage(UiLanguage::English);
}

namespace {

// Relative luminance, from 0 for black to 1 for white. Each channel's sRGB curve is undone first,
// because the three weights hold only for linear light.
double Luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

// The order of the colours doesn't matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21. The added 0.05 also keeps the division away from zero.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// What a row's check box shows: how its edge stands against the row and how its mark stands against its fill.
struct ShownCheckBox {
    // While this is false the two ratios keep their starting values and say nothing about the row.
    bool found = false;
    double edge = 0; ///< The weakest of the four edges.
    double mark = 1; ///< The strongest pixel inside the box.
};

/// Reads the check box that begins at the left of `row` in `shot`: from the row's left along its middle, the first
/// pixel unlike the row's ground (as it shows at the row's right end) is the box's left edge; down the column just
/// inside it lie its top and bottom edges.
ShownCheckBox ReadCheckBox(const QImage& shot, const QRect& row)
{
    ShownCheckBox look;
    const int middle = row.center().y();
    const QRgb ground = shot.pixel(row.right() - 4, middle);
    int left = row.left();
    while (left < row.right() && shot.pixel(left, middle) == ground)
        ++left;
    int top = row.top();
    while (top < middle && shot.pixel(left + 2, top) == ground)
        ++top;
    int bottom = row.bottom();
    while (bottom > middle && shot.pixel(left + 2, bottom) == ground)
        --bottom;
    // The box is taken to be square, so its height also gives the right edge: a top of 4 and a
    // bottom of 19 make a side of 16, and a left of 4 puts the right edge at 19.
    const int side = bottom - top + 1;
    // A blank row ends the search at its right side, and anything under 8 pixels high is too small
    // to be a box.
    if (left >= row.right() || side < 8)
        return look;
    look.found = true;
    const int right = left + side - 1;
    look.edge = std::min({Contrast(shot.pixel(left, middle), ground), Contrast(shot.pixel(right, middle), ground),
                          Contrast(shot.pixel(left + side / 2, top), ground),
                          Contrast(shot.pixel(left + side / 2, bottom), ground)});
    const QRgb fill = shot.pixel(left + 1, top + 1);
    // The scan stays two pixels inside so that the edge isn't mistaken for a mark. For a box from
    // 4 to 19 it covers 6 to 17 in both directions.
    for (int y = top + 2; y < bottom - 1; ++y)
        for (int x = left + 2; x < right - 1; ++x)
            look.mark = std::max(look.mark, Contrast(shot.pixel(x, y), fill));
    return look;
}

} // namespace

TEST_F(Skins, AListRowsCheckBoxStandsOutFromTheDarkRowInEachState)
{
    ApplySkinLook(CSkin("skins\\default\\default.ini"));
    struct Row {
        const char* name;
        Qt::CheckState state;
        bool enabled;
        bool chosen;
    };
    const Row rows[] = {{"unchecked", Qt::Unchecked, true, false},       {"checked", Qt::Checked, true, false},
                        {"partly", Qt::PartiallyChecked, true, false},   {"disabled", Qt::Unchecked, false, false},
                        {"disabled checked", Qt::Checked, false, false}, {"chosen", Qt::Unchecked, true, true},
                        {"chosen checked", Qt::Checked, true, true}};
    QListWidget list;
    // Two rows are chosen at once, which single selection wouldn't allow.
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    list.resize(240, 220);
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(QString::fromLatin1(row.name), &list);
        // Disabled rows stay checkable and lose only the enabled flag, so their boxes are still
        // drawn.
        item->setFlags(row.enabled ? item->flags() | Qt::ItemIsUserCheckable
                                   : (item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEnabled);
        item->setCheckState(row.state);
        item->setSelected(row.chosen);
    }
    // No row is current, whose frame would stand for the row's ground.
    list.setCurrentIndex(QModelIndex());
    list.show();
    QApplication::processEvents();
    // Through the list's own painting, as the options pages draw their rows.
    const QImage shot = list.viewport()->grab().toImage();
    for (int n = 0; n < int(std::size(rows)); ++n) {
        const Row& row = rows[n];
        const ShownCheckBox look = ReadCheckBox(shot, list.visualItemRect(list.item(n)));
        ASSERT_TRUE(look.found) << row.name;
        // A disabled box may be fainter, at a ratio of 3 instead of 4.5, but it must still be
        // visible.
        EXPECT_GE(look.edge, row.enabled ? 4.5 : 3.0) << row.name;
        if (row.state == Qt::Unchecked)
            EXPECT_LT(look.mark, 1.2) << row.name << ": a mark in an empty box";
        else
            EXPECT_GE(look.mark, 3.0) << row.name << ": the mark does not read";
    }
    // The pointer over a box, and a box beside its caption: drawn as the list and the check box draw them.
    for (const auto& [element, state] : {std::pair{QStyle::PE_IndicatorItemViewItemCheck, Qt::Unchecked},
                                         {QStyle::PE_IndicatorItemViewItemCheck, Qt::Checked},
                                         {QStyle::PE_IndicatorCheckBox, Qt::Unchecked},
                                         {QStyle::PE_IndicatorCheckBox, Qt::Checked}}) {
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(4, 4, 16, 16);
        // A grab of the list has no pointer over it, so the hovered look is asked for by setting
        // the state flags by hand.
        option.state |= QStyle::State_MouseOver | QStyle::State_Enabled |
                        (state == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        QImage hovered(24, 24, QImage::Format_RGB32);
        hovered.fill(list.palette().color(QPalette::Base));
        QPainter painter(&hovered);
        list.style()->drawPrimitive(element, &option, &painter, &list);
        painter.end();
        const ShownCheckBox look = ReadCheckBox(hovered, hovered.rect());
        ASSERT_TRUE(look.found) << int(element) << " " << int(state);
        EXPECT_GE(look.edge, 4.5) << "hovered " << int(element) << " " << int(state);
        // The comparison works both ways: a checked box must show a readable mark, and an empty
        // one must not.
        EXPECT_EQ(look.mark >= 3.0, state == Qt::Checked) << "hovered " << int(element) << " " << int(state);
    }
}

TEST_F(Skins, ARadioButtonStandsOutFromTheDarkGroundInEachState)
{
    ApplySkinLook(CSkin("skins\\default\\default.ini"));
    QWidget page;
    const QColor ground = page.palette().color(QPalette::Window);
    for (const auto& [enabled, on] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
        SCOPED_TRACE(std::string(enabled ? "enabled" : "disabled") + (on ? ", on" : ", off"));
        QStyleOptionButton option;
        option.initFrom(&page);
        option.rect = QRect(4, 4, 16, 16);
        option.state =
            (enabled ? QStyle::State_Enabled : QStyle::State_None) | (on ? QStyle::State_On : QStyle::State_Off);
        // Colours looked up without naming a group come from the current one, so a disabled button
        // has to switch the palette as well as its state.
        if (!enabled)
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        QImage shot(24, 24, QImage::Format_RGB32);
        shot.fill(ground);
        QPainter painter(&shot);
        page.style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, &page);
        painter.end();
        // The ring, along the middle row's left part, against the ground; the dot against the disc round it.
        const int middle = option.rect.center().y();
        double ring = 1;
        // The ring's edge may be smoothed over several pixels, so the strongest of the first four
        // counts.
        for (int x = option.rect.left(); x < option.rect.left() + 4; ++x)
            ring = std::max(ring, Contrast(shot.pixel(x, middle), ground.rgb()));
        EXPECT_GE(ring, enabled ? 4.5 : 3.0);
        const QPoint centre = option.rect.center();
        // The button's centre is (11, 11), and the disc is sampled four pixels to the left, at (7,
        // 11). With no dot both points show the disc, and the ratio stays near 1.
        const double dot = Contrast(shot.pixel(centre), shot.pixel(centre.x() - 4, centre.y()));
        EXPECT_EQ(dot >= 3.0, on) << dot;
    }
}
