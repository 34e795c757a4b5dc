#pragma once

// What comes with a command line or a controller's command: the product's links among the arguments, and a
// controller's text parameter. The command line itself travels as the hand-over packs it.

#include <QByteArray>
#include <QStringList>

/// The arguments that are links of the product's web pages, for their own handler; they leave `arguments`.
QStringList TakeProductLinks(QStringList& arguments);

/// A controller's text parameter: UTF-16 up to its first NUL or the end of the data, whichever comes first.
QString DecodeControllerParameter(QByteArrayView data);
