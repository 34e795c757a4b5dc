#pragma once

#include <QString>

/// The folder of Melodra's programs and loadable libraries.
QString BinaryFolder();

/// The read-only data shipped with the build.
QString ShippedDataFolder();

/// The folder that takes everything written: `$MELODRA_HOME`, else `$XDG_DATA_HOME/melodra`. Created when missing.
QString UserDataFolder();

/// Finds a data file by its loose relative name: the user's copy, else the shipped one. When neither exists, the path
/// that it would have in the user's folder.
QString FindDataFile(const QString& name);

/// Resolves a name from a skin, catalogue or disc, which may use `\` and any case, below `folder`. Pieces that match
/// nothing stay as they are written.
QString ResolveLooseName(const QString& folder, const QString& name);

inline bool IsUrl(const QString& name)
{
    return name.contains(u"://");
}

/// Whether two paths, relative to the working folder or absolute, name one file, through links too. A file that does
/// not exist is compared by its absolute path.
bool IsSameFile(const QString& first, const QString& second);

/// The extension of the last piece of a path, in lower case and with its dot; empty when there is none.
QString LowerCaseExtension(const QString& path);
