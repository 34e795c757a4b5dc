#pragma once

class QCoreApplication;

/// Gives the toolkit's own buttons (Yes, No, OK, Cancel and the others of message boxes and button boxes) and its file
/// dialog their texts in the interface language in force when a box or dialog is made.
void InstallStockTexts(QCoreApplication& application);
