/*
 * Sits as an event filter between Qt's drag events and an owner that takes plain arguments. Mime
 * data, position and actions go to the owner, and its answer is written back into the event. With
 * a null owner, drags and drops are refused.
 */
#include "apps/orvid/dialogs/FileDropTarget.h"

#include <QDropEvent>
#include <QWidget>

void CFileDropTarget::Register(QWidget& window)
{
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

void CFileDropTarget::Revoke(QWidget& window)
{
    window.removeEventFilter(this);
    window.setAcceptDrops(false);
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both kinds.
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const QPoint at = drag->position().toPoint();
        Qt::DropAction action = Qt::IgnoreAction;
        if (m_owner) {
            action = event->type() == QEvent::DragEnter ? m_owner->OnDragEnter(*drag->mimeData(), drag->modifiers(), at)
                                                        : m_owner->OnDragOver(*drag->mimeData(), drag->modifiers(), at);
        }
        if (action == Qt::IgnoreAction) {
            drag->ignore();
        } else {
            drag->setDropAction(action);
            drag->accept();
        }
        // True ends the event here, so the window's own drag handlers do not see it.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QPoint at = drop->position().toPoint();
        bool accepted = false;
        if (m_owner) {
            // OnDropEx is asked first. Its IgnoreAction is an answer and refuses the drop; only
            // nullopt passes the question on to OnDrop.
            const std::optional<Qt::DropAction> action =
                m_owner->OnDropEx(*drop->mimeData(), drop->proposedAction(), drop->possibleActions(), at);
            if (action) {
                accepted = *action != Qt::IgnoreAction;
                drop->setDropAction(*action);
            } else {
                accepted = m_owner->OnDrop(*drop->mimeData(), drop->proposedAction(), at);
            }
        }
        accepted ? drop->accept() : drop->ignore();
        return true;
    }
    case QEvent::DragLeave:
        if (m_owner)
            m_owner->OnDragLeave();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
