/*
 * Builds a command's state through chained setters and applies it to a menu action or a widget. A
 * mark or text that was never set leaves the target's own untouched.
 */
#include "platform/ui/CommandState.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QLabel>

namespace {

/// A menu draws the round mark for the members of an exclusive group, be it a group of one.
void GiveRoundMark(QAction& action)
{
    if (action.actionGroup())
        return;
    // The action owns its group, so both go together.
    auto* group = new QActionGroup(&action);
    // Lets the only member be unchecked again, which a strictly exclusive group would refuse on a
    // click.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(&action);
}

template <class Target>
void SetMarkAndText(Target& target, std::optional<bool> checked, const std::optional<QString>& text)
{
    // The order matters, as a button ignores `setChecked` until it is checkable. Neither call
    // emits `clicked` or `triggered`, so a refresh never sends the command.
    if (checked) {
        target.setCheckable(true);
        target.setChecked(*checked);
    }
    if (text)
        target.setText(*text);
}

} // namespace

CommandState& CommandState::Checked(bool checked)
{
    m_checked = checked;
    return *this;
}

CommandState& CommandState::Chosen(bool chosen)
{
    m_isChoice = true;
    return Checked(chosen);
}

CommandState& CommandState::Titled(QString text)
{
    m_text = std::move(text);
    return *this;
}

void CommandState::ApplyTo(QAction& action) const
{
    if (m_isChoice)
        GiveRoundMark(action);
    action.setEnabled(m_enabled);
    SetMarkAndText(action, m_checked, m_text);
}

void CommandState::ApplyTo(QWidget& control) const
{
    control.setEnabled(m_enabled);
    if (auto* button = qobject_cast<QAbstractButton*>(&control))
        SetMarkAndText(*button, m_checked, m_text);
    else if (auto* label = qobject_cast<QLabel*>(&control); label && m_text)
        label->setText(*m_text);
}
