#pragma once

// The music box window of the right bar: the search part at the top, the category tree on the left and the centre
// view, which shows one song list over a tool bar of list commands.

#include "platform/ui/CommandRouter.h"
#include "platform/ui/LanguageTexts.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class CChildViewMusicBoxViewCenterReportCtrl;
class CChildViewMusicBoxViewLeft;
class CTaskPanelGroup;
class QTabBar;
class CommandFlowBar;
class mdrToolTopbarMenuMusicBox;

/// The area that holds every song list; before the first list shows it asks the user to wait.
class CChildViewMusicBoxViewCenterReport : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconSize = 128;
    explicit CChildViewMusicBoxViewCenterReport(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
};

/// The video pane of the second tab, which is never made: it stays hidden.
class CChildViewMusicBoxViewCenterVideo : public QWidget {
    Q_OBJECT

public:
    explicit CChildViewMusicBoxViewCenterVideo(QWidget* parent);
};

class CChildViewMusicBoxViewCenter : public QWidget {
    Q_OBJECT

public:
    explicit CChildViewMusicBoxViewCenter(QWidget* parent);
    ~CChildViewMusicBoxViewCenter() override;

    CChildViewMusicBoxViewCenterReport& ListArea() { return *m_listArea; }
    CommandFlowBar& ToolBar() { return *m_toolBar; }
    CommandRouter& Commands() { return m_commands; }

    /// The song list shown; set by the category tree.
    CChildViewMusicBoxViewCenterReportCtrl* CurrentList() const { return m_currentList; }
    void SetCurrentList(CChildViewMusicBoxViewCenterReportCtrl* list) { m_currentList = list; }
    void SetTree(CChildViewMusicBoxViewLeft* tree) { m_tree = tree; }

    /// Asks for audio files and adds each to the selected favourite list.
    void AddFiles();
    /// Adds one local file to the favourite list that the tree's favourites group chooses. False when it was skipped.
    bool AddLocalSong(const QString& path);
    /// Pops up the favourite lists other than the current one; the chosen one receives the selected songs.
    void ShowAddToMenu();
    /// The favourite lists other than the current one, as the "Add to..." menus offer them: (command, text).
    std::vector<std::pair<int, QString>> AddToEntries() const;
    void RunAddTo(int command);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void AddCommands();
    void BuildToolBar();
    void OnTabChanged(int tab);
    void RemoveFromList();
    void EmptyList();
    void RefreshCaption();

    CChildViewMusicBoxViewCenterReport* m_listArea;
    CChildViewMusicBoxViewCenterVideo* m_video;
    CommandFlowBar* m_toolBar;
    QTabBar* m_tabs;
    LanguageTexts m_texts{*this};
    CommandRouter m_commands;
    CChildViewMusicBoxViewCenterReportCtrl* m_currentList = nullptr;
    CChildViewMusicBoxViewLeft* m_tree = nullptr;
    bool m_downloadPaused = false;
};

class CChildViewMusicBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLeftWidth = 138;

    explicit CChildViewMusicBox(QWidget* parent);
    ~CChildViewMusicBox() override;

    /// The music box, while one exists.
    static CChildViewMusicBox* Instance();

    mdrToolTopbarMenuMusicBox& Search() { return *m_search; }
    CChildViewMusicBoxViewLeft& Left() { return *m_left; }
    CChildViewMusicBoxViewCenter& Centre() { return *m_centre; }

    /// Whether the right bar's task bar is hidden, which hides the tree too.
    void SetTaskBarHidden(std::function<bool()> hidden) { m_taskBarHidden = std::move(hidden); }
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    mdrToolTopbarMenuMusicBox* m_search;
    CChildViewMusicBoxViewCenter* m_centre;
    CChildViewMusicBoxViewLeft* m_left;
    std::function<bool()> m_taskBarHidden;
};

/// Feeds the mini player's spectrum to the stage overlay of the preview; 0 takes it down. UI thread.
void FeedSpectrumToPreview(int enable);
