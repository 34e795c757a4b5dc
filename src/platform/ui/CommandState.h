#pragma once

#include <QString>

#include <functional>
#include <optional>

class QAction;
class QWidget;

/// What an update handler says of a command or a control. What it does not mention stays as it is.
///
///     return IsLoaded();
///     return CommandState(HasVideo()).Checked(settings.KeepAspectRatio);
class CommandState {
public:
    CommandState(bool enabled = true) : m_enabled(enabled) {}

    CommandState& Checked(bool checked);
    /// Checked as one of several choices.
    CommandState& Chosen(bool chosen);
    CommandState& Titled(QString text);

    bool IsEnabled() const { return m_enabled; }
    bool IsChecked() const { return m_checked.value_or(false); }

    void ApplyTo(QAction& action) const;
    /// Any widget can be disabled; buttons take the mark and the text too, and labels the text.
    void ApplyTo(QWidget& control) const;

private:
    bool m_enabled;
    bool m_isChoice = false;
    std::optional<bool> m_checked;
    std::optional<QString> m_text;
};

/// Runs on the UI thread, often: it must be quick and must change nothing.
using UpdateHandler = std::function<CommandState()>;
