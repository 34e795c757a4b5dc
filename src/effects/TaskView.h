#pragma once

#include "effects/PlaylistPanel.h"
#include "effects/RecordPane.h"
#include "effects/ScreenCapturePane.h"
#include "effects/SlideShowPanel.h"
#include "musicbox/KaraokePane.h"
#include "platform/ui/TaskPanel.h"

#include <QWidget>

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
    CTaskPanelItem* AddTaskItem(CTaskPanelGroup* group, int captionId, int icon, QWidget* window);
    /// Shows the entry with the id; gives 0 then, else the number of groups.
    int SelectTask(int id);
    void OnItemActivated(CTaskPanelItem* item, bool byCode);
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
    mdrToolRightbarViewListPlaylist& PlaylistPanel() { return m_playlistPanel; }
    myToolRightClientKTV& KaraokePane() { return m_karaokePane; }
    myToolRightClientRecord& RecordPane() { return m_recordPane; }
    myToolRightClientScreenCapture& ScreenCapturePane() { return m_screenPane; }
    mdrToolRightbarViewListSlideshow& SlideShowPanel() { return m_slidePanel; }
    CTaskPanelGroup* SlideShowGroup() const { return m_slideShowGroup; }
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
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateTaskPanel();
    bool IsNewItemCaption(const QString& caption) const;

    IRightbarHost* m_host;
    mdrToolRightbarViewListPlaylist m_playlistPanel;
    myToolRightClientKTV m_karaokePane;
    myToolRightClientRecord m_recordPane;
    myToolRightClientScreenCapture m_screenPane;
    mdrToolRightbarViewListSlideshow m_slidePanel;
    CTaskPanel m_taskPanel;
    CTaskPanelGroup* m_playListGroup = nullptr;
    CTaskPanelGroup* m_slideShowGroup = nullptr;
    QPointer<QWidget> m_currentPanel;
    QPointer<QWidget> m_lastActivated;
};
