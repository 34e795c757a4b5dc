#pragma once

#include <QFileInfo>
#include <QStringList>

#include <optional>

/// The clean absolute form of a path. A relative one is a loose name below the program's folders: the user's, the
/// shipped data, or that of the programs, whichever has it first; else the user's.
QString ResolveProgramPath(const QString& path);

/// Where the volume that holds `path`, or would hold it, is mounted.
QString StripToRoot(const QString& path);

/// The files, by name, that match the `*` and `?` in the last piece of a path in any case.
QStringList FindFilesByPattern(const QString& pattern);

/// Empty when nothing is at that path.
std::optional<QFileInfo> QueryFileStatusSafe(const QString& path);

/// The version in the real name of a library ("libx.so.1.2.3") as four 16-bit fields, the major one highest; else 0.
uint64_t QueryFileVersion(const QString& path);
