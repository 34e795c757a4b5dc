/*
 * Drives the right-hand bar and its task view as live widgets, with a fake playlist window and a
 * fake host behind them. The fixture empties the playlist folder and the settings file, starts the
 * application, builds the bar, writes three playlist files and lets the startup hooks turn them
 * into entries. Tests then act through the view's handlers, task ids or menu commands, and read
 * back captions, selection, visibility, geometry and files. Entries arrive through the event
 * queue, so a test that adds one pumps events before it looks. The PanelGridItems tests at the end
 * need no bar: they work on a bare property grid with an application of their own.
 */
#include "content/ProductContext.h"
#include "effects/EffectLocalTexts.h"
#include "effects/EffectPanelTexts.h"
#include "effects/PanelGridItems.h"
#include "effects/RecordTexts.h"
#include "effects/RightToolbar.h"
#include "effects/ScreenCaptureTexts.h"
#include "effects/SlideShowTexts.h"
#include "effects/TaskEntries.h"
#include "effects/TaskTexts.h"
#include "musicbox/box/MusicBox.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "platform/base/Paths.h"
#include "platform/ui/GridRows.h"
#include "support/Fixtures.h"
#include "support/LanguageSwitch.h"
#include "support/Printers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

/// A playlist window that only keeps its path, and renames its file as the real one does.
class FakeBar : public QWidget, public IPlaylistBar {
public:
    // The parent makes this a child widget, placed inside the panel instead of opening as a window
    // of its own.
    FakeBar(QWidget& parent, QString path) : QWidget(&parent), m_path(std::move(path)) {}

    QWidget& Window() override { return *this; }
    QString PlaylistPath() const override { return m_path; }
    void SetPlaylistPath(const QString& path) override { m_path = path; }
    // The new file stays in the old one's folder: "New Item.orvpl" renamed to "Rock" becomes
    // "Rock.orvpl" beside it. Where no file exists yet, only the path changes and the call
    // succeeds. QFile::rename never overwrites, so a name already on disk gives false and leaves
    // m_path as it was.
    bool RenamePlaylist(const QString& name) override
    {
        const QString target = QFileInfo(m_path).absolutePath() + u'/' + name + ".orvpl";
        if (QFile::exists(m_path) && !QFile::rename(m_path, target))
            return false;
        m_path = target;
        return true;
    }
    void RedrawBackground() override {}
    // A count of 0 and a selection of -1 agree with each other: an empty list with nothing chosen.
    int GetCount() const override { return 0; }
    int GetSelIdx() const override { return -1; }
    void RemoveSelectedAndClose() override {}
    void PlaySelected() override {}
    void Empty() override {}

private:
    QString m_path;
};

// Answers for a player with no video and no graph. The modes and the hidden flag are plain public
// fields, so a test can set one behind the bar's back and see at once what the bar wrote.
class Host : public IRightbarHost {
public:
    void CloseMedia() override {}
    void QuickOpen() override {}
    bool IsLoadedWithVideo() const override { return false; }
    int PlayMode() const override { return playMode; }
    void SetPlayMode(int mode) override { playMode = mode; }
    int CurrentChannelMode() const override { return channelMode; }
    void SetChannelMode(int mode) override { channelMode = mode; }
    IFilterGraph* MediaGraph() const override { return nullptr; }
    bool IsTaskBarHidden() const override { return hidden; }
    void SetTaskBarHidden(bool value) override { hidden = value; }

    int playMode = 0;
    int channelMode = 0;
    bool hidden = false;
};

// The members are built in the order of their declaration and destroyed in reverse, and the
// fixture relies on it: the clean-up comes before the settings are opened, the application before
// the first widget, and the bar last, as it uses the host and the settings.
class TaskViewTest : public testing::Test {
protected:
    // Runs once all the members exist, so the folder is already empty and the bar is built but has
    // not run its hooks. The files must be there before RunStartupHooks, and the events pumped
    // after it, or the tests would start without their playlist entries.
    TaskViewTest()
    {
        // The default playlist has its extension in capitals, yet must be recognised: the tests
        // expect it as the entry "Play List", with no extra one called "Default".
        for (const char* name : {"Default.ORVPL", "Party.orvpl", "New Item.orvpl"})
            Touch(mdrToolRightbarViewListPlaylist::PlaylistFolder() + u'/' + name);
        m_bar.resize(338, 500);
        m_bar.show();
        m_bar.TaskView().RunStartupHooks();
        QCoreApplication::processEvents();
    }

    // Creates or empties the file and closes it as it goes out of scope. It makes no folder, so
    // StartAfresh has to have run. Without the Text flag the line end is written as it stands on
    // every platform.
    static void Touch(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("ORVPLAYLIST\r\n");
    }

    // Reads the play list group alone, in the order shown; entries of the other groups do not
    // appear.
    QStringList Captions()
    {
        QStringList captions;
        for (const auto& item : Group().Items())
            captions.append(item->GetCaption());
        return captions;
    }

    CTaskPanelGroup& Group() { return *m_bar.TaskView().PlayListGroup(); }
    /// The playlists' entries, after the six fixed ones: the camera, folder, colour, 3D effect, record and
    /// screen-capture panes'.
    CTaskPanelItem& Item(int index) { return *Group().GetAt(index + 6); }

    /// The tests share one data folder and settings file in a run; each starts with no playlist and no setting,
    /// whatever the tests before it made, renamed or closed.
    static bool StartAfresh()
    {
        QDir(mdrToolRightbarViewListPlaylist::PlaylistFolder()).removeRecursively();
        QFile::remove(ScratchPath("bar.ini"));
        return QDir().mkpath(mdrToolRightbarViewListPlaylist::PlaylistFolder());
    }

    // Initialised for its side effect: the call has to come before m_settings, which opens the
    // file that it deletes.
    bool m_fresh = StartAfresh();
    // QApplication keeps a reference to this count, so it has to live as long as the application
    // and is declared before it.
    int m_argc = 0;
    QApplication m_application{m_argc, nullptr};
    Host m_host;
    // Names the same file as StartAfresh deletes; were the two to differ, stored settings would
    // leak from one test into the next.
    Profile m_settings = Profile::InIniFile(ScratchPath("bar.ini"));
    CProductContext m_product{QStringLiteral("skins\\default\\default.ini"), m_settings};
    // The factory hands out a FakeBar wherever the bar wants a playlist window, which is why no
    // real playlist is loaded here.
    mdrToolRightbar m_bar{nullptr,
                          [](QWidget& parent, const QString& path) { return std::make_unique<FakeBar>(parent, path); },
                          &m_host, m_settings};
};

TEST_F(TaskViewTest, ListsTheStoredPlaylistsAfterTheDefaultOneAndThePlaceholderLast)
{
    // Six fixed entries and three playlists make nine. "Party" comes before "New Item" because the
    // placeholder is kept last, and not by the alphabet.
    EXPECT_THAT(Captions(), ElementsAre("My Camera", "Folder List", "Adjust Color", "3D Effect", "Video Record",
                                        "Screen Capture", "Play List", "Party", "New Item"));
    EXPECT_TRUE(Item(0).IsSelected());
    EXPECT_EQ(m_bar.TaskView().CurrentPanel(), &m_bar.TaskView().PlaylistPanel());
    // Only playlists have a bar: three for the three files, none for the six fixed entries.
    EXPECT_EQ(m_bar.TaskView().PlaylistPanel().Bars().size(), 3u);
}

TEST_F(TaskViewTest, MyCameraStandsFirstWithItsIconAndShowsThePaneGivenToIt)
{
    CTaskPanelItem& camera = *Group().GetAt(0);
    EXPECT_EQ(camera.GetCaption(), "My Camera");
    EXPECT_EQ(camera.GetIconIndex(), mdrToolRightbarViewTask::kCameraIcon);
    EXPECT_FALSE(m_bar.TaskView().TaskPanel().Icon(camera.GetIconIndex()).isNull());
    // The task view is the parent and so deletes the pane; the test must not.
    auto* pane = new QWidget(&m_bar.TaskView());
    // Hidden by hand first, so that its being visible at the end can only come from selecting the
    // camera entry.
    pane->hide();
    m_bar.TaskView().SetCameraPane(pane);
    EXPECT_EQ(m_bar.TaskView().SelectTask(mdrToolRightbarViewTask::kCameraTaskId), 0);
    EXPECT_EQ(m_bar.TaskView().CurrentPanel(), pane);
    EXPECT_TRUE(pane->isVisible());
}

TEST_F(TaskViewTest, NamingTheNewItemMakesAPlaylistAndAFreshPlaceholder)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    CTaskPanelItem& placeholder = Item(2);
    // Selecting comes before activating, since OnItemActivated is called directly and no button
    // click does it for the test.
    placeholder.SetSelected(true);
    view.OnItemActivated(&placeholder, false);
    // A click on the placeholder starts renaming at once.
    EXPECT_EQ(view.TaskPanel().RenamingItem(), &placeholder);
    // Ends the rename that the click began, so that the name can be handed straight to
    // OnItemRenamed without typing into an editor.
    view.TaskPanel().FinishRename();

    // The placeholder object itself turns into "Rock" and keeps its place, so the reference stays
    // good; a new "New Item" is added after it, and nine entries become ten.
    view.OnItemRenamed(placeholder, "Rock");
    // The fresh placeholder comes through the event queue and is not in the group until this runs.
    QCoreApplication::processEvents();
    EXPECT_THAT(Captions(), ElementsAre("My Camera", "Folder List", "Adjust Color", "3D Effect", "Video Record",
                                        "Screen Capture", "Play List", "Party", "Rock", "New Item"));
    EXPECT_EQ(placeholder.GetIconIndex(), mdrToolRightbarViewListPlaylist::kPlaylistIcon);
    EXPECT_TRUE(QFile::exists(mdrToolRightbarViewListPlaylist::PlaylistFolder() + "/Rock.orvpl"));
    // The renamed entry is the one shown, so the first tab has to take over its new name.
    EXPECT_EQ(m_bar.Header().tabText(0), "Rock");

    // The placeholder's name, in any case, is another playlist's.
    view.OnItemRenamed(Item(1), "NEW ITEM");
    QCoreApplication::processEvents();
    EXPECT_EQ(Item(1).GetCaption(), "Party");
    // Still ten: a refused name neither renames "Party" nor adds another placeholder.
    EXPECT_EQ(Group().GetItemCount(), 10);
}

TEST_F(TaskViewTest, RefusesNamesThatArePathsOrTaken)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    // Three of the names would lead out of the folder or into another, and three are taken.
    // "party" shows that case is ignored, and "default" that the default playlist's file name
    // counts although its caption is "Play List". Each refusal leaves the placeholder in place, so
    // the next name is tried on the same entry.
    for (const char* name : {"../escape", "a/b", "Party", "default", "..", "party"}) {
        view.OnItemRenamed(Item(2), name);
        EXPECT_EQ(Item(2).GetCaption(), "New Item") << name;
    }
    // Seen from the playlist folder, "../escape" would have put a file one level up.
    EXPECT_FALSE(QFile::exists(UserDataFolder() + "/escape.orvpl"));
    EXPECT_EQ(Group().GetItemCount(), 9);
}

TEST_F(TaskViewTest, ClosingAPlaylistDeletesItsFileAndShowsTheLastEntry)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    const QString party = mdrToolRightbarViewListPlaylist::PlaylistFolder() + "/Party.orvpl";
    view.CloseItemNow(Item(2));
    EXPECT_EQ(Group().GetItemCount(), 9) << "the placeholder is never closed";

    // Nine entries become eight, and the placeholder moves up from index 2 to 1. From here on
    // Item(1) means the placeholder, no longer "Party".
    view.CloseItemNow(Item(1));
    EXPECT_THAT(Captions(), ElementsAre("My Camera", "Folder List", "Adjust Color", "3D Effect", "Video Record",
                                        "Screen Capture", "Play List", "New Item"));
    EXPECT_FALSE(QFile::exists(party));
    // The closed entry was followed by the placeholder, which is now the last one and takes over
    // both the selection and the panel.
    EXPECT_TRUE(Item(1).IsSelected());
    EXPECT_EQ(view.PlaylistPanel().CurrentBar()->PlaylistPath(),
              mdrToolRightbarViewListPlaylist::NewItemPlaylistPath());

    // The closed playlist's name is free again in the same run.
    view.OnItemRenamed(Item(1), "Party");
    QCoreApplication::processEvents();
    EXPECT_THAT(Captions(), ElementsAre("My Camera", "Folder List", "Adjust Color", "3D Effect", "Video Record",
                                        "Screen Capture", "Play List", "Party", "New Item"));
    EXPECT_TRUE(QFile::exists(party));
}

TEST_F(TaskViewTest, AnEntryWhoseWindowOrGroupWentAwayIsDropped)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    // Deleted between posting and delivery: the waiting message must notice that its window is
    // gone instead of using the old pointer.
    auto* gone = new QWidget;
    PostTaskItem(gone, "Gone", 0, &Group(), view, false);
    delete gone;
    QWidget kept;
    // A real address, but that of no group. It must only be compared with the groups the view
    // knows and never be followed, since there is a plain QWidget behind it.
    CTaskPanelGroup* const stranger = reinterpret_cast<CTaskPanelGroup*>(&kept);
    PostTaskItem(&kept, "Stranger", 0, stranger, view, false);
    // The same window, posted to a real group, does get its entry, which shows that the group was
    // the reason for dropping "Stranger". It lands after "New Item", as only playlists are put
    // before the placeholder.
    PostTaskItem(&kept, "Kept", 0, &Group(), view, false);
    // The three messages are delivered here, after the first window's deletion.
    QCoreApplication::processEvents();
    EXPECT_THAT(Captions(), ElementsAre("My Camera", "Folder List", "Adjust Color", "3D Effect", "Video Record",
                                        "Screen Capture", "Play List", "Party", "New Item", "Kept"));
}

TEST_F(TaskViewTest, SelectTaskByIdAndTheQuickMenu)
{
    // No entry has this id, and the result is then the number of groups, four. An id found in the
    // play list group gives 0, so 0 means success in these tests.
    EXPECT_EQ(m_bar.TaskView().SelectTask(4711), 4)
        << "the play list, the effect list, the slide show and the karaoke settings";
    EXPECT_EQ(m_bar.TaskView().SelectTask(0), 0);
    const auto items = m_bar.TaskMenuItems();
    // One item to show or hide the list and one for each of the nine entries.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].first, mdrToolRightbarShowhide::kButtonId);
    // The show/hide item shifts the entries by one: "Party" is entry 7 of the group, counted from
    // 0, so it stands at place 8 while its command is the first one plus 7.
    EXPECT_EQ(items[8], std::pair(mdrToolRightbarShowhide::kFirstTaskCommand + 7, QString("Party")));

    // Running the command has to do what a click does: move the selection, and put the playlist's
    // window into the panel.
    m_bar.RunTaskMenuCommand(mdrToolRightbarShowhide::kFirstTaskCommand + 7);
    EXPECT_TRUE(Item(1).IsSelected());
    EXPECT_FALSE(Item(0).IsSelected());
    EXPECT_EQ(m_bar.TaskView().PlaylistPanel().CurrentBar()->PlaylistPath(),
              mdrToolRightbarViewListPlaylist::PlaylistFolder() + "/Party.orvpl");
}

TEST_F(TaskViewTest, TheRecordScreenCaptureAndColourPanesAreBuiltAsTheyFirstShowAndFillThePanelArea)
{
    mdrToolRightbarViewTask& tasks = m_bar.TaskView();
    // The Built... calls only report what exists and give null until then, whereas RecordPane and
    // ScreenCapturePane create the pane. Using the latter here would spoil the check.
    EXPECT_EQ(tasks.BuiltRecordPane(), nullptr);
    EXPECT_EQ(tasks.BuiltScreenCapturePane(), nullptr);

    ASSERT_EQ(tasks.SelectTask(myToolRightClientRecord::kTaskId), 0);
    myToolRightClientRecord* record = tasks.BuiltRecordPane();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isVisible());
    EXPECT_EQ(tasks.BuiltScreenCapturePane(), nullptr);
    // The playlist panel's rectangle stands for the panel area; the pane shown in its stead must
    // cover exactly the same place.
    const QRect area = tasks.PlaylistPanel().geometry();
    EXPECT_EQ(record->size(), area.size());
    // Mapped into the task view's coordinates, so the comparison holds whichever widget is the
    // pane's direct parent.
    EXPECT_EQ(record->mapTo(&tasks, QPoint()), area.topLeft());

    // Asked for, a pane is built though hidden; and it follows the panel area like the others.
    myToolRightClientScreenCapture& screen = tasks.ScreenCapturePane();
    EXPECT_EQ(tasks.BuiltScreenCapturePane(), &screen);
    EXPECT_FALSE(screen.isVisible());
    // With the task list hidden the panel area is the whole task view. The record pane must grow
    // with it at once, and the screen pane, built but not yet shown, must have that size when it
    // appears.
    m_bar.ToggleTaskBar();
    EXPECT_EQ(record->width(), tasks.width());
    ASSERT_EQ(tasks.SelectTask(myToolRightClientScreenCapture::kTaskId), 0);
    EXPECT_TRUE(screen.isVisible());
    EXPECT_FALSE(record->isVisible());
    EXPECT_EQ(screen.geometry(), QRect(QPoint(), tasks.size()));
    EXPECT_EQ(&tasks.RecordPane(), record) << "built once";

    ASSERT_EQ(tasks.SelectTask(mdrToolRightbarViewEffectAdjustColor::kTaskId), 0);
    // Looked up by its object name, so that the check does not itself ask the view for the pane.
    const QWidget* colour = tasks.findChild<QWidget*>("colorAdjustPanel");
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isVisible());
    EXPECT_EQ(colour->geometry(), QRect(QPoint(), tasks.size()));
}

TEST_F(TaskViewTest, EachGroupKeepsItsSelectedEntryAndOnlyTheOneWhosePaneShowsIsMarked)
{
    mdrToolRightbarViewTask& tasks = m_bar.TaskView();
    // Takes the first entry of each group that has one with a button; empty groups have nothing to
    // select.
    std::vector<CTaskPanelItem*> firsts;
    for (const auto& group : tasks.TaskPanel().Groups())
        if (!group->Items().empty() && group->Items().front()->Button())
            firsts.push_back(group->Items().front().get());
    // With a single group the loop below could not tell a selected entry from a shown one.
    ASSERT_GE(firsts.size(), 2u);
    for (CTaskPanelItem* shown : firsts) {
        shown->SetSelected(true);
        tasks.OnItemActivated(shown, true);
        // Selection belongs to a group, the "shown" mark to the whole view. With the second
        // group's entry activated, all the first entries stay selected, but only that one carries
        // the mark. Even in the first round the entries not yet activated must be selected, so
        // groups start with their first entry chosen.
        for (const CTaskPanelItem* item : firsts) {
            EXPECT_TRUE(item->IsSelected()) << item->GetCaption().toStdString();
            EXPECT_EQ(item->Button()->property("shown").toBool(), item == shown) << item->GetCaption().toStdString();
        }
    }
}

TEST_F(TaskViewTest, TheMusicBoxIsBuiltAsItsTabIsFirstChosenAndTakesTheTaskViewsPlace)
{
    m_bar.resize(338, 500);
    m_bar.show();
    EXPECT_EQ(m_bar.BuiltMusicBox(), nullptr);
    m_bar.SwitchPanel(mdrToolRightbar::kMusicBox);
    CChildViewMusicBox* box = m_bar.BuiltMusicBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(m_bar.TaskView().isVisible());
    // The geometry is compared while the task view is hidden: the two share one place and take
    // turns in it.
    EXPECT_EQ(box->geometry(), m_bar.TaskView().geometry());
    EXPECT_EQ(m_bar.Header().currentIndex(), 1);
    m_bar.SwitchPanel(mdrToolRightbar::kTaskList);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(&m_bar.MusicBox(), box) << "built once";
}

TEST_F(TaskViewTest, TheGroupsEntriesAndTabsFollowAChangeOfLanguageAtOnceAndOwnNamesStay)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    // Puts the record pane on show, so that the first tab reads "Video Record", a text that can be
    // translated and is checked below.
    ASSERT_EQ(view.SelectTask(myToolRightClientRecord::kTaskId), 0);
    // Every group's caption and every entry's, with the texts that its header and buttons show.
    const auto captions = [&] {
        QStringList all;
        for (const auto& group : view.TaskPanel().Groups()) {
            all << group->GetCaption();
            for (const auto& item : group->Items())
                all << item->GetCaption() + " = " + item->Button()->text().replace('\n', ' ');
        }
        for (const QToolButton* header : view.findChildren<QToolButton*>("taskGroupHeader"))
            all << "header " + header->text().replace('\n', ' ');
        // The two tab texts go last; the check of the header counts on that when it reads the
        // second item from the end.
        return all << m_bar.Header().tabText(0) << m_bar.Header().tabText(1);
    };
    const QStringList english = captions();
    // A caption made of one of these texts, or of one and a count, is said in the new language.
    const UiString* const named[] = {&kPlayListText,    &kMyCameraText,     &kFolderListText,     &kAdjustColorText,
                                     &k3DEffectText,    &kVideoRecordText,  &kScreenCaptureText,  &kNewItemText,
                                     &kEffectListText,  &kLocalEffectsText, &kSlideShowGroupText, &kLocalImageText,
                                     &kKtvSettingsText, &kMusicBoxTabText};
    QStringList expected;
    // The expected list is made from the English one. A text is replaced only where it starts a
    // caption or follows "= " or "header ", and where "(", " =" or the end comes next. "Video
    // Record = Video Record" thus changes on both sides, a count in brackets is kept, and "Party =
    // Party" matches nothing. The prefix is put back by \1.
    for (QString caption : english) {
        for (const UiString* text : named) {
            const QString word = QString::fromUtf8(text->english);
            caption.replace(QRegularExpression("(^|= |header )" + QRegularExpression::escape(word) + "(?=\\(|$| =)"),
                            "\\1" + Tr(*text, UiLanguage::SimplifiedChinese));
        }
        expected << caption;
    }
    const QStringList simplified = ReadInLanguage(m_bar, UiLanguage::SimplifiedChinese, captions);

    EXPECT_EQ(simplified, expected);
    EXPECT_THAT(simplified, testing::Contains("Party = Party")) << "a playlist's own name";
    EXPECT_EQ(simplified.value(simplified.size() - 2), Tr(kVideoRecordText, UiLanguage::SimplifiedChinese))
        << "the header names the entry shown";
    // Reading in the other language must leave the bar in English again, with nothing left
    // translated.
    EXPECT_EQ(captions(), english);
}

/// Every text that a pane shows: its labels, buttons with their tips, group boxes, drop-downs' choices and list rows,
/// and its grids' rows, also those of a folded category, in no order, since a grid lays its rows out anew. A text cut
/// to its width is left out: its width comes with the pane's layout.
QStringList ShownTexts(const QWidget& pane)
{
    QStringList texts;
    // Goes through all descendants, hidden ones too, so a pane can be read while another is on
    // show.
    for (const QObject* child : pane.findChildren<QObject*>()) {
        // A grid is asked for its items and not for its child widgets, since a folded category's
        // rows may have none.
        if (const auto* grid = qobject_cast<const CPropertyGrid*>(child)) {
            for (const auto& category : grid->Categories())
                for (const auto& item : category->Items()) {
                    texts << item->GetCaption();
                    if (const auto* choices = dynamic_cast<const CPropertyGridItemEnum*>(item.get()))
                        texts << choices->Choices();
                }
        } else if (const auto* label = qobject_cast<const QLabel*>(child);
                   label && !dynamic_cast<const ElidedText*>(label)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(child)) {
            texts << button->text() << button->toolTip();
        } else if (const auto* group = qobject_cast<const QGroupBox*>(child)) {
            texts << group->title();
        } else if (const auto* box = qobject_cast<const QComboBox*>(child)) {
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        } else if (const auto* list = qobject_cast<const QListWidget*>(child)) {
            for (int row = 0; row < list->count(); ++row)
                texts << list->item(row)->text();
        }
    }
    // Sorting makes two readings comparable even if widgets were created anew in another order.
    texts.sort();
    return texts;
}

TEST_F(TaskViewTest, EveryPaneFollowsAChangeOfLanguageAtOnceInEachDirection)
{
    mdrToolRightbarViewTask& view = m_bar.TaskView();
    // A pane with a sample of the texts it must show; the texts are looked for in each language.
    struct Pane {
        QWidget* pane;
        std::vector<UiString> texts;
    };
    const Pane panes[] = {
        {&view.EffectLocalPanel(),
         {kEffectSettingsText, kEffectFileText, kOffsetXText, kClickIconText, kCancelEffectsText}},
        {&view.Effect3DPanel(),
         {k3DEffectSettingsText, kCurrentEffectText, k3DEffectListText, kEffectCancelText, kEffectNames[0]}},
        {&view.ColorAdjustPanel(), {kColorAdjustSettingsText, kColorAdjustListText, kEffectCancelText, kTintNames[0]}},
        {&view.RecordPane(),
         {kRecordSettingsText, kRecordVideoText, kRecordOutputText, kChangeFolderText, kRecordText,
          kRecordFileListText}},
        {&view.ScreenCapturePane(),
         {kCursorSettingsText, kCaptureSettingsText, kClientAreaText, kStartCaptureText, kRecordOutputText}},
        {&view.SlideShowPanel(), {kTransitionListText, kSlideShowSettingsText, kImageMovingText}},
        {&view.KaraokePane(),
         {kKtvNoSongText, kKtvOpenSongText, kKtvShowLyricsText, kKtvChannelText, kKtvModeLineText}},
    };
    // The lists fill as their panes first show, and a cut text is cut to the width of the pane shown.
    const auto shown = [&](const Pane& pane) {
        // Showing comes before reading, or lists not yet filled would be missing from the result.
        view.ShowPanel(pane.pane);
        QCoreApplication::processEvents();
        return ShownTexts(*pane.pane);
    };
    // Taken before any switch. It also shows each pane once, so the loop below can read them all
    // without showing them again.
    std::vector<QStringList> english;
    for (const Pane& pane : panes)
        english.push_back(shown(pane));
    // English comes last, so the bar ends in the language of the first reading; the step between
    // the two Chinese languages is tested without passing through English.
    for (const UiLanguage language :
         {UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese, UiLanguage::English}) {
        SwitchLanguage(m_bar, language);
        // Grids fit their rows anew once they are laid out, breaking captions into lines.
        QCoreApplication::processEvents();
        static const QRegularExpression kSpace(QStringLiteral("\\s"));
        for (const Pane& pane : panes) {
            // White space is dropped on both sides, as a caption broken into two lines would not
            // be found otherwise. The bar between texts keeps the end of one and the start of the
            // next from making a false match.
            const QString all = ShownTexts(*pane.pane).join('|').remove(kSpace);
            for (const UiString& text : pane.texts)
                EXPECT_TRUE(all.contains(Tr(text, language).remove(kSpace)))
                    << pane.pane->objectName().toStdString() << " in " << int(language) << " lacks " << text.english;
        }
    }
    // Compares everything shown, not just the sample, so a text missing from the table above but
    // left in Chinese is caught here.
    for (size_t i = 0; i < std::size(panes); ++i)
        EXPECT_EQ(shown(panes[i]).join('|').toStdString(), english[i].join('|').toStdString()) << "back in English";
}

TEST_F(TaskViewTest, HidingTheTaskListWidensThePanelsAndIsStored)
{
    m_bar.SetBaseWidth(338);
    QWidget& panel = m_bar.TaskView().PlaylistPanel();
    // Measured with the list still shown, as the reference for the hidden state.
    const int shownWidth = panel.width();
    EXPECT_EQ(m_bar.BarWidth(), 338);
    m_bar.ToggleTaskBar();
    // The bar gives up 138 of its 338, yet the panel gains width, because the list's column is
    // gone.
    EXPECT_EQ(m_bar.BarWidth(), 200);
    EXPECT_GT(panel.width(), shownWidth);
    // Read from the settings right after the toggle: the state is stored at once and does not wait
    // for the bar to close.
    EXPECT_TRUE(mdrToolRightbar::IsTaskBarHiddenStored(m_settings));
    m_bar.ToggleTaskBar();
    EXPECT_EQ(m_bar.BarWidth(), 338);
    EXPECT_FALSE(mdrToolRightbar::IsTaskBarHiddenStored(m_settings));
}

TEST_F(TaskViewTest, TheModeMenusCheckTheModeInForceAndSetTheChosenOne)
{
    using Panel = mdrToolRightbarViewListPlaylist;
    // The mode is a reference into m_host, so setting it changes what the menu reads, and a
    // triggered item shows in it at once.
    struct Case {
        void (Panel::*fill)(QMenu&);
        int& mode;
        const UiString& modeThree; ///< The items' texts, which the menu lists in its own order.
        const UiString& modeTwo;
    };
    for (const Case& c : {Case{&Panel::FillPlayModeMenu, m_host.playMode, kLoopPlaylistText, kRandomPlayText},
                          Case{&Panel::FillChannelMenu, m_host.channelMode, ChannelModeName(ChannelMode::RemoveVocal),
                               ChannelModeName(ChannelMode::Right)}}) {
        // Set before the menu is filled, since the check marks are made then.
        c.mode = 3;
        QMenu menu;
        (m_bar.TaskView().PlaylistPanel().*c.fill)(menu);
        QStringList checked;
        for (const QAction* action : menu.actions())
            if (action->isChecked())
                checked.append(action->text());
        EXPECT_THAT(checked, ElementsAre(Tr(c.modeThree)));
        menu.actions().first()->trigger();
        EXPECT_EQ(c.mode, 0);
        // The item is checked by its text before it is triggered, so that mode 2 is tied to the
        // right name and not just to the third place. Mode 3 is found by its check mark instead,
        // as its place may differ.
        ASSERT_EQ(menu.actions().at(2)->text(), Tr(c.modeTwo));
        menu.actions().at(2)->trigger();
        EXPECT_EQ(c.mode, 2);
    }
}

TEST_F(TaskViewTest, ThePlaylistsToolsShowWholeAtTheDefaultWidthAndTheRestGoIntoTheBarsMenu)
{
    QWidget& panel = m_bar.TaskView().PlaylistPanel();
    const auto tools = [&] {
        QList<QToolButton*> found;
        // The "»" button shares the name prefix and has to be left out, or it would count as a
        // ninth tool.
        for (QToolButton* button : panel.findChildren<QToolButton*>())
            if (button->objectName().startsWith("playlistTool") && button->objectName() != "playlistToolMore")
                found.append(button);
        return found;
    };
    auto* more = panel.findChild<QToolButton*>("playlistToolMore");
    ASSERT_NE(more, nullptr);
    ASSERT_EQ(tools().size(), 8);
    for (const QToolButton* button : tools())
        EXPECT_TRUE(button->isVisible()) << button->toolTip().toStdString() << " is left off the bar";
    EXPECT_FALSE(more->isVisible());

    // A narrower bar, as a skin may give it: what it has no room for is in the menu of its "»", in order.
    m_bar.resize(260, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(more->isVisible());
    QStringList hidden;
    for (const QToolButton* button : tools())
        if (!button->isVisible())
            hidden.append(button->text());
    ASSERT_FALSE(hidden.isEmpty());
    // The menu is filled as it is about to show. Sending the signal by hand fills it without
    // opening a popup.
    Q_EMIT more->menu()->aboutToShow();
    QStringList listed;
    for (const QAction* item : more->menu()->actions())
        if (!item->isSeparator())
            listed.append(item->text());
    // Equal lists mean that no hidden tool is missing, none on the bar is listed twice, and the
    // order is the bar's own.
    EXPECT_EQ(listed, hidden);
    EXPECT_EQ(listed.back(), Tr(kUpdateThumbnailText));
}

TEST(PanelGridItems, TheHostedWindowFollowsItsCategory)
{
    int argc = 0;
    // No fixture here, so the application is local; declared before the grid, it outlives the
    // widgets.
    const QApplication application(argc, nullptr);
    CPropertyGrid grid;
    grid.resize(200, 400);
    CPropertyGridCategory& category = *grid.AddCategory("List");
    auto* item = category.AddChildItem(std::make_unique<CCustomItemInplace<QLabel>>(QString(), true, 0));
    // The item made with 0 as its last argument is a plain option; the one made with 1 in the next
    // test is not.
    EXPECT_TRUE(item->IsPlainOption());
    grid.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item->InplaceWindow());
    EXPECT_TRUE(item->InplaceWindow()->isVisible());
    // The grid is 400 high, so more than 300 means that the window takes the room left under the
    // category's caption.
    EXPECT_GT(item->InplaceWindow()->height(), 300) << "it reaches the grid's bottom";

    // Kept to compare with later: folding must hide the window and not destroy it, or what it
    // holds would be lost.
    QLabel* window = item->InplaceWindow();
    category.Collapse();
    EXPECT_FALSE(window->isVisible());
    category.Expand();
    QCoreApplication::processEvents();
    EXPECT_EQ(item->InplaceWindow(), window) << "the same window comes back";
    EXPECT_TRUE(window->isVisible());

    auto* number = AddGridNumberItem(category, "Opacity", 0, 100, 40, 0, 7);
    int changes = 0;
    QObject::connect(&grid, &CPropertyGrid::ValueChanged, [&](CPropertyGridItem& changed) {
        EXPECT_EQ(&changed, number);
        ++changes;
    });
    ASSERT_TRUE(number->Slider());
    // Slider, spin button and number follow one another. The move to 55 must reach all three and
    // still be reported once, without an echo from the spin button.
    number->Slider()->setValue(55);
    EXPECT_EQ(number->GetNumber(), 55);
    EXPECT_EQ(number->SpinButton()->value(), 55);
    EXPECT_EQ(changes, 1);
    // The upper limit drops from 100 to 10, and the controls already made have to take it over.
    SetGridItemRange(*number, 0, 10, 5);
    EXPECT_EQ(number->SpinButton()->maximum(), 10);

    int captionChanges = 0;
    QObject::connect(number, &CPropertyGridItem::CaptionChanged, [&] { ++captionChanges; });
    // Setting the caption it already has must send nothing; only "Strength" counts, hence one
    // change.
    SetGridItemCaption(*number, "Opacity");
    SetGridItemCaption(*number, "Strength");
    EXPECT_EQ(captionChanges, 1);
}

TEST(PanelGridItems, AHiddenItemHasNoWindowYet)
{
    int argc = 0;
    const QApplication application(argc, nullptr);
    CPropertyGrid grid;
    CPropertyGridCategory& category = *grid.AddCategory("List");
    // Folded before the item is added, and the grid is never shown, so nothing has asked for the
    // window.
    category.Collapse();
    auto* item = category.AddChildItem(std::make_unique<CCustomItemInplace<QLabel>>(QString(), true, 1));
    EXPECT_FALSE(item->IsPlainOption());
    EXPECT_FALSE(item->InplaceWindow());
}

} // namespace
