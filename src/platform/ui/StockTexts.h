#pragma once

class QAbstractProxyModel;
class QCoreApplication;
class QDateTime;
class QModelIndex;
class QString;

/// Gives the toolkit's own buttons (Yes, No, OK, Cancel and the others of message boxes and button boxes) and its file
/// dialog their texts in the interface language in force when a box or dialog is made.
void InstallStockTexts(QCoreApplication& application);

/// The column of a file list's dates: name, size, kind, date.
inline constexpr int kFileDateColumn = 3;
/// A file list's date of modification as the interface language writes it; empty for English, where the toolkit's own
/// form follows the user's regional setting. The toolkit writes every date in the system's language.
QString FileDateText(const QDateTime& modified);
/// A date and time written out in full, as a file's properties show it, in the interface language: in English as the
/// user's regional setting writes it.
QString LongDateText(const QDateTime& time);
/// What a proxy over a file-system model shows in a date cell of its file list: `FileDateText` of the file, or empty
/// where the toolkit's own text stands (another cell or role, another model, English).
QString FileListDateText(const QAbstractProxyModel& proxy, const QModelIndex& index, int role);
