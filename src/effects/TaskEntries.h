#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class CTaskPanelGroup;
struct UiString;

/// A task entry that a panel announces: the window that the entry shows, and where it goes in the task list.
struct TASK_ITEM_PARAM {
    QPointer<QWidget> window;
    uint32_t captionId = 0; ///< 0 for none; the text gives the caption.
    int32_t icon = -1;      ///< -1 for none.
    bool select = false;
    QString text;
    /// When set, gives the caption in place of `text`, made of the interface's texts: again at each change of its
    /// language.
    std::function<QString()> languageCaption;
    CTaskPanelGroup* group = nullptr;
};

/// Carries a task entry to the task view, which owns it once it is posted.
class TaskItemEvent : public QEvent {
public:
    static const QEvent::Type kType;

    explicit TaskItemEvent(TASK_ITEM_PARAM param) : QEvent(kType), m_param(std::move(param)) {}
    const TASK_ITEM_PARAM& Param() const { return m_param; }

private:
    TASK_ITEM_PARAM m_param;
};

/// Posts an entry to `target`, which handles it after the events posted before.
void PostTaskItem(QWidget* window, const QString& caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select);
/// As above, for an entry whose caption `caption` makes of the interface's texts, now and at each change of its
/// language.
void PostTaskItem(QWidget* window, std::function<QString()> caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select);
void PostTaskItem(QWidget* window, const UiString& caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select);
