#pragma once

#include "effects/ColorAdjustPanel.h"
#include "effects/DeferredPane.h"
#include "effects/Effect3DPanel.h"
#include "effects/EffectLocalPanel.h"
#include "effects/PlaylistPanel.h"
#include "effects/RecordPane.h"
#include "effects/ScreenCapturePane.h"
#include "effects/ShellPanel.h"
#include "effects/SlideShowPanel.h"
#include "musicbox/KaraokePane.h"
#include "platform/ui/TaskPanel.h"

#include <QWidget>

class QScrollArea;

/// The task view of the right bar: a task list along its right edge, and beside it the one panel that the list's
/// chosen entry shows. Panels add their entries with `PostTaskItem`.
class mdrToolRightbarViewTask : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTaskStripWidth = 137;
    static constexpr int kCloseItem = 33450;
    static constexpr int kRenameItem = 33451;

    mdrToolRightbarViewTask(QWidget* parent, PlaylistBarFactory factory, IRightbarHost* host);
    ~mdrToolRightbarViewTask() override;

    bool IsPanelWindow(const QWidget* window) const { return window && window->parentWidget() == this; }
    static constexpr int kCameraTaskId = 33266;
    static constexpr int kCameraIcon = 24745;

    CTaskPanelItem* AddTaskItem(CTaskPanelGroup* group, int captionId, int icon, QWidget* window);
    /// The camera pane, which the main window makes, behind the list's first entry "My Camera".
    void SetCameraPane(QWidget* pane);
    /// Shows the entry with the id; gives 0 then, else the number of groups.
    int SelectTask(int id);
    void OnItemActivated(CTaskPanelItem* item, bool byCode);
    /// Marks the entry whose pane shows, among the entries that their groups keep selected.
    void MarkShownItem(const CTaskPanelItem& shown);
    void ShowPanel(QWidget* window);
    void ShowItemWindow(CTaskPanelItem& item);
    void OnItemRightClick(CTaskPanelItem& item, QPoint at);
    /// Asks first.
    void CloseItem(CTaskPanelItem& item);
    /// Closes the item without asking, as a Yes to the question does.
    void CloseItemNow(CTaskPanelItem& item);
    void StartRename(CTaskPanelItem& item);
    void OnItemRenamed(CTaskPanelItem& item, const QString& text);
    void OnGroupExpanded(CTaskPanelGroup& group);
    bool GroupHasNewItem(const CTaskPanelGroup& group) const;
    void DeselectGroupItems(CTaskPanelGroup& group);

    CTaskPanel& TaskPanel() { return m_taskPanel; }
    CTaskPanelGroup* PlayListGroup() const { return m_playListGroup; }
    /// The last group, "Ktv Settings": the groups that panels add stand before it.
    CTaskPanelGroup* KaraokeGroup() const { return m_karaokeGroup; }
    mdrToolRightbarViewEffectLocal& EffectLocalPanel() { return m_effectLocalPanel; }
    mdrToolRightbarViewListShell& ShellPanel() { return m_shellPanel; }
    mdrToolRightbarViewListPlaylist& PlaylistPanel() { return m_playlistPanel; }
    myToolRightClientKTV& KaraokePane() { return m_karaokePane; }
    /// The record and screen capture panes are built when first shown or first asked for.
    myToolRightClientRecord& RecordPane() { return m_recordPane.Get(); }
    myToolRightClientScreenCapture& ScreenCapturePane() { return m_screenPane.Get(); }
    /// Null while the pane is not built: it then records nothing, waits for no click and has no capture area.
    myToolRightClientRecord* BuiltRecordPane() const { return m_recordPane.IfBuilt(); }
    myToolRightClientScreenCapture* BuiltScreenCapturePane() const { return m_screenPane.IfBuilt(); }
    /// Built when first shown or first asked for: nothing of it is needed before.
    mdrToolRightbarViewEffectAdjustColor& ColorAdjustPanel() { return m_colorPanel.Get(); }
    mdrToolRightbarViewEffect3D& Effect3DPanel() { return m_effect3DPanel; }
    mdrToolRightbarViewListSlideshow& SlideShowPanel() { return m_slidePanel; }
    /// Puts the local list's count into the slide show group's first entry.
    void UpdateLocalImageItem();
    QWidget* CurrentPanel() const { return m_currentPanel; }
    /// Runs the panels' start-up work once the main window shows.
    void RunStartupHooks();
    /// Follows the task bar's hidden flag.
    void Relayout();

Q_SIGNALS:
    /// The caption of the entry last activated, for the bar's header.
    void TitleChanged(const QString& title);

protected:
    void customEvent(QEvent* event) override;
    /// The entries and groups named by the interface's texts follow a change of its language at once.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateTaskPanel();
    bool IsNewItemCaption(const QString& caption) const;

    IRightbarHost* m_host;
    mdrToolRightbarViewListPlaylist m_playlistPanel;
    myToolRightClientKTV m_karaokePane;
    DeferredPaneOf<myToolRightClientRecord> m_recordPane;
    DeferredPaneOf<myToolRightClientScreenCapture> m_screenPane;
    mdrToolRightbarViewListShell m_shellPanel;
    mdrToolRightbarViewEffectLocal m_effectLocalPanel;
    DeferredPaneOf<mdrToolRightbarViewEffectAdjustColor> m_colorPanel;
    mdrToolRightbarViewEffect3D m_effect3DPanel;
    mdrToolRightbarViewListSlideshow m_slidePanel;
    CTaskPanel m_taskPanel;
    /// Holds the task list, which scrolls where its open groups are taller than the view, as beside a capture bar.
    QScrollArea* m_taskArea = nullptr;
    CTaskPanelGroup* m_playListGroup = nullptr;
    CTaskPanelGroup* m_effectListGroup = nullptr;
    CTaskPanelGroup* m_slideShowGroup = nullptr;
    CTaskPanelGroup* m_karaokeGroup = nullptr;
    CTaskPanelItem* m_cameraItem = nullptr;
    QPointer<QWidget> m_currentPanel;
    QPointer<QWidget> m_lastActivated;
};
