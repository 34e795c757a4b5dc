#pragma once

// The program's place on the desktop: its melodra.desktop entry in the user's applications folder, and the user's
// choice of default applications in mimeapps.list, as the freedesktop specifications lay them out.

#include <QString>
#include <QStringList>

inline constexpr char kDesktopEntryName[] = "melodra.desktop";
/// The scheme of the product's links.
inline constexpr char kProductLinkType[] = "x-scheme-handler/mdrlink";

/// $XDG_DATA_HOME/applications/melodra.desktop, or its place under ~/.local/share.
QString DesktopEntryPath();
/// $XDG_CONFIG_HOME/mimeapps.list, or ~/.config/mimeapps.list.
QString MimeAppsListPath();

/// The text of the entry that starts `executable` with the opened files or links, each as one argument, and offers
/// "Add to Playlist"; `mimeTypes` are those it claims.
QByteArray DesktopEntryText(const QString& executable, QStringList mimeTypes);
/// The types that the entry there claims now; empty when there is none.
QStringList DesktopEntryTypes();
/// Writes the entry, replacing the one there. Empty on success, else why not.
QString WriteDesktopEntry(const QString& executable, const QStringList& mimeTypes);

/// The default application of `mimeType` in mimeapps.list; empty when none is set there.
QString DefaultApplication(const QString& mimeType);
/// The whole of the type's line there, every application it lists in order; empty when there is none.
QString DefaultApplications(const QString& mimeType);
/// Sets (or, with an empty `desktopId`, removes) the default of each type; the other lines stay. Empty on success.
QString SetDefaultApplications(const QStringList& mimeTypes, const QString& desktopId);
