#include "effects/TaskEntries.h"

#include <QCoreApplication>

const QEvent::Type TaskItemEvent::kType = QEvent::Type(QEvent::registerEventType());

void PostTaskItem(QWidget* window, const QString& caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select)
{
    TASK_ITEM_PARAM param;
    param.window = window;
    param.icon = icon;
    param.select = select;
    param.text = caption;
    param.group = group;
    QCoreApplication::postEvent(&target, new TaskItemEvent(std::move(param)));
}
