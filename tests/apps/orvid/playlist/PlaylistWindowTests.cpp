/*
 * Drives the playlist bar, its list with in-place editors, the open dialogs and the option page as
 * live widgets, then checks what reached the callbacks, the geometry and the stored settings. The
 * fixture owns the QApplication, so widgets can be created only within a test body. Bar tests
 * connect a Host through ShowWith before they act, while tests of the bare list use EditableList,
 * which records the list's callbacks. Events sent with sendEvent are handled before it returns,
 * but timers, queued calls and background work need the event loop, which the tests pump by hand.
 */
#include "apps/orvid/bars/PlayerPlaylistBar.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/frame/Snapshots.h"
#include "content/ProductContext.h"
#include "platform/stock/StockFilters.h"
#include "skin/Skin.h"
#include "support/Fixtures.h"
#include "support/Printers.h"
#include "support/SwfListing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

// Stands in for the player behind the bar. It plays nothing: it records the name of the item on
// every open and counts the closes, while a test sets the two flags to pretend that media is
// loading or loaded.
class Host : public IPlaylistBarHost {
public:
    QString CurrentFileName() const override { return {}; }
    bool IsMediaLoaded() const override { return loaded; }
    bool IsMediaLoading() const override { return loading; }
    void SeekTo(REFERENCE_TIME) override {}
    void Play() override {}
    void CloseMedia() override { ++closes; }
    // The call carries no file name, so the name is read back from the bar's service. The service
    // must therefore have made the item current before it asks the host to open it, and the bar
    // pointer must be set by then.
    void OpenCurrentPlaylistItem(REFERENCE_TIME start) override
    {
        opened.append(bar->Service().GetCurFileName());
        EXPECT_EQ(start, 0);
    }
    void ClearResumePosition(const QString&) override {}
    std::unique_ptr<OpenDeviceData> PlayingDevices() const override { return nullptr; }
    bool IsLoadedWithVideo() const override { return false; }

    // Not owned, and null until ShowWith sets it.
    CPlayerPlaylistBar* bar = nullptr;
    bool loading = false;
    bool loaded = false;
    QStringList opened;
    int closes = 0;
};

class WindowTest : public testing::Test {
protected:
    // Presses and releases the left button in the middle of a cell. Item views take mouse input on
    // their viewport, and visualRect answers in viewport coordinates, so the events go there and
    // not to the list itself.
    void Click(CPlayerListCtrl& list, int row, int column)
    {
        const QPoint at = list.visualRect(list.model()->index(row, column)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &press);
        // On release the left button is the cause of the event but no longer held, hence NoButton
        // as the state of the buttons.
        QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &release);
    }

    // Sets the host's pointer back to the bar before the bar learns of the host, so that a call
    // made at once already finds it. The bar is sized and shown because the tests then read row
    // positions and widths from its list.
    static void ShowWith(CPlayerPlaylistBar& bar, Host& host)
    {
        host.bar = &bar;
        bar.SetHost(&host);
        bar.resize(300, 400);
        bar.show();
    }

    // Delivers the focus loss directly, so the outcome does not depend on whether the test's
    // window is the active one. Pumping the loop afterwards lets work that the editor queued run
    // before the caller looks at the results.
    static void LoseFocus(QWidget& editor)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(&editor, &out);
        QCoreApplication::processEvents();
    }

    // Writes to the same path on every call and replaces the earlier text, so a returned path
    // stands for the latest skin. The file is closed when the function returns, and the text is on
    // disk before the caller hands the path on.
    static QString WriteSkin(const QString& text)
    {
        const QString path = ScratchPath("skinned/skin/skin.ini");
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        return path;
    }

    // Makes a file of 1536 bytes, which is 1.5 times 1024 and so shows as "1.5K" in the size
    // column. The bytes are no real media. The same name gives the same path again, so tests also
    // call this inside an expectation to get the path.
    QString Media(const QString& name)
    {
        const QString path = ScratchPath("media/" + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(1536, 'x'));
        return path;
    }

    // Must stay declared before the application: QApplication keeps a reference to argc for its
    // whole life, and members are built in order of declaration and destroyed in reverse.
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
};

/// A list of three rows and three columns, the last one narrow.
struct EditableList {
    // The delay goes to the list: with 0 the editor opens during the second click, with more it
    // opens from the event loop later. The callbacks capture this, so an object must stay where it
    // was built and not be copied or moved.
    explicit EditableList(int delay) : list(delay)
    {
        model.setRowCount(4);
        model.setColumnCount(3);
        // The text of a cell is its row and column, so cell (1, 1) reads "1.1" and an editor's
        // text tells which cell it was opened on. The model takes ownership of the items.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1.%2").arg(row).arg(column)));
        list.setModel(&model);
        list.resize(400, 200);
        list.setColumnWidth(0, 150);
        list.setColumnWidth(1, 150);
        // Has to come before the width of 4: the header raises a width below its minimum section
        // size, and the default minimum would leave the column wide enough to edit.
        list.horizontalHeader()->setMinimumSectionSize(1);
        list.setColumnWidth(2, 4);
        list.show();
        // Agrees to every edit and notes the cell. Comparing this list with the opened one tells a
        // request apart from an editor that really opened.
        list.beginLabelEdit = [this](int row, int column) {
            asked.emplace_back(row, column);
            return true;
        };
        // The list leaves the opening to this callback, which has to call ShowInPlaceEdit itself.
        list.doLabelEdit = [this](int row, int column) {
            opened.emplace_back(row, column);
            list.ShowInPlaceEdit(row, column);
        };
        list.endLabelEdit = [this](const ListEditResult& result) { results.push_back(result); };
    }

    // Declared before the list, so the list goes first and never outlives the model it shows.
    QStandardItemModel model;
    CPlayerListCtrl list;
    std::vector<std::pair<int, int>> asked;
    std::vector<std::pair<int, int>> opened;
    std::vector<ListEditResult> results;
};

// The first click merely selects row 1, so nothing is asked. The second click falls on another
// column of the same row, which shows that the selected row counts and that the cell under the
// second click is the one edited.
TEST_F(WindowTest, ASecondClickOnTheSelectedRowAsksAndOpensTheEditor)
{
    EditableList edit(0);
    Click(edit.list, 1, 0);
    EXPECT_TRUE(edit.asked.empty());
    Click(edit.list, 1, 1);
    EXPECT_THAT(edit.asked, ElementsAre(std::pair(1, 1)));
    EXPECT_THAT(edit.opened, ElementsAre(std::pair(1, 1)));

    auto* editor = edit.list.viewport()->findChild<CInPlaceEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "1.1");
    editor->setText("changed");
    // Losing the focus commits the text, which arrives as one result together with the id of the
    // kind of editor.
    LoseFocus(*editor);
    ASSERT_EQ(edit.results.size(), 1u);
    EXPECT_EQ(edit.results[0].text, "changed");
    EXPECT_EQ(edit.results[0].editorId, CInPlaceEdit::kId);

    // Escape cancels.
    editor = edit.list.ShowInPlaceEdit(2, 0);
    // Escape yields a result without text, which sets a cancelled edit apart from one left with an
    // empty string. The focus loss sent after it must not add another result, so the count is 2
    // and not 3.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(editor, &escape);
    LoseFocus(*editor);
    ASSERT_EQ(edit.results.size(), 2u);
    EXPECT_FALSE(edit.results[1].text);

    EXPECT_FALSE(edit.list.ShowInPlaceEdit(0, 2)) << "a column of 4 pixels is not edited";
    EXPECT_EQ(CPlayerListCtrl::ToolTipId(3, 2), 3075);
}

// The first click selects and the next two both ask, so two requests are recorded. None has opened
// an editor yet, because no event loop has run between the clicks and the check.
TEST_F(WindowTest, WithADelayTheEditorOpensWhenItHasRunOut)
{
    EditableList edit(150);
    Click(edit.list, 0, 0);
    Click(edit.list, 0, 0);
    // A further second click within the delay still opens one editor.
    Click(edit.list, 0, 0);
    EXPECT_EQ(edit.asked.size(), 2u);
    EXPECT_TRUE(edit.opened.empty());
    QElapsedTimer clock;
    clock.start();
    // The limit of 10 seconds ends the wait if the editor never opens, so the test then fails
    // instead of hanging.
    while (edit.opened.empty() && clock.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Waits 300 ms more, twice the delay, so that a second pending opening would have fired as
    // well. The single pair expected afterwards shows that the two requests became one editor.
    const qint64 opened = clock.elapsed();
    while (clock.elapsed() < opened + 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_THAT(edit.opened, ElementsAre(std::pair(0, 0)));
}

TEST_F(WindowTest, AComboBoxGivesItsChoice)
{
    EditableList edit(0);
    CInPlaceComboBox* combo = edit.list.ShowInPlaceComboBox(1, 1, {"a", "b", "c"}, 0);
    ASSERT_TRUE(combo);
    combo->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
    // user, so the signal is raised by hand. Index 2 of the three choices is "c", and both the
    // text and the index come back in the result.
    Q_EMIT combo->activated(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(edit.results.size(), 1u);
    EXPECT_EQ(edit.results[0].text, "c");
    EXPECT_EQ(edit.results[0].index, 2);
    EXPECT_EQ(edit.results[0].editorId, CInPlaceComboBox::kId);
}

// Three files go in with one drop but the host is asked to open once, for the last of them. That
// makes row 2 the current item, on which the rest of the test depends.
TEST_F(WindowTest, DroppedFilesAreAddedAndTheLastOnePlays)
{
    Host host;
    CPlayerPlaylistBar bar(ScratchPath("drop/default.orvpl"), Profile::InKeyStore());
    ShowWith(bar, host);
    const QStringList files = {Media("a.mp3"), Media("b.mp3"), Media("c.mp3")};
    bar.DropFiles(files);
    EXPECT_EQ(bar.GetCount(), 3);
    EXPECT_THAT(host.opened, ElementsAre(files[2]));
    EXPECT_EQ(bar.Service().data(bar.Service().index(0, PlaylistService::SizeColumn), Qt::DisplayRole), "1.5K");

    // Delete on the playing row closes the media, and selects the row now in its place.
    bar.List().selectRow(2);
    // Row 2 was the last row, so the selection steps back to index 1 once two rows are left. That
    // is files[1], the one Space opens below. The deletion itself opens nothing, as the host's
    // list then holds just the dropped file and this one.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&bar.List(), &del);
    EXPECT_EQ(bar.GetCount(), 2);
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(bar.GetSelIdx(), 1);

    // Space opens the one selected row.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&bar.List(), &space);
    EXPECT_THAT(host.opened, ElementsAre(files[2], files[1]));
}

// In the playlist a press on a row's picture opens the item at once, without a release or an
// earlier selection. The second half gives the same picture rectangle to a plain list and clicks
// there, which ends no edit.
TEST_F(WindowTest, AClickOnAPictureOpensOnlyInThePlaylist)
{
    Host host;
    CPlayerPlaylistBar bar(ScratchPath("pictures/default.orvpl"), Profile::InKeyStore());
    ShowWith(bar, host);
    bar.Service().Append({Media("a.mp3"), Media("b.mp3")}, true);
    CPlayerListCtrl& list = bar.List();
    // pictureRect takes the rectangle of a whole row and answers with the part the picture covers,
    // so the row is put together here from its position, its height and the width of the viewport.
    const QRect row(0, list.rowViewportPosition(1), list.viewport()->width(), list.rowHeight(1));
    const QPoint picture = list.pictureRect(row).center();
    QMouseEvent press(QEvent::MouseButtonPress, picture, list.viewport()->mapToGlobal(picture), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    EXPECT_THAT(host.opened, ElementsAre(Media("b.mp3")));

    EditableList other(0);
    other.list.pictureRect = list.pictureRect;
    Click(other.list, 1, 0);
    EXPECT_TRUE(other.results.empty());
}

// The two stores hold opposite values, 1 and 0, so the outcome tells which one was read: an empty
// picture rectangle can only come from the 0.
TEST_F(WindowTest, ReadsItsSettingsFromTheStoreInUse)
{
    // Pictures shown in the key store, hidden in the .ini file that the program uses instead.
    Profile::InKeyStore().WriteInt("Settings", "ShowPlaylistThumbnails", 1);
    const QString iniPath = ScratchPath("store/Melodra.ini");
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    Profile ini = Profile::InIniFile(iniPath);
    ini.WriteInt("Settings", "ShowPlaylistThumbnails", 0);
    Host host;
    CPlayerPlaylistBar bar(ScratchPath("store/default.orvpl"), ini);
    ShowWith(bar, host);
    bar.Service().Append({Media("a.mp3")}, true);
    CPlayerListCtrl& list = bar.List();
    EXPECT_TRUE(list.pictureRect(QRect(0, 0, list.viewport()->width(), list.rowHeight(0))).isEmpty());
    // Compares addresses, not contents: the service has to work on the very same key object as the
    // profile passed in. The profile is declared before the bar and so outlives it.
    EXPECT_EQ(&bar.Service().Settings().Keys(), &ini.Keys());
}

TEST_F(WindowTest, SoundsAndDrawsAsTheSkinSays)
{
    Host host;
    CPlayerPlaylistBar bar(ScratchPath("skinned/default.orvpl"), Profile::InKeyStore());
    bar.LoadSkin(CSkin("skins\\default\\default.ini"));
    ShowWith(bar, host);
    bar.Service().Append({Media("a.mp3"), Media("b.mp3")}, true);
    CPlayerListCtrl& list = bar.List();
    EXPECT_FALSE(list.BackgroundImage().isNull());
    // The argument picks one of two buttons: false is the one for an unselected row under the
    // mouse, true the one for the selected row.
    EXPECT_TRUE(list.RemoveButton(false)->HasImages());
    EXPECT_TRUE(list.RemoveButton(true)->HasImages());

    // Onto a row: the hover sound, and the button of an unselected row beside it.
    const auto moveTo = [&](int row) {
        const QPoint at(10, list.rowViewportPosition(row) + list.rowHeight(row) / 2);
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    };
    moveTo(1);
    EXPECT_STREQ(list.LastSound(), "hover");
    EXPECT_EQ(list.SoundsPlayed(), 1);
    EXPECT_TRUE(list.RemoveButton(false)->isVisible());
    // The skin's rectangle, in the row's 300-pixel picture, ends 4 pixels in from its right; the row is centred on.
    const QRect button = list.RemoveButton(false)->geometry();
    // Left plus width is the edge just past the button. QRect::right() lies one pixel before it,
    // which is why the checks further down add 1.
    EXPECT_EQ(button.left() + button.width(), list.viewport()->width() - 4);
    // Both sides are twice the vertical centre, of the button and of the row, so no half pixel is
    // lost by dividing.
    EXPECT_EQ(button.top() * 2 + button.height(), list.rowViewportPosition(1) * 2 + list.rowHeight(1));
    moveTo(1);
    EXPECT_EQ(list.SoundsPlayed(), 1) << "the same row again is silent";
    // Selecting the hovered row swaps the two buttons in the same place and plays the other sound.
    // Clicking the button now shown removes the row.
    list.selectRow(1);
    EXPECT_STREQ(list.LastSound(), "selected");
    EXPECT_TRUE(list.RemoveButton(true)->isVisible());
    EXPECT_FALSE(list.RemoveButton(false)->isVisible());
    EXPECT_EQ(list.RemoveButton(true)->geometry(), button);
    list.RemoveButton(true)->click();
    EXPECT_EQ(bar.GetCount(), 1);

    // Another skin places the button elsewhere in the row, by the same rule; none puts it at the right edge.
    moveTo(0);
    list.LoadRemoveButtons(WriteSkin("[Ctrl.PlaylistRemoveButtonMouseover]\nImagePos=200,0,226,18\n"
                                     "[Ctrl.Playlist]\nItemRect=0,0,300,64\n"));
    EXPECT_EQ(list.RemoveButton(false)->geometry().right() + 1, list.viewport()->width() - 300 + 222);
    // Without either key the button ends 4 pixels from the right edge. No mouse move is sent in
    // between, so loading new buttons has to place them again by itself.
    list.LoadRemoveButtons(WriteSkin("[Ctrl.Playlist]\n"));
    EXPECT_EQ(list.RemoveButton(false)->geometry().right() + 1, list.viewport()->width() - 4);

    // A skin whose keys name files elsewhere, or none, still gives a usable list.
    const QString elsewhere = ScratchPath("skinned/elsewhere/sound.wav");
    QDir().mkpath(QFileInfo(elsewhere).path());
    QFile::copy(ScratchPath("media/a.mp3"), elsewhere);
    EXPECT_EQ(CPlayerPlaylistBar::SkinFileOf(WriteSkin("[Ctrl.Playlist]\nSoundItemSelected=" + elsewhere),
                                             "SoundItemSelected"),
              elsewhere);
    EXPECT_EQ(CPlayerPlaylistBar::SkinFileOf(WriteSkin("[Ctrl.Playlist]\nBackground=pictures/back.png"), "Background"),
              ScratchPath("skinned/skin/pictures/back.png"));
    EXPECT_TRUE(CPlayerPlaylistBar::SkinFileOf(WriteSkin("[Ctrl.Playlist]\n"), "Background").isEmpty());
}

TEST_F(WindowTest, AFilmThatNeverPlayedGetsItsThumbnailOnceInView)
{
    RegisterStockFilters();
    // Red for two seconds, then blue: the picture comes from a tenth of the way in. Whatever layout the film's decoder
    // gives: the recorder's XviD AVI and Windows Media files have decoders without RGB output.
    const QString redThenBlue =
        "-f lavfi -i color=c=red:s=160x120:r=25:d=2 -f lavfi -i color=c=blue:s=160x120:r=25:d=18 "
        "-f lavfi -i sine=f=440:d=20 -filter_complex concat=n=2:v=1:a=0 -shortest -g 25 ";
    const std::pair<const char*, const char*> kinds[] = {
        {"red-blue.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac"},
        {"red-blue.avi", "-c:v mpeg4 -vtag XVID -c:a libmp3lame"},
        {"red-blue.wmv", "-c:v wmv2 -c:a wmav2"},
    };
    // Passed to every read so that it can be given up early. It stays false until the case below
    // that starts with a flag already set.
    const std::atomic<bool> stop = false;
    for (const auto& [name, codecs] : kinds) {
        SCOPED_TRACE(name);
        const QImage picture = ReadFilmPicture(FfmpegFixture(name, redThenBlue + codecs), stop);
        ASSERT_EQ(picture.size(), QSize(160, 120));
        // The bounds leave room for what lossy codecs and the conversion from YUV do to a pure
        // blue.
        const QColor middle = picture.pixelColor(80, 60);
        EXPECT_GT(middle.blue(), 200);
        EXPECT_LT(middle.red(), 60);
    }
    const QString film = FfmpegFixture(kinds[0].first, redThenBlue + kinds[0].second);
    // Sound alone has no picture, and the answer is a null image.
    EXPECT_TRUE(ReadFilmPicture(FfmpegFixture("tone.mp3", "-f lavfi -i sine=f=440:d=2"), stop).isNull());
    // A movie file: the middle of its timeline, where the test movie's sprite has moved 100 of 400 pixels.
    const QByteArray movie = SceneMovie(true, false);
    const QImage middle = ReadFilmPicture(
        ScratchFile("scene.swf", {reinterpret_cast<const uint8_t*>(movie.data()), size_t(movie.size())}), stop);
    ASSERT_EQ(middle.size(), QSize(72, 59));
    // The movie is 400 pixels wide and its picture 72, so positions shrink by 72/400: the 100
    // pixels that the sprite has moved become 18 in the picture. The colour is read at its centre
    // after the move.
    EXPECT_EQ(middle.pixelColor(int((SwfScene::kSpriteBox.center().x() + 100) * 72 / 400.0), 48), QColor(Qt::cyan));
    // With the flag set from the start even a readable film gives no image.
    const std::atomic<bool> stopped = true;
    EXPECT_TRUE(ReadFilmPicture(film, stopped).isNull());

    // Takes away a picture left by an earlier run, so the one checked below was made by this one.
    QFile::remove(FindThumbnailCachePath(film));
    Host host;
    CPlayerPlaylistBar bar(ScratchPath("thumbnails/default.orvpl"), Profile::InKeyStore());
    ShowWith(bar, host);
    QStringList made;
    QObject::connect(&bar.Thumbnails(), &CPlaylistThumbnailRefresher::ThumbnailMade,
                     [&](const QString& file) { made.append(file); });
    bar.Service().Append({film, Media("a.mp3")}, true);
    EXPECT_THAT(bar.FilesInView(), ElementsAre(film, Media("a.mp3")));
    // The item that the player opens, or plays, gets its picture from the player.
    bar.Service().SetSelIdx(0);
    // Tries the flags one at a time. Either alone must keep the current item, row 0, out of the
    // list, and each is cleared again so that the film is back in view for the thumbnail run that
    // follows.
    for (bool* state : {&host.loading, &host.loaded}) {
        *state = true;
        EXPECT_THAT(bar.FilesInView(), ElementsAre(Media("a.mp3")));
        *state = false;
    }
    // Started once and shared by every wait below, so 20 and 40 seconds are limits counted from
    // here and not for each wait.
    QElapsedTimer clock;
    clock.start();
    while (made.isEmpty() && clock.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_THAT(made, ElementsAre(film));
    EXPECT_EQ(QImage(FindThumbnailCachePath(film)).size(), kListThumbnailSize);
    // The run has to end first; otherwise the check after Refresh could see this one still going
    // and not a new one.
    while (bar.Thumbnails().IsRunning() && clock.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Each file is tried once: a file without pictures does not start a run at every change of view.
    bar.Thumbnails().Refresh();
    EXPECT_FALSE(bar.Thumbnails().IsRunning());

    // A film still being copied is tried again once it has grown.
    const QString growing = ScratchPath("thumbnails/growing.mp4");
    QFile::remove(growing);
    QFile::remove(FindThumbnailCachePath(growing));
    QFile whole(film);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray contents = whole.readAll();
    // Writes the first bytes of the finished film, up to the given size. A failed ASSERT in a
    // lambda leaves the lambda and not the test.
    const auto writeGrowing = [&](qsizetype size) {
        QFile out(growing);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents.left(size));
    };
    writeGrowing(2000);
    bar.Service().Append({growing}, true);
    // Starts a refresh and pumps the loop until it is over. The short file must have been tried
    // and given up before it is replaced, as the test is about the second attempt.
    const auto runOnce = [&] {
        bar.Thumbnails().Refresh();
        while (bar.Thumbnails().IsRunning() && clock.elapsed() < 40'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    runOnce();
    writeGrowing(contents.size());
    runOnce();
    // A last wait, in case the signal is delivered after the run has already reported its end.
    while (!made.contains(growing) && clock.elapsed() < 40'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(made.contains(growing));
}

TEST_F(WindowTest, TheOpenFileDialogListsByMask)
{
    const CProductContext product;
    struct Case {
        const char* mask;
        const char* name;
        bool listed;
    };
    // Masks ignore case, and "*.mpg" does not take in ".mpeg". A name without an extension is
    // listed under whatever mask is set here, and the dot in "dir.d/README" belongs to the folder,
    // so that name counts as having none.
    for (const Case& c : {Case{"*.avi;*.mpg", "MOVIE.AVI", true}, Case{"*.avi;*.mpg", "notes.txt", false},
                          Case{"*.avi;*.mpg", "clip.mpeg", false}, Case{"*.*", "notes.txt", true},
                          Case{"*.avi", "README", true}, Case{"*.mp3", "dir.d/README", true}})
        EXPECT_EQ(OpenFileMaskAccepts(c.mask, c.name), c.listed) << c.mask << " " << c.name;
}

// The names come back in a fixed order, media first and dub second. While the dub box is enabled
// it adds its entry even when empty, hence two empty strings; when a .rm file disables it, the
// media name stands alone.
TEST_F(WindowTest, TheOpenDialogGivesMediaAndDub)
{
    const CProductContext product;
    COpenDlg dialog;
    dialog.MediaBox().setEditText("/music/film.avi");
    EXPECT_TRUE(dialog.DubBox().isEnabled());
    dialog.DubBox().setEditText("/music/voice.mp3");
    dialog.accept();
    EXPECT_THAT(dialog.FileNames(), ElementsAre("/music/film.avi", "/music/voice.mp3"));
    EXPECT_FALSE(dialog.IsMultipleFiles());

    COpenDlg empty;
    empty.MediaBox().setEditText("");
    empty.accept();
    EXPECT_THAT(empty.FileNames(), ElementsAre("", ""));

    COpenDlg real;
    real.MediaBox().setEditText("/music/clip.rm");
    EXPECT_FALSE(real.DubBox().isEnabled()) << "another engine plays it";
    real.accept();
    EXPECT_THAT(real.FileNames(), ElementsAre("/music/clip.rm"));

    // Browsing: one file fills the box; two, or a folder, end the dialog.
    COpenDlg browse;
    // Replaces the modal file dialog with a ready answer, so the click returns at once and does
    // not wait for a user.
    browse.runFileDialog = [](COpenFileDlg&) { return std::optional(QStringList{"/music/one.avi"}); };
    browse.MediaBrowse().click();
    EXPECT_EQ(browse.MediaBox().currentText(), "/music/one.avi");
    EXPECT_NE(browse.result(), QDialog::Accepted);
    // The trailing slash marks the choice as a folder. The dialog is then accepted without a
    // further step, and the folder itself is the single name it returns.
    browse.runFileDialog = [](COpenFileDlg&) { return std::optional(QStringList{"/music/"}); };
    browse.MediaBrowse().click();
    EXPECT_EQ(browse.result(), QDialog::Accepted);
    EXPECT_TRUE(browse.IsMultipleFiles());
    EXPECT_THAT(browse.FileNames(), ElementsAre("/music/"));
}

// The page lives in an inner block, so it is gone before the options are loaded again. What is
// checked at the end therefore comes from the store and not from the page's own copy.
TEST_F(WindowTest, TheOptionPageStoresWhatItShows)
{
    const CProductContext product;
    Profile settings = Profile::InIniFile(ScratchPath("options.ini"));
    {
        QuelvoPPOption page(settings);
        EXPECT_EQ(page.Options().output.width, 352);
        bool closed = false;
        page.beforeApply = [&] { closed = true; };
        CPropertyGrid& grid = page.Grid();
        page.show();
        // Items are found by their caption, which must match to the last character, including the
        // colon and the space after it. If none matched, the value would stay as it was and the
        // checks below would fail.
        for (const auto& category : grid.Categories())
            for (const auto& item : category->Items()) {
                if (item->GetCaption() == "Width: ")
                    static_cast<CPropertyGridItemNumber&>(*item).SpinButton()->setValue(1280);
                if (item->GetCaption() == "Height: ")
                    static_cast<CPropertyGridItemNumber&>(*item).SpinButton()->setValue(5000);
                if (item->GetCaption() == "Close To Tray")
                    static_cast<CPropertyGridItemBool&>(*item).SetBool(true);
            }
        EXPECT_TRUE(page.IsModified());
        EXPECT_TRUE(page.OnApply());
        EXPECT_TRUE(closed);
    }
    // The width of 1280 passes unchanged, while the 5000 entered as the height is stored as 720.
    const ProductOptions stored = ProductOptions::Load(settings);
    EXPECT_EQ(stored.output.Size(), QSize(1280, 720)) << "within the camera's limits";
    // The default of -1 would come back if the key were absent, so reading 0 shows that a value is
    // stored.
    EXPECT_EQ(settings.ReadInt("Settings", "RatioID2", -1), 0);
}

// Uses two folders: one that exists and is set as the folder being recorded to, and one that is
// removed first but named in the settings. The page has to show the former.
TEST_F(WindowTest, TheOptionPageKeepsTheRecordFolderInUseWhenTheTypedOneIsMissing)
{
    const QString inUse = ScratchPath("options-in-use");
    ASSERT_TRUE(QDir().mkpath(inUse));
    const QString missing = ScratchPath("options-missing");
    QDir(missing).removeRecursively();
    Profile settings = Profile::InIniFile(ScratchPath("options-folder.ini"));
    // A stored folder that has gone, so that the recordings go to the default folder.
    settings.WriteString("Settings", "WorkFolder", missing);
    CProductContext product;
    product.Recording.folder.Set(inUse);
    {
        QuelvoPPOption page(settings);
        page.show();
        CPropertyGridItem* folder = nullptr;
        for (const auto& category : page.Grid().Categories())
            for (const auto& item : category->Items())
                if (item->GetCaption() == "Work Folder: ")
                    folder = item.get();
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->GetValue(), inUse) << "the folder in use, not the stored one";
        auto* edit = folder->ValueWidget()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // Tries a folder that does not exist and then an empty text. Both must put the folder in
        // use back into the item's value and into the visible field.
        for (const QString& typed : {missing, QString()}) {
            edit->setText(typed);
            // setText does not emit editingFinished, so it is raised by hand to make the item take
            // the text.
            Q_EMIT edit->editingFinished();
            EXPECT_EQ(folder->GetValue(), inUse) << qPrintable(typed);
            EXPECT_EQ(edit->text(), inUse) << qPrintable(typed);
        }
        EXPECT_TRUE(page.OnApply());
    }
    // Applying writes the folder in use over the missing one, so the settings agree again with
    // where the recordings go.
    EXPECT_EQ(settings.ReadString("Settings", "WorkFolder"), inUse);
}

} // namespace
