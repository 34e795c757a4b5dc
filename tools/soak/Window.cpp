#include "Window.h"

#include "support/Process.h"
#include "support/XServer.h"

#include <algorithm>
#include <thread>

namespace {

// The right bar's tabs: the task list, and the music box's song list.
constexpr int kTabRow = 72;
constexpr int kTaskListTab = 303;
constexpr int kMusicBoxTab = 205;

// The music box: its list's rows, found by the status that they give assistive tools, a row not yet looked at by
// the list saying that its song is not available; and its player, whose place in the tree moves as the groups above it
// unfold, with its buttons found by their names.
const QString kSongList = QStringLiteral("songList");
const QStringList kSongNotLookedAt = {QStringLiteral("N/A..."), QStringLiteral("无..."), QStringLiteral("無...")};
const QString kMusicPlayerGroup = QStringLiteral("Music Player");
const QString kMusicPlayerTitle = QStringLiteral("MusicPlayerTitle");
const QString kNextSongButton = QStringLiteral("MusicPlayerButtonNext");
const QString kPreviousSongButton = QStringLiteral("MusicPlayerButtonLast");
const QString kChannelButton = QStringLiteral("MusicPlayerButtonAudioChannel");
// The channel menu's entries, counted from 1: both channels, and the vocals taken out.
constexpr int kStereoEntry = 1;
constexpr int kRemoveVocalEntry = 4;

// The slide show pane's icon buttons, found by their tips.
const QString kSlideButtonName = QStringLiteral("slideShowButton");
QString SlideButtonTip(SlideButton button)
{
    switch (button) {
    case SlideButton::AddFiles:
        return QStringLiteral("Images");
    case SlideButton::Play:
        return QStringLiteral("Play");
    case SlideButton::Pause:
        return QStringLiteral("Pause");
    case SlideButton::Stop:
        return QStringLiteral("Stop");
    case SlideButton::Remove:
        return QStringLiteral("Remove Image");
    case SlideButton::Empty:
        return QStringLiteral("Empty Images");
    }
    return {};
}

/// The player bar's buttons, which the trace lists by their tips.
const QString kPlayerBarButtonName = QStringLiteral("playerBarButton");

const QString kRecordTask = QStringLiteral("Video Record");
const QString kKaraokeGroup = QStringLiteral("Ktv Settings");
const QString kKaraokeTask = QStringLiteral("Ktv Settings");
const QString kSlideShowGroup = QStringLiteral("Slide Show");
const QString kSlideShowTask = QStringLiteral("Local Image(");
const QString kPlayListGroup = QStringLiteral("Play List");
const QString kEffectListGroup = QStringLiteral("Effect List");
const QString kLocalEffectsTask = QStringLiteral("Loacl Effects(");
const QString kOptionsTitle = QStringLiteral("Options");
const QString kConverterTitle = QStringLiteral("DSM Converter - Right click the empty area to add media files");
const QString kAddFileTitle = QStringLiteral("Add File...");
/// The longest conversion of the soak's media.
constexpr auto kConvertLimit = std::chrono::seconds(90);

// The mouse wheel's buttons, as X numbers them.
constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;

constexpr auto kPaneDelay = std::chrono::milliseconds(300);
constexpr auto kDialogDelay = std::chrono::seconds(2);
constexpr auto kFileDialogDelay = std::chrono::seconds(6);
/// How much longer a menu that did not come in time is waited for, to tell one that comes late from one that never
/// does.
constexpr auto kLateMenuDelay = std::chrono::seconds(20);
/// The trace is written four times a second, once what it shows has changed.
constexpr auto kTraceDelay = std::chrono::milliseconds(600);

/// A window as the log names it: its kind, its title, and what its labels say.
QString Described(const TracedWidgets& trace, const TracedWindow& window)
{
    QString described = window.kind + (window.title.isEmpty() ? QString() : ' ' + window.title);
    QStringList said;
    for (const TracedElement& item : trace.elements)
        if (item.window == window.index && item.kind == "label" && !item.text.isEmpty())
            said << QString(item.text).replace('\n', ' ');
    if (!said.isEmpty())
        described += " \"" + said.join(" / ") + '"';
    return described;
}

} // namespace

std::optional<TracedElement> MainWindow::FindTraced(const QString& name, const QString& text, const QString& window,
                                                    std::chrono::milliseconds wait) const
{
    std::optional<TracedElement> found;
    WaitUntil(
        [&] {
            const TracedWidgets trace = ReadTracedWidgets(m_trace);
            const auto inWindow = [&](const TracedElement& item) {
                const TracedWindow* shown = trace.Window(item.window);
                return window.isEmpty() || (shown && shown->title == window);
            };
            for (const TracedElement& item : trace.elements)
                if (inWindow(item) && (name.isEmpty() || item.name == name) && item.text.startsWith(text) &&
                    !item.rect.isEmpty()) {
                    found = item;
                    return true;
                }
            return false;
        },
        wait);
    return found;
}

std::optional<TracedElement> MainWindow::FindText(const QString& text) const
{
    std::optional<TracedElement> found;
    WaitUntil(
        [&] {
            for (const TracedElement& item : ReadTracedWidgets(m_trace).elements)
                if (item.text == text && !item.rect.isEmpty())
                    return found.emplace(item), true;
            return false;
        },
        std::chrono::seconds(3));
    return found;
}

QString MainWindow::Window() const
{
    return QString::fromUtf8(
        SearchWindows({"--all", "--onlyvisible", "--pid", QString::number(m_program), "--name", "Melodra"})
            .output.split('\n')
            .value(0));
}

QRect MainWindow::Rect() const
{
    const QString window = Window();
    if (window.isEmpty())
        return {};
    QRect rect;
    for (const QString& line :
         QString::fromUtf8(RunProcess({"xdotool", "getwindowgeometry", "--shell", window}).output).split('\n')) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            rect.moveLeft(value);
        else if (line.startsWith("Y="))
            rect.moveTop(value);
        else if (line.startsWith("WIDTH="))
            rect.setWidth(value);
        else if (line.startsWith("HEIGHT="))
            rect.setHeight(value);
    }
    return rect;
}

bool MainWindow::WaitForFullScreen(bool full) const
{
    const QStringList size =
        QString::fromUtf8(RunProcess({"xdotool", "getdisplaygeometry"}).output).simplified().split(' ');
    const QSize screen(size.value(0).toInt(), size.value(1).toInt());
    return WaitUntil([&] { return (Rect().size() == screen) == full; }, kDialogDelay * 3);
}

bool MainWindow::AnswerDialog(const QString& key, const QString& typed) const
{
    const QString main = Window();
    QString dialog;
    const auto shown = [&] {
        dialog.clear();
        const QStringList windows =
            QString::fromUtf8(
                SearchWindows({"--all", "--onlyvisible", "--pid", QString::number(m_program), "--name", "."}).output)
                .split('\n', Qt::SkipEmptyParts);
        for (const QString& window : windows)
            if (window != main)
                dialog = window;
        return !dialog.isEmpty();
    };
    if (!WaitUntil(shown, kDialogDelay * 3))
        return false;
    // The keys go to the dialog alone: pressed into the main window they would run its own commands.
    RunProcess({"xdotool", "windowactivate", "--sync", dialog});
    std::this_thread::sleep_for(kPaneDelay);
    if (!typed.isEmpty())
        RunProcess({"xdotool", "type", "--delay", "5", typed});
    RunProcess({"xdotool", "key", key});
    // What the key starts may hold the window for a while: the answer to the command tells when it is done.
    WaitUntil([&] { return !shown(); }, kDialogDelay * 3);
    return true;
}

void MainWindow::Click(int fromRight, int down, bool fromBottom) const
{
    const QRect rect = Rect();
    if (rect.isEmpty())
        return;
    const QPoint at(rect.right() - fromRight, fromBottom ? rect.bottom() - down : rect.top() + down);
    ClickOnScreen(at);
}

void MainWindow::ClickAndSettle(int fromRight, int down) const
{
    Click(fromRight, down);
    std::this_thread::sleep_for(kPaneDelay);
}

void MainWindow::ShowTab(int index, int fromRight) const
{
    // The tabs are named after the task shown and the music box's list, so their places move: the trace has them.
    const std::vector<TracedElement> tabs = ReadTracedWidgets(m_trace).Named("rightbarHeader");
    if (int(tabs.size()) > index && !tabs[size_t(index)].rect.isEmpty()) {
        ClickOnScreen(tabs[size_t(index)].rect.center());
        std::this_thread::sleep_for(kPaneDelay);
        return;
    }
    ClickAndSettle(fromRight, kTabRow);
}

void MainWindow::ShowTaskList() const
{
    ShowTab(0, kTaskListTab);
}

void MainWindow::ShowMusicBox() const
{
    ShowTab(1, kMusicBoxTab);
}

void MainWindow::FoldOtherGroups(const QString& kept) const
{
    // A task panel scrolls once its open groups are taller than its room, and what is scrolled away is not shown:
    // the other open groups are folded, one at a time, as each moves the rest.
    // A caption too long for the header's line is wrapped: its lines are read as one.
    const auto isKept = [&](const TracedElement& header) {
        return QString(header.text).replace('\n', ' ').startsWith(QString(kept).replace('\n', ' '));
    };
    constexpr int kMostGroups = 8;
    for (int folded = 0; folded < kMostGroups; ++folded) {
        std::optional<TracedElement> open;
        for (const TracedElement& header : ReadTracedWidgets(m_trace).Named("taskGroupHeader"))
            if (!isKept(header) && !header.Is("collapsed") && !header.rect.isEmpty())
                open = header;
        if (!open)
            break;
        ClickOnScreen(open->rect.center());
        std::this_thread::sleep_for(kTraceDelay);
    }
    std::optional<TracedElement> keptHeader;
    const auto keptShown = [&] {
        return WaitUntil(
            [&] {
                for (const TracedElement& header : ReadTracedWidgets(m_trace).Named("taskGroupHeader"))
                    if (isKept(header) && !header.rect.isEmpty())
                        return keptHeader.emplace(header), true;
                return false;
            },
            kTraceDelay);
    };
    // A tree shortened by docked bars may be turned down to the music box player, above whose group the kept one is.
    if (!keptShown()) {
        TurnPanelWheel(kWheelUp);
        keptShown();
    }
    if (keptHeader && keptHeader->Is("collapsed"))
        ClickOnScreen(keptHeader->rect.center());
}

bool MainWindow::ShowPanelTask(void (MainWindow::*showPanel)() const, const QString& group, const QString& task) const
{
    (this->*showPanel)();
    // A caption too long for the task's line is wrapped, as a scroll bar beside a tree shortened by a docked bar
    // narrows it: its lines are read as one.
    const auto find = [&](std::chrono::milliseconds wait) {
        std::optional<TracedElement> found;
        WaitUntil(
            [&] {
                for (const TracedElement& item : ReadTracedWidgets(m_trace).Named("taskItem"))
                    if (QString(item.text).replace('\n', ' ').startsWith(task) && !item.rect.isEmpty())
                        return found.emplace(item), true;
                return false;
            },
            wait);
        return found;
    };
    std::optional<TracedElement> item = find(kTraceDelay);
    if (!item) {
        // A folded group shows its first task when it unfolds; a task of another group is clicked once it shows.
        FoldOtherGroups(group);
        item = find(std::chrono::seconds(3));
    }
    if (!item)
        return false;
    ClickOnScreen(item->rect.center());
    std::this_thread::sleep_for(kPaneDelay);
    return true;
}

bool MainWindow::ShowTask(const QString& group, const QString& task) const
{
    return ShowPanelTask(&MainWindow::ShowTaskList, group, task);
}

void MainWindow::ShowMusicPlayer() const
{
    ShowMusicBox();
    const auto shown = [this] {
        return FindTraced(kMusicPlayerTitle, {}, {}, kTraceDelay) && FindTraced(kNextSongButton, {}, {}, kTraceDelay);
    };
    if (shown())
        return;
    // With bars docked above and below the view, the tree is shorter than the folded groups' headers and the player
    // under them, and the player stays below its view: the tree is turned down by its wheel, as a user would, over the
    // headers that it shows, until the player's title and buttons show. The player's group is unfolded once its header
    // comes into view.
    constexpr int kMostWheelTurns = 6;
    for (int turn = 0; turn < kMostWheelTurns; ++turn) {
        FoldOtherGroups(kMusicPlayerGroup);
        if (shown() || !TurnPanelWheel(kWheelDown))
            return;
    }
}

bool MainWindow::TurnPanelWheel(int button) const
{
    constexpr int kNotches = 3;
    std::optional<TracedElement> header;
    for (const TracedElement& item : ReadTracedWidgets(m_trace).Named("taskGroupHeader"))
        if (!item.rect.isEmpty())
            header = item;
    return header && RunProcess({"xdotool", "mousemove", QString::number(header->rect.center().x()),
                                 QString::number(header->rect.center().y()), "click", "--repeat",
                                 QString::number(kNotches), QString::number(button)})
                             .exitCode == 0;
}

void MainWindow::UnfoldKaraokeTasks() const
{
    ShowTask(kKaraokeGroup, kKaraokeTask);
}

void MainWindow::StartRecording() const
{
    if (!ShowTask(kPlayListGroup, kRecordTask))
        return;
    if (const std::optional<TracedElement> button = FindText("Record"))
        ClickOnScreen(button->rect.center());
}

void MainWindow::StopRecording() const
{
    if (!ShowTask(kPlayListGroup, kRecordTask))
        return;
    if (const std::optional<TracedElement> button = FindText("Stop"))
        ClickOnScreen(button->rect.center());
}

void MainWindow::ToggleLyrics() const
{
    if (!ShowTask(kKaraokeGroup, kKaraokeTask))
        return;
    if (const std::optional<TracedElement> box = FindText("Show Lyrics"))
        ClickOnScreen(box->rect.center());
}

void MainWindow::SingSong(const QString& path) const
{
    if (!ShowTask(kKaraokeGroup, kKaraokeTask))
        return;
    const std::optional<TracedElement> button = FindText("Open Song...");
    if (!button)
        return;
    ClickOnScreen(button->rect.center());
    std::this_thread::sleep_for(kDialogDelay);
    // The dialog has the keyboard, its file name field first.
    RunProcess({"xdotool", "type", "--delay", "5", path});
    RunProcess({"xdotool", "key", "Return"});
}

bool MainWindow::AddMusicBoxSong(const QString& path) const
{
    const auto dialogShown = [] { return SearchWindows({"--onlyvisible", "--name", "^Songs$"}).exitCode == 0; };
    ShowMusicBox();
    const std::optional<TracedElement> addFile = FindText("Add File");
    if (!addFile)
        return false;
    ClickOnScreen(addFile->rect.center());
    // Typing into anything but the dialog would press the main window's keys.
    if (!WaitUntil(dialogShown, kDialogDelay))
        return false;
    std::this_thread::sleep_for(kPaneDelay);
    RunProcess({"xdotool", "type", "--delay", "5", path});
    RunProcess({"xdotool", "key", "Return"});
    return WaitUntil([&] { return !dialogShown(); }, kDialogDelay);
}

bool MainWindow::PlayMusicBoxSong(int row) const
{
    ShowMusicBox();
    // A song that the list has not looked at yet does not start: its row is waited for until it has been. A row that
    // is not shown at all is given the trace's time.
    const auto asked = std::chrono::steady_clock::now();
    std::optional<TracedElement> shown;
    WaitUntil(
        [&] {
            std::vector<TracedElement> rows;
            for (const TracedElement& item : ReadTracedWidgets(m_trace).Named(kSongList))
                if (item.kind == "item" && !item.rect.isEmpty())
                    rows.push_back(item);
            std::sort(rows.begin(), rows.end(),
                      [](const TracedElement& a, const TracedElement& b) { return a.rect.top() < b.rect.top(); });
            if (int(rows.size()) <= row)
                return std::chrono::steady_clock::now() - asked > kTraceDelay;
            shown = rows[size_t(row)];
            return !kSongNotLookedAt.contains(shown->text);
        },
        kSongLookLimit);
    if (!shown || kSongNotLookedAt.contains(shown->text))
        return false;
    // Its middle holds the song's title, away from the play and record buttons that show at its ends.
    ClickOnScreen(shown->rect.center(), 2);
    return true;
}

bool MainWindow::NextMusicBoxSong(bool forward) const
{
    ShowMusicPlayer();
    const std::optional<TracedElement> button = FindTraced(forward ? kNextSongButton : kPreviousSongButton, {});
    return button && ClickOnScreen(button->rect.center());
}

bool MainWindow::SetMusicBoxVocals(bool removed) const
{
    ShowMusicPlayer();
    // The keys would go to whatever has the keyboard when the menu does not open.
    const std::optional<TracedElement> button = FindTraced(kChannelButton, {});
    if (!button || !ClickOnScreen(button->rect.center()))
        return false;
    std::this_thread::sleep_for(kPaneDelay);
    QStringList keys{"xdotool", "key", "--delay", "60"};
    for (int entry = 0; entry < (removed ? kRemoveVocalEntry : kStereoEntry); ++entry)
        keys << "Down";
    RunProcess(keys << "Return");
    return true;
}

bool MainWindow::ShowMusicBoxList(const QString& group, const QString& entry) const
{
    return ShowPanelTask(&MainWindow::ShowMusicBox, group, entry);
}

std::optional<QString> MainWindow::MusicPlayerTitle(const std::function<bool(const QString&)>& test,
                                                    std::chrono::milliseconds wait) const
{
    ShowMusicPlayer();
    std::optional<QString> said;
    WaitUntil(
        [&] {
            for (const TracedElement& title : ReadTracedWidgets(m_trace).Named(kMusicPlayerTitle))
                if (test(title.text))
                    return said.emplace(title.text), true;
            return false;
        },
        wait);
    return said;
}

std::optional<bool> MainWindow::ToggleLocalEffect(const QString& fileName, QString& missed) const
{
    if (!ShowTask(kEffectListGroup, kLocalEffectsTask)) {
        missed = "the task is not shown";
        return std::nullopt;
    }
    // A row says its number, size and state, then on its second line its file's name; its mark is its check.
    const auto row = [&]() -> std::optional<TracedElement> {
        for (const TracedElement& item : ReadTracedWidgets(m_trace).Named("localEffectList"))
            if (item.text.section('\n', 1) == fileName && !item.rect.isEmpty())
                return item;
        return std::nullopt;
    };
    std::optional<TracedElement> before;
    WaitUntil([&] { return (before = row()).has_value(); }, kTraceDelay);
    if (!before) {
        missed = "the row is not shown";
        return std::nullopt;
    }
    const bool applied = before->Is("checked");
    ClickOnScreen(before->rect.center(), 2);
    if (!WaitUntil(
            [&] {
                const std::optional<TracedElement> after = row();
                return after && after->Is("checked") != applied;
            },
            kDialogDelay * 3)) {
        missed = QString("its mark stayed %1").arg(applied ? "on" : "off");
        return std::nullopt;
    }
    return !applied;
}

bool MainWindow::AddSlides(const QStringList& paths) const
{
    if (!ShowTask(kSlideShowGroup, kSlideShowTask))
        return false;
    if (!PressSlideButton(SlideButton::AddFiles))
        return false;
    const auto dialogShown = [this] { return FindTraced({}, {}, "Add Images", kTraceDelay).has_value(); };
    // Typing into anything but the dialog would press the main window's keys. On a busy machine the file dialog takes
    // seconds to read its folder before it shows.
    if (!WaitUntil(dialogShown, kFileDialogDelay))
        return false;
    QString names;
    for (const QString& path : paths)
        names += '"' + path + "\" ";
    RunProcess({"xdotool", "type", "--delay", "5", names.trimmed()});
    RunProcess({"xdotool", "key", "Return"});
    return WaitUntil([&] { return !dialogShown(); }, kDialogDelay * 2);
}

bool MainWindow::PressSlideButton(SlideButton button) const
{
    // The buttons are the pane's own: another pane shows its own tool bar there.
    if (!ShowTask(kSlideShowGroup, kSlideShowTask))
        return false;
    // The tool bar moves as bars dock beside the view and go again.
    const std::optional<TracedElement> item = FindTraced(kSlideButtonName, SlideButtonTip(button), {}, kTraceDelay);
    if (!item)
        return false;
    ClickOnScreen(item->rect.center());
    return true;
}

bool MainWindow::SelectSlide(int row) const
{
    if (!ShowTask(kSlideShowGroup, kSlideShowTask))
        return false;
    const std::optional<TracedElement> item = FindTraced("localSlideList", QString::number(row) + '#', {}, kTraceDelay);
    if (!item)
        return false;
    ClickOnScreen(item->rect.center());
    return true;
}

std::optional<int> MainWindow::SlideCount() const
{
    const std::optional<TracedElement> task = FindTraced("taskItem", kSlideShowTask, {}, kTraceDelay);
    if (!task)
        return std::nullopt;
    // "Local Image(N)".
    bool read = false;
    const int count = task->text.section('(', 1).section(')', 0, 0).toInt(&read);
    return read ? std::optional(count) : std::nullopt;
}

bool MainWindow::ChangeOption(const OptionChange& change, int value) const
{
    const auto find = [this](const QString& text, std::chrono::milliseconds wait = kTraceDelay) {
        return FindTraced({}, text, kOptionsTitle, wait);
    };
    // The dialog's first page shows once the dialog does.
    const std::optional<TracedElement> page = find(change.page, kDialogDelay * 3);
    if (!page)
        return false;
    ClickOnScreen(page->rect.center());
    std::this_thread::sleep_for(kTraceDelay);
    const std::optional<TracedElement> control = find(change.control);
    if (!control)
        return false;
    switch (change.kind) {
    case OptionChange::Kind::Toggle:
        ClickOnScreen(control->rect.center());
        break;
    case OptionChange::Kind::Field: {
        // The field on the row of its text.
        std::optional<TracedElement> field;
        for (const TracedElement& item : ReadTracedWidgets(m_trace).elements)
            if (item.kind == "edit" && item.window == control->window &&
                std::abs(item.rect.center().y() - control->rect.center().y()) <= control->rect.height() / 2 &&
                (!field || std::abs(item.rect.center().x() - control->rect.center().x()) <
                               std::abs(field->rect.center().x() - control->rect.center().x())))
                field = item;
        if (!field)
            return false;
        ClickOnScreen(field->rect.center());
        RunProcess({"xdotool", "key", "ctrl+a"});
        RunProcess({"xdotool", "type", QString::number(value)});
        break;
    }
    case OptionChange::Kind::Choice: {
        // The drop-down on the row of its text; its list takes the keys while it is open.
        std::optional<TracedElement> box;
        for (const TracedElement& item : ReadTracedWidgets(m_trace).elements)
            if (item.kind == "combo" && item.window == control->window &&
                std::abs(item.rect.center().y() - control->rect.center().y()) <= control->rect.height() / 2)
                box = item;
        if (!box)
            return false;
        ClickOnScreen(box->rect.center());
        std::this_thread::sleep_for(kPaneDelay);
        QStringList keys{"xdotool", "key", "--delay", "60"};
        for (int step = 0; step < std::abs(value); ++step)
            keys << (value < 0 ? "Up" : "Down");
        RunProcess(keys << "Return");
        break;
    }
    }
    std::this_thread::sleep_for(kTraceDelay);
    const std::optional<TracedElement> ok = find("OK");
    if (!ok)
        return false;
    ClickOnScreen(ok->rect.center());
    return WaitUntil([&] { return !find({}).has_value(); }, kDialogDelay * 3);
}

bool MainWindow::ClickInPane(const QString& group, const QString& task, const QString& name, const QString& text,
                             int clicks) const
{
    if (!ShowTask(group, task))
        return false;
    const std::optional<TracedElement> item = FindTraced(name, text, {}, kTraceDelay);
    if (!item)
        return false;
    ClickOnScreen(item->rect.center(), clicks);
    return true;
}

bool MainWindow::ClickBarButton(const QString& tip) const
{
    std::optional<QPoint> at;
    WaitUntil(
        [&] {
            for (const TracedElement& item : ReadTracedWidgets(m_trace).Named(kPlayerBarButtonName))
                if (item.text == tip && !item.rect.isEmpty())
                    return at.emplace(item.rect.center()), true;
            return false;
        },
        kTraceDelay);
    return at && ClickOnScreen(*at);
}

bool MainWindow::ChooseFileInPane(const QString& group, const QString& task, const QString& name, const QString& text,
                                  const QString& path) const
{
    return ClickInPane(group, task, name, text) && AnswerDialog("Return", path);
}

QString MainWindow::Convert(const QString& source, const QString& output) const
{
    const auto find = [this](const QString& name, std::chrono::milliseconds wait = kTraceDelay) {
        return FindTraced(name, {}, kConverterTitle, wait);
    };
    const std::optional<TracedElement> start = find("convertStart", kDialogDelay * 3);
    if (!start)
        return "(no converter)";
    QString missed;
    // The list's empty area takes the right button; its menu is a window of its own.
    // The reading holds the window that it gives.
    const TracedWidgets trace = ReadTracedWidgets(m_trace);
    const TracedWindow* dialog = trace.Window(start->window);
    if (!dialog)
        return "(no converter)";
    RunProcess({"xdotool", "mousemove", QString::number(dialog->rect.center().x()),
                QString::number(dialog->rect.center().y()), "click", "3"});
    if (const std::optional<TracedElement> add = FindText(kAddFileTitle)) {
        ClickOnScreen(add->rect.center());
        if (FindTraced({}, {}, kAddFileTitle, kFileDialogDelay)) {
            std::this_thread::sleep_for(kPaneDelay);
            RunProcess({"xdotool", "type", "--delay", "5", source});
            RunProcess({"xdotool", "key", "Return"});
        } else {
            missed = "(no file dialog)";
        }
    } else {
        RunProcess({"xdotool", "key", "Escape"});
        missed = "(no menu)";
    }
    if (missed.isEmpty()) {
        if (const std::optional<TracedElement> field = find("convertOutput", kDialogDelay)) {
            ClickOnScreen(field->rect.center());
            RunProcess({"xdotool", "key", "ctrl+a"});
            RunProcess({"xdotool", "type", "--delay", "5", output});
            ClickOnScreen(start->rect.center());
            // Done once Stop is off again and Start on.
            const bool ended = WaitUntil(
                [&] {
                    std::this_thread::sleep_for(kTraceDelay);
                    const std::optional<TracedElement> stop = find("convertStop");
                    const std::optional<TracedElement> again = find("convertStart");
                    return stop && again && stop->Is("disabled") && !again->Is("disabled");
                },
                kConvertLimit);
            if (!ended)
                missed = "(did not end)";
        } else {
            missed = "(no output field)";
        }
    }
    // Closed by its own title: a key pressed into the main window would close the program.
    for (const QString& window : QString::fromUtf8(SearchWindows({"--all", "--onlyvisible", "--pid",
                                                                  QString::number(m_program), "--name", "Converter"})
                                                       .output)
                                     .split('\n', Qt::SkipEmptyParts))
        if (QString::fromUtf8(RunProcess({"xdotool", "getwindowname", window}).output).startsWith(kConverterTitle)) {
            RunProcess({"xdotool", "windowactivate", "--sync", window});
            RunProcess({"xdotool", "key", "alt+F4"});
        }
    return missed;
}

MainWindow::MenuOutcome MainWindow::OpenMenu(const QString& title, QString& seen) const
{
    const auto find = [&] {
        const TracedWidgets trace = ReadTracedWidgets(m_trace);
        std::optional<TracedElement> found;
        for (const TracedElement& item : trace.elements)
            if (const TracedWindow* window = trace.Window(item.window);
                item.kind == "menuitem" && window && window->kind == "window" && item.text == title)
                return found.emplace(item), found;
        return found;
    };
    const std::optional<TracedElement> entry = find();
    if (!entry) {
        seen = "(no such entry)";
        return MenuOutcome::Missed;
    }
    // An entry that is off, such as Navigate while nothing is loaded, opens nothing. The trace may be a moment old:
    // an entry turned on or off meanwhile, by an open or a close under way, shows so in the next trace.
    const bool wasOn = !entry->Is("disabled");
    ClickOnScreen(entry->rect.center());
    std::this_thread::sleep_for(kTraceDelay);
    const std::optional<TracedElement> after = find();
    const bool isOn = after ? !after->Is("disabled") : wasOn;
    // A menu is owed only where the entry was on before and after the click, and allowed where it was on at either.
    const bool on = wasOn && isOn;
    const bool either = wasOn || isOn;
    const auto menuShown = [this] {
        const TracedWidgets now = ReadTracedWidgets(m_trace);
        return std::ranges::any_of(now.windows, [](const TracedWindow& window) { return window.kind == "menu"; });
    };
    const auto clicked = std::chrono::steady_clock::now();
    bool shown = WaitUntil(menuShown, either ? kDialogDelay * 3 : kDialogDelay);
    if (!shown && on) {
        // Whether it comes late or not at all, and what the window showed then.
        shown = WaitUntil(menuShown, kLateMenuDelay);
        const auto waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
        if (shown) {
            seen = QString("(no menu; it came %1 s after the click)").arg(waited, 0, 'f', 1);
        } else {
            QStringList windows;
            const TracedWidgets trace = ReadTracedWidgets(m_trace);
            for (const TracedWindow& window : trace.windows)
                windows << Described(trace, window) + (window.active ? " active" : "");
            seen = "(no menu in " + QString::number(waited, 'f', 1) + " s; shown: " + windows.join(", ") + ')';
        }
    } else if (shown && !either) {
        seen = "(a menu from an entry that is off)";
    }
    if (shown) {
        RunProcess({"xdotool", "key", "Escape"});
        WaitUntil([&] { return !menuShown(); }, kDialogDelay);
    }
    if (!seen.isEmpty())
        return MenuOutcome::Missed;
    return shown ? MenuOutcome::Opened : MenuOutcome::Off;
}

QString MainWindow::DialogLeftInFront() const
{
    const auto modal = [this]() -> QString {
        const TracedWidgets trace = ReadTracedWidgets(m_trace);
        for (const TracedWindow& window : trace.windows)
            if (window.modal && window.kind == "dialog")
                return Described(trace, window);
        return {};
    };
    // The trace follows a moment after the screen: a dialog that is closing may still show in it.
    QString left;
    WaitUntil([&] { return (left = modal()).isEmpty(); }, kTraceDelay * 2);
    return left;
}

void MainWindow::EmptySlides(bool confirmed) const
{
    // The question's buttons answer to their letters.
    if (PressSlideButton(SlideButton::Empty))
        AnswerDialog(confirmed ? "y" : "n");
}
