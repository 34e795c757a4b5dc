#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

class QMimeData;
class QWidget;

/// What a window does with things dragged over it. Without an override it takes nothing.
class CDropTarget {
public:
    virtual ~CDropTarget() = default;

    virtual Qt::DropAction OnDragEnter(const QMimeData&, Qt::KeyboardModifiers, QPoint) { return Qt::IgnoreAction; }
    virtual Qt::DropAction OnDragOver(const QMimeData&, Qt::KeyboardModifiers, QPoint) { return Qt::IgnoreAction; }
    virtual bool OnDrop(const QMimeData&, Qt::DropAction, QPoint) { return false; }
    /// Nothing lets `OnDrop` decide.
    virtual std::optional<Qt::DropAction> OnDropEx(const QMimeData&, Qt::DropAction, Qt::DropActions, QPoint)
    {
        return std::nullopt;
    }
    virtual void OnDragLeave() {}
};

/// Hands the drag and drop events of the windows it is registered on to its owner, which may be null.
class CFileDropTarget : public QObject {
    Q_OBJECT

public:
    explicit CFileDropTarget(CDropTarget* owner, QObject* parent = nullptr) : QObject(parent), m_owner(owner) {}

    /// Makes the window accept drops and hand them on.
    void Register(QWidget& window);
    void Revoke(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDropTarget* m_owner;
};
