/*
 * Gives dialogs and property pages a command router of their own and refreshes their controls as
 * they are shown. A page also marks itself modified when a command is sent through its router or
 * one of its input controls signals a change.
 */
#include "platform/ui/CmdUIDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>

CCmdUIDialog::CCmdUIDialog(QWidget* parent) : QDialog(parent) {}

void CCmdUIDialog::AttachMenu(QMenu& menu)
{
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { OnInitMenuPopup(menu); });
}

void CCmdUIDialog::showEvent(QShowEvent* event)
{
    m_commands.UpdateControls();
    QDialog::showEvent(event);
}

void CCmdUIDialog::OnInitMenuPopup(QMenu& menu)
{
    for (QAction* item : menu.actions()) {
        const QMenu* submenu = item->menu();
        // `value(0)` yields null for an empty submenu, which is then left as it is, like one whose
        // first item carries no command.
        const QAction* first = submenu ? submenu->actions().value(0) : nullptr;
        if (const Command command = first ? CommandRouter::CommandOf(*first) : Command::None; command != Command::None)
            item->setEnabled(m_commands.StateOf(command).IsEnabled());
    }
}

CCmdUIPropertyPage::CCmdUIPropertyPage(const QString& caption, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(caption);
    // `Sending` is emitted before the action runs, so the page already counts as modified inside
    // the handler.
    connect(&m_commands, &CommandRouter::Sending, this, &CCmdUIPropertyPage::OnChange);
}

void CCmdUIPropertyPage::SetModified(bool modified)
{
    // The new value is stored before the signal, so slots that ask `IsModified` see it, and
    // setting the same value again emits nothing.
    if (std::exchange(m_modified, modified) != modified)
        Q_EMIT ModifiedChanged(modified);
}

template <class Control, class Signal>
void CCmdUIPropertyPage::NoticeChanges(Signal signal)
{
    // The search runs at every show and so finds controls added since the last one; the unique
    // connection keeps the earlier ones from being connected twice.
    for (const Control* control : findChildren<Control*>()) {
        // A dialog that the page opens is its child too.
        if (control->window() == window())
            connect(control, signal, this, &CCmdUIPropertyPage::OnChange, Qt::UniqueConnection);
    }
}

void CCmdUIPropertyPage::showEvent(QShowEvent* event)
{
    m_commands.UpdateControls();
    // `clicked` and `activated` come from the user alone, but the text and selection signals also
    // fire when code changes a control.
    NoticeChanges<QAbstractButton>(&QAbstractButton::clicked);
    NoticeChanges<QComboBox>(&QComboBox::activated);
    NoticeChanges<QListWidget>(&QListWidget::itemSelectionChanged);
    NoticeChanges<QLineEdit>(&QLineEdit::textChanged);
    NoticeChanges<QPlainTextEdit>(&QPlainTextEdit::textChanged);
    NoticeChanges<QSpinBox>(&QSpinBox::textChanged);
    NoticeChanges<QDoubleSpinBox>(&QDoubleSpinBox::textChanged);
    QWidget::showEvent(event);
}
