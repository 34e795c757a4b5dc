#pragma once

// The box in which a recording's failures are shown.

#include <QString>

class QWidget;

/// The text of a failure box that shows `shown` once `text` joins it: each line once, and the system mix's loss only
/// while the recording goes on.
QString FailureLines(const QString& shown, const QString& text, bool stopped);

/// Shows `text` in a box over `owner`, without waiting for it, and on standard error for whoever watches the program
/// from outside. A failure while the box is open joins it.
void ShowRecordFailureBox(QWidget& owner, const QString& text);
