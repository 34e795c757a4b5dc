#pragma once

class QString;
class QWidget;

/// Asks a warning's Yes-or-No question and waits for the answer; No is the default. True when the answer is Yes.
bool AskYesNo(QWidget* parent, const QString& title, const QString& question);

/// Shows a warning with an OK button and returns at once. The box belongs to `owner`, blocks only `owner`'s window, and
/// deletes itself when closed; `name` is its object name, by which an open one can be found.
void ShowNotice(QWidget& owner, const QString& title, const QString& text, const QString& name);
