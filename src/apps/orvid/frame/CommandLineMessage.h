#pragma once

// What comes with a command line or a controller's command: the product's links among the arguments, and a
// controller's text parameter. The command line itself travels as the hand-over packs it.

#include <QByteArray>
#include <QStringList>

struct AppSettings;

/// The arguments that are links of the product's web pages, for their own handler; they leave `arguments`.
QStringList TakeProductLinks(QStringList& arguments);

/// A controller's text parameter: UTF-16 up to its first NUL or the end of the data, whichever comes first.
QString DecodeControllerParameter(QByteArrayView data);

/// Puts the filters of the libraries that the command line names (paths from the program's folder, wild cards in the
/// file name allowed) at the head of the settings' filter list, for this run only. A library already in the list by
/// its path is left as the user set it.
void AddCommandLineFilters(AppSettings& settings);
