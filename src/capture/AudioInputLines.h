#pragma once

// The input lines of the sound input devices, as the capture panes offer them.

#include <QString>
#include <QStringList>

/// The lines of the named sound input device; empty when there is no such device.
QStringList ListAudioInputLines(const QString& device);
/// Enables one line of the device; false when the device or the line is unknown.
bool SelectAudioInputLine(const QString& device, const QString& line);
/// The names of the sound input devices, as the capture graphs find them; the system's default first.
QStringList ListAudioInputDevices();
