#pragma once

// The parts of the main window that only the mouse reaches: the right bar's record, karaoke, effect and slide show
// panes, its music box, the player bar's buttons, and the Options dialog. What has a text is found in the program's
// widget trace, by its name and text, and so is a button that shows only its picture, by its tip, and a row that the
// list draws itself, by the text that it gives assistive tools.

#include "support/TracedWidgets.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

/// The slide show pane's tool bar, along its bottom.
enum class SlideButton { AddFiles, Play, Pause, Stop, Remove, Empty };

/// An option of the Options dialog: a box turned over, a field given a value, or a drop-down moved by a number of
/// choices (up when it is negative); each named by its page and its text, a field or a drop-down by the text beside it.
struct OptionChange {
    enum class Kind { Toggle, Field, Choice };
    QString page;
    QString control;
    Kind kind = Kind::Toggle;
};

class MainWindow {
public:
    /// `trace` is the file that the program's widget trace writes.
    MainWindow(pid_t program, QString trace) : m_program(program), m_trace(std::move(trace)) {}

    /// Opens the record pane and presses its record button, or its stop button.
    void StartRecording() const;
    void StopRecording() const;
    /// Opens the karaoke pane and turns "Show Lyrics" over.
    void ToggleLyrics() const;
    /// Opens the karaoke pane and chooses a song through its "Open Song..." dialog.
    void SingSong(const QString& path) const;
    /// Opens the karaoke group of the task list, which starts folded.
    void UnfoldKaraokeTasks() const;

    /// Opens the music box and adds a song through its "Add File" dialog; false when the dialog did not come.
    bool AddMusicBoxSong(const QString& path) const;
    /// How long a song's row may take to be looked at by its list, once shown: the list looks once a second, once the
    /// torrent engine runs.
    static constexpr std::chrono::milliseconds kSongLookLimit{6000};
    /// Opens the music box and double-clicks the song in `row` of its list, counted from 0, once the list has looked at
    /// it; false when the row is not shown, or was not looked at in time.
    bool PlayMusicBoxSong(int row) const;
    /// Presses the music box player's "Next Song" or "Previous Song"; false when it is not shown.
    bool NextMusicBoxSong(bool forward) const;
    /// Chooses "Remove Vocal" from the music box player's channel menu, or stereo again; false when its button is not
    /// shown.
    bool SetMusicBoxVocals(bool removed) const;
    /// Opens the music box and chooses the entry of its tree with that text, such as a catalogue's category or a
    /// favourites list, unfolding its group as `ShowTask` does; false when it is not shown.
    bool ShowMusicBoxList(const QString& group, const QString& entry) const;
    /// With the music box player brought into view, what its title line says, once it says something for which `test`
    /// holds; none when it does not within `wait`.
    std::optional<QString> MusicPlayerTitle(const std::function<bool(const QString&)>& test,
                                            std::chrono::milliseconds wait) const;

    /// Opens the local effect list and double-clicks the row of the file of that name, which lays its effect over the
    /// picture or takes it off. Says whether the row shows it applied afterwards; none when the row is not shown, or
    /// its mark did not turn over, with which of them in `missed`.
    std::optional<bool> ToggleLocalEffect(const QString& fileName, QString& missed) const;

    /// Presses `key` in the program's dialog once one shows beside the main window, after typing `typed` into it (a
    /// file dialog's name field has the keyboard); false when none came in time.
    bool AnswerDialog(const QString& key, const QString& typed = {}) const;

    /// Opens the slide show pane and adds pictures through its "Add Images" dialog; false when the dialog did not come.
    bool AddSlides(const QStringList& paths) const;
    /// Opens the slide show pane and presses a button of its tool bar; false when the button is not shown.
    bool PressSlideButton(SlideButton button) const;
    /// Opens the slide show pane and selects the picture in `row` of its list, counted from 0; false when the list
    /// does not show that row.
    bool SelectSlide(int row) const;
    /// Empties the slide show's list, answering its question with yes or no.
    void EmptySlides(bool confirmed) const;
    /// How many pictures the slide show's own list holds, as its task says; none when the task is not shown.
    std::optional<int> SlideCount() const;

    /// In the Options dialog, once it shows: goes to the option's page, changes it (`value` is what a field is given,
    /// or how many choices a drop-down moves) and presses OK; false, with the dialog left to `AnswerDialog`, when
    /// the dialog, its page or the option never showed.
    bool ChangeOption(const OptionChange& change, int value) const;

    /// Shows a task's pane and clicks its element of that name whose text starts with `text`, `clicks` times; false
    /// when the task or the element is not shown.
    bool ClickInPane(const QString& group, const QString& task, const QString& name, const QString& text,
                     int clicks = 1) const;
    /// As `ClickInPane` for a button that asks for a file, which its dialog is given; false when no dialog came.
    bool ChooseFileInPane(const QString& group, const QString& task, const QString& name, const QString& text,
                          const QString& path) const;

    /// In the converter, once it shows: adds `source` through its list's menu, names `output`, starts and waits for the
    /// end, then closes it by its close box, as Enter and Escape do not; says what it could not do, empty when all.
    QString Convert(const QString& source, const QString& output) const;

    /// What a click on an entry of the main menu did: its menu opened (and closed again with Escape), or the entry
    /// was off and nothing opened, or the menu did not come, or opened though the entry was off.
    enum class MenuOutcome { Opened, Off, Missed };
    /// Clicks the main menu's entry of that text; `seen` says what went wrong when it was missed.
    MenuOutcome OpenMenu(const QString& title, QString& seen) const;

    /// Clicks the player bar's skinned button of that tip; false when it is not shown (Play and Pause take turns).
    bool ClickBarButton(const QString& tip) const;

    /// The window's inside on the screen; empty when it is not shown.
    QRect Rect() const;
    /// Waits until the window covers the whole screen, or no longer does; false when it did not in time.
    bool WaitForFullScreen(bool full) const;

    /// A modal dialog that stays in front of the window, with what it says; empty when none does. Every command ends
    /// with its dialogs answered: one left in front would take the clicks and keys of the commands after it.
    QString DialogLeftInFront() const;

private:
    QString Window() const;
    /// The first traced element of that name, whose text starts with `text` when that is given, in the window of
    /// that title when one is given, once it shows; none when it never does.
    /// Turns the wheel of the shown task panel by a few notches, up or down by the X button given, over one of its
    /// group headers; false when none is shown.
    bool TurnPanelWheel(int button) const;
    std::optional<TracedElement> FindTraced(const QString& name, const QString& text, const QString& window = {},
                                            std::chrono::milliseconds wait = std::chrono::seconds(3)) const;
    /// The first traced control or item with that whole text, once it shows.
    std::optional<TracedElement> FindText(const QString& text) const;
    /// Shows a task's pane, unfolding its group when the task is not in view; false when the task never showed.
    bool ShowTask(const QString& group, const QString& task) const;
    /// As `ShowTask`, in the task panel that `showPanel` brings up.
    bool ShowPanelTask(void (MainWindow::*showPanel)() const, const QString& group, const QString& task) const;
    /// Folds the shown task panel's open groups but the one whose caption starts with `kept`, and unfolds that one.
    void FoldOtherGroups(const QString& kept) const;
    /// Shows the music box with its player in view, folding the groups above it when they push it out.
    void ShowMusicPlayer() const;
    /// Clicks at a place given from the window's right edge and from its top or, when `fromBottom`, its bottom.
    void Click(int fromRight, int down, bool fromBottom = false) const;
    /// Clicks and gives the window the time a pane takes to show.
    void ClickAndSettle(int fromRight, int down) const;
    /// Clicks the right bar's tab of that index, or where the default layout puts it when the trace has no tabs.
    void ShowTab(int index, int fromRight) const;
    void ShowTaskList() const;
    void ShowMusicBox() const;

    pid_t m_program;
    QString m_trace;
};
