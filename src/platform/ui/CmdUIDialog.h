#pragma once

#include "platform/ui/CommandRouter.h"

#include <QDialog>

/// A dialog whose controls follow update handlers, from before it first appears:
///
///     Commands().Watch(*m_ok, [this] { return !m_name->text().isEmpty(); });
class CCmdUIDialog : public QDialog {
    Q_OBJECT

public:
    explicit CCmdUIDialog(QWidget* parent = nullptr);

    CommandRouter& Commands() { return m_commands; }
    /// Makes each submenu of a menu follow its first command.
    void AttachMenu(QMenu& menu);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitMenuPopup(QMenu& menu);

    CommandRouter m_commands;
};

/// A page of a sheet whose controls follow update handlers, and which notices when the user changes something.
class CCmdUIPropertyPage : public QWidget {
    Q_OBJECT

public:
    explicit CCmdUIPropertyPage(const QString& caption, QWidget* parent = nullptr);

    CommandRouter& Commands() { return m_commands; }

    bool IsModified() const { return m_modified; }
    /// Commands, buttons, drop-downs, lists and edits call this by themselves once the page has been shown.
    void SetModified(bool modified = true);

Q_SIGNALS:
    void ModifiedChanged(bool modified);

protected:
    void showEvent(QShowEvent* event) override;

private:
    template <class Control, class Signal>
    void NoticeChanges(Signal signal);
    void OnChange() { SetModified(); }

    CommandRouter m_commands;
    bool m_modified = false;
};
