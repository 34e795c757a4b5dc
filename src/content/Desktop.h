#pragma once

// What the product takes from the desktop. For the UI thread.

#include "platform/base/Result.h"

#include <QFont>

class QWidget;

QFont GetDefaultLogFont();
void ApplyDefaultFont(QWidget& window);
/// Gives the window the default font, 12 pixels high on a screen of 96 dots per inch.
void CreateDefaultPointFont(QWidget& window);

/// Empty when the user cancels.
QString BrowseForFolder(QWidget* owner);

/// Moves a file to the trash. Where there is none the file stays, and the result is a failure.
HRESULT DeleteFileToRecycleBin(const QString& path);
