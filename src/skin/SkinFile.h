#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

/// Reading a skin file: an .ini file whose images are named relative to its own folder.
///
/// A skin names files as it likes, with `\` or `/` and in any case; every look-up here goes through the one function
/// that resolves such names, so a skin made elsewhere works unchanged.

/// The full path of the skin file `skinName`, a loose name below the program's folders (the user's copy first).
QString SkinFileFullPath(const QString& skinName);

/// The file that `key` of `section` names, below the folder of the skin file `skinName`. Without the key, the folder
/// itself.
QString GetSkinFilePath(const QString& skinName, const QString& section, const QString& key);

/// The picture that `key` of `section` names, relative to the folder of `skinFile` (a full path). Null when the key,
/// the file or the picture is missing. `bitsPerPixel` 0 keeps the file's format; 24 or 32 give 32-bit pixels. A
/// picture's own transparency is kept either way.
QImage LoadSkinBitmap(const QString& skinFile, const QString& section, const QString& key, int bitsPerPixel = 0);

/// A rectangle written "left,top,right,bottom"; empty (all zero) when the key is missing or malformed.
QRect ReadSkinRect(const QString& skinFile, const QString& section, const QString& key);
/// A colour written "r,g,b" or "#rrggbb"; `fallback` when the key is missing or malformed.
QColor ReadSkinColour(const QString& skinFile, const QString& section, const QString& key, QColor fallback);
int ReadSkinInt(const QString& skinFile, const QString& section, const QString& key, int fallback);
QString ReadSkinString(const QString& skinFile, const QString& section, const QString& key);

/// "left,top,right,bottom" as the rectangle from (left, top) to (right, bottom), the right and bottom edges excluded.
QRect ParseSkinRect(const QString& text);
/// "#rrggbb" (or another of the toolkit's names that begin with "#") or "red,green,blue", each clamped to 0 to 255;
/// `fallback` when it is neither.
QColor ParseSkinColour(const QString& value, QColor fallback);
