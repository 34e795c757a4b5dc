#pragma once

// The parts of the main window that only the mouse reaches: the right bar's record and karaoke panes and its music box.
// Places are measured from the window's edges, as the default skin lays them out; the right bar keeps its width.

#include <QPoint>
#include <QRect>
#include <QString>

#include <sys/types.h>

class MainWindow {
public:
    explicit MainWindow(pid_t program) : m_program(program) {}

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
    /// Opens the music box and double-clicks the song in `row` of its list, counted from 0.
    void PlayMusicBoxSong(int row) const;
    /// Presses the music box player's "Next Song" or "Previous Song".
    void NextMusicBoxSong(bool forward) const;
    /// Chooses "Remove Vocal" from the music box player's channel menu, or stereo again.
    void SetMusicBoxVocals(bool removed) const;

    /// Presses `key` in the program's dialog once one shows beside the main window; false when none came in time.
    bool AnswerDialog(const QString& key) const;

    /// The window's inside on the screen; empty when it is not shown.
    QRect Rect() const;

private:
    QString Window() const;
    /// Clicks at a place given from the window's right edge and from its top or, when `fromBottom`, its bottom.
    void Click(int fromRight, int down, bool fromBottom = false) const;
    /// Clicks and gives the window the time a pane takes to show.
    void ClickAndSettle(int fromRight, int down) const;
    void ShowTaskList() const;
    /// The task in that row of the task list, and its pane.
    void ShowTask(int row) const;
    void ShowMusicBox() const;

    pid_t m_program;
};
