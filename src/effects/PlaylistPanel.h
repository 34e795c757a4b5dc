#pragma once

#include "effects/PlaylistBarInterface.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/LanguageTexts.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class CommandFlowBar;
struct UiString;
class QToolButton;
class CTaskPanelGroup;

/// Makes a playlist window for a file, as a hidden child of the panel.
using PlaylistBarFactory = std::function<std::unique_ptr<IPlaylistBar>(QWidget& parent, const QString& path)>;

/// The playlists of the right bar: one window for each file of the "Playlist" folder, one of them shown, with a tool
/// bar to add, remove and play files and to choose the play mode and the audio channel. The task list switches,
/// renames and closes them.
class mdrToolRightbarViewListPlaylist : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPlaylistIcon = 20093;
    static constexpr int kNewItemIcon = 24764;
    /// The first audio stream's item; 2200 itself stands for none.
    static constexpr int kFirstAudioStream = 2201;

    mdrToolRightbarViewListPlaylist(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host);
    ~mdrToolRightbarViewListPlaylist() override;

    /// The folder of the playlist files.
    static QString PlaylistFolder();
    static QString DefaultPlaylistPath();
    /// The file that holds the playlist whose name the user has not given yet.
    static QString NewItemPlaylistPath();
    /// Whether a name can become a playlist's: no separators, no "..", and no other playlist's name.
    bool IsAcceptableName(const QString& name, const IPlaylistBar* renamed) const;

    /// Lists the playlists of the folder after the default one, each with its task entry, then the placeholder.
    void LoadPlaylists(CTaskPanelGroup* group, QObject& taskView);
    void AddNewItemPlaylist(CTaskPanelGroup* group, QObject& taskView);
    void AddDefaultTaskItem(CTaskPanelGroup* group, QObject& taskView);
    void SelectPlaylistWindow(QWidget* window);
    /// False, with nothing changed, for a name that is refused or a file that cannot be renamed.
    bool RenamePlaylistWindow(QWidget* window, const QString& name);
    void DeletePlaylistWindow(QWidget* window);

    IPlaylistBar* CurrentBar() const { return m_current; }
    const std::vector<std::unique_ptr<IPlaylistBar>>& Bars() const { return m_bars; }
    CommandRouter& Commands() { return m_commands; }
    /// The caption of the tab that names the playlist last chosen.
    void SetTabCaption(const QString& caption) { m_tabCaption = caption; }
    /// A menu item that sets a mode, checked when it is the mode in force.
    struct ModeItem {
        Command command;
        int mode;
        const UiString& text;
    };
    /// The tool bar's drop-down menus, as they are shown.
    void FillPlayModeMenu(QMenu& menu);
    void FillChannelMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    IPlaylistBar* MakeBar(const QString& path, bool visible);
    IPlaylistBar* BarOf(QWidget* window) const;
    void AddCommands();
    void Layout();
    void AddModeItems(QMenu& menu, std::span<const ModeItem> items, int mode);
    void ShowDropDown(QToolButton& button, bool playMode);
    /// The audio streams of the open media, as items 2201 and on.
    void AddAudioStreamItems(QMenu& menu);
    void SelectAudioStream(int index);

    PlaylistBarFactory m_factory;
    IRightbarHost* m_host;
    CommandRouter m_commands;
    CommandFlowBar* m_toolBar;
    LanguageTexts m_texts{*this};
    QString m_tabCaption;
    IPlaylistBar* m_current = nullptr;
    std::vector<std::unique_ptr<IPlaylistBar>> m_bars;
    /// Bars whose playlist was closed: hidden, their files deleted.
    QSet<const IPlaylistBar*> m_closed;
};
