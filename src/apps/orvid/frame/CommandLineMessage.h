#pragma once

// The command line that a second start, or the window itself, hands to the running window: a 32-bit argument count,
// then each argument as NUL-terminated UTF-16.

#include <QByteArray>
#include <QStringList>

#include <optional>

inline constexpr uint32_t kCommandLineMessageId = 0x4D4452;

QByteArray EncodeCommandLineMessage(const QStringList& arguments);
/// Nothing for fewer than 4 bytes. Reads never pass the end: an argument cut by it ends there, and a count beyond the
/// data gives only the arguments present.
std::optional<QStringList> DecodeCommandLineMessage(QByteArrayView data);

/// The arguments that are links of the product's web pages, for their own handler; they leave `arguments`.
QStringList TakeProductLinks(QStringList& arguments);

/// A controller's text parameter: UTF-16 up to its first NUL or the end of the data, whichever comes first.
QString DecodeControllerParameter(QByteArrayView data);
