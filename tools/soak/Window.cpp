#include "Window.h"

#include "support/Process.h"

#include <thread>

namespace {

// The right bar's tabs: the task list, and the music box's song list.
constexpr int kTabRow = 72;
constexpr int kTaskListTab = 303;
constexpr int kMusicBoxTab = 205;
// The right bar's task list.
constexpr int kTaskColumn = 70;
constexpr int kRecordTaskRow = 131;
constexpr int kKaraokeGroupRow = 213;
constexpr int kKaraokeTaskRow = 241;
// The record pane's tool strip, along the window's bottom.
constexpr int kStripRow = 26;
constexpr int kRecordButton = 309;
constexpr int kStopButton = 184;
// The karaoke pane.
constexpr int kPaneColumn = 324;
constexpr int kShowLyricsRow = 203;
constexpr int kOpenSongColumn = 241;
constexpr int kOpenSongRow = 128;

// The music box: its list's "Add File" button and rows, and its player's buttons.
constexpr int kAddFileColumn = 90;
constexpr int kAddFileRow = 609;
constexpr int kSongColumn = 101;
constexpr int kFirstSongRow = 135;
constexpr int kSongRowHeight = 38;
constexpr int kPlayerButtonRow = 487;
constexpr int kPreviousButton = 300;
constexpr int kNextButton = 236;
constexpr int kChannelColumn = 212;
constexpr int kChannelRow = 516;
// The channel menu's entries, counted from 1: both channels, and the vocals taken out.
constexpr int kStereoEntry = 1;
constexpr int kRemoveVocalEntry = 4;

constexpr auto kPaneDelay = std::chrono::milliseconds(300);
constexpr auto kDialogDelay = std::chrono::seconds(2);

} // namespace

QString MainWindow::Window() const
{
    return QString::fromUtf8(RunProcess({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                         QString::number(m_program), "--name", "Melodra"})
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

bool MainWindow::AnswerDialog(const QString& key) const
{
    const QString main = Window();
    QString dialog;
    const auto shown = [&] {
        dialog.clear();
        const QStringList windows = QString::fromUtf8(RunProcess({"xdotool", "search", "--all", "--onlyvisible",
                                                                  "--pid", QString::number(m_program), "--name", "."})
                                                          .output)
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
    RunProcess({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

void MainWindow::ClickAndSettle(int fromRight, int down) const
{
    Click(fromRight, down);
    std::this_thread::sleep_for(kPaneDelay);
}

void MainWindow::ShowTaskList() const
{
    ClickAndSettle(kTaskListTab, kTabRow);
}

void MainWindow::ShowMusicBox() const
{
    ClickAndSettle(kMusicBoxTab, kTabRow);
}

void MainWindow::ShowTask(int row) const
{
    ShowTaskList();
    ClickAndSettle(kTaskColumn, row);
}

void MainWindow::UnfoldKaraokeTasks() const
{
    ClickAndSettle(kTaskColumn, kKaraokeGroupRow);
}

void MainWindow::StartRecording() const
{
    ShowTask(kRecordTaskRow);
    Click(kRecordButton, kStripRow, true);
}

void MainWindow::StopRecording() const
{
    ShowTask(kRecordTaskRow);
    Click(kStopButton, kStripRow, true);
}

void MainWindow::ToggleLyrics() const
{
    ShowTask(kKaraokeTaskRow);
    Click(kPaneColumn, kShowLyricsRow);
}

void MainWindow::SingSong(const QString& path) const
{
    ShowTask(kKaraokeTaskRow);
    Click(kOpenSongColumn, kOpenSongRow);
    std::this_thread::sleep_for(kDialogDelay);
    // The dialog has the keyboard, its file name field first.
    RunProcess({"xdotool", "type", "--delay", "5", path});
    RunProcess({"xdotool", "key", "Return"});
}

bool MainWindow::AddMusicBoxSong(const QString& path) const
{
    const auto dialogShown = [] {
        return RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^Songs$"}).exitCode == 0;
    };
    ShowMusicBox();
    Click(kAddFileColumn, kAddFileRow);
    // Typing into anything but the dialog would press the main window's keys.
    if (!WaitUntil(dialogShown, kDialogDelay))
        return false;
    std::this_thread::sleep_for(kPaneDelay);
    RunProcess({"xdotool", "type", "--delay", "5", path});
    RunProcess({"xdotool", "key", "Return"});
    return WaitUntil([&] { return !dialogShown(); }, kDialogDelay);
}

void MainWindow::PlayMusicBoxSong(int row) const
{
    ShowMusicBox();
    const QRect rect = Rect();
    if (rect.isEmpty())
        return;
    const QPoint at(rect.right() - kSongColumn, rect.top() + kFirstSongRow + row * kSongRowHeight);
    RunProcess({"xdotool", "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                "--delay", "80", "1"});
}

void MainWindow::NextMusicBoxSong(bool forward) const
{
    ShowMusicBox();
    Click(forward ? kNextButton : kPreviousButton, kPlayerButtonRow);
}

void MainWindow::SetMusicBoxVocals(bool removed) const
{
    ShowMusicBox();
    Click(kChannelColumn, kChannelRow);
    std::this_thread::sleep_for(kPaneDelay);
    QStringList keys{"xdotool", "key", "--delay", "60"};
    for (int entry = 0; entry < (removed ? kRemoveVocalEntry : kStereoEntry); ++entry)
        keys << "Down";
    RunProcess(keys << "Return");
}
