#pragma once

class QCoreApplication;

/// Gives the toolkit's own buttons (Yes, No, OK, Cancel and the others of message boxes and button boxes) their
/// texts in the interface language in force when a box is made.
void InstallStockTexts(QCoreApplication& application);
