#pragma once

// What comes with a command line: the product's links among the arguments, and the filters it names. The command
// line itself travels as the hand-over packs it.

#include <QByteArray>
#include <QStringList>

struct AppSettings;

/// The arguments that are links of the product's web pages, for their own handler; they leave `arguments`.
QStringList TakeProductLinks(QStringList& arguments);

/// Puts the filters of the libraries that the command line names (paths from the program's folder, wild cards in the
/// file name allowed) at the head of the settings' filter list, for this run only. A library already in the list by
/// its path is left as the user set it.
void AddCommandLineFilters(AppSettings& settings);
