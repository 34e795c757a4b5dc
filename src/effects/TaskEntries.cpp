/*
 * Wraps a task entry in an event and posts it to the view that lists it. The three overloads
 * differ in the caption: a fixed text, or a function that can make it again in another language.
 */
#include "effects/TaskEntries.h"

#include "platform/ui/UiString.h"

#include <QCoreApplication>

const QEvent::Type TaskItemEvent::kType = QEvent::Type(QEvent::registerEventType());

namespace {

void Post(TASK_ITEM_PARAM param, QObject& target)
{
    // Qt deletes a posted event after delivery, so it must come from the heap.
    QCoreApplication::postEvent(&target, new TaskItemEvent(std::move(param)));
}

} // namespace

void PostTaskItem(QWidget* window, const QString& caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select)
{
    Post({.window = window, .icon = icon, .select = select, .text = caption, .group = group}, target);
}

void PostTaskItem(QWidget* window, std::function<QString()> caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select)
{
    // Called before the function is moved into the entry; it must not be empty.
    const QString text = caption();
    Post({.window = window,
          .icon = icon,
          .select = select,
          .text = text,
          .languageCaption = std::move(caption),
          .group = group},
         target);
}

void PostTaskItem(QWidget* window, const UiString& caption, int icon, CTaskPanelGroup* group, QObject& target,
                  bool select)
{
    // Keeps a reference to the caption, which must therefore outlive the entry, as the constants
    // of the text headers do.
    PostTaskItem(
        window, [&caption] { return Tr(caption); }, icon, group, target, select);
}
