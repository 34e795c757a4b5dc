#pragma once

// Which file types the desktop opens with the player. A type is the player's when the default of its MIME type in
// mimeapps.list is our desktop entry; the default it had before is kept in the key store and given back on removal.

#include <QString>
#include <QStringList>

/// The MIME type that files of `extension` (without its dot) have; empty for one the desktop does not know.
QString DesktopTypeOfExtension(const QString& extension);
/// Whether the player opens files of the extension now.
bool IsExtensionAssociated(const QString& extension);

/// Makes the player the default of each extension's type (`on`), or gives each back the default it had; extensions
/// of no known type are passed over. Extensions that fail do not stop the others. `executable` is what the desktop
/// entry starts. Empty on success, else a line for each failure.
QString AssociateExtensions(const QStringList& extensions, bool on, const QString& executable);

/// Makes the player the default of each MIME type (`on`), or gives each back the default it had, as
/// `AssociateExtensions` does for the types of extensions.
QString AssociateTypes(const QStringList& mimeTypes, bool on, const QString& executable);
/// Whether the player is the default of the MIME type now.
bool IsTypeAssociated(const QString& mimeType);

/// Gives the MIME types the player's icon in a MIME package of the user's own (`on`), or removes that package, and
/// has the desktop's MIME database rebuilt. Empty on success, else what failed.
QString WriteTypeIcons(const QStringList& mimeTypes, bool on);
/// Where that package lies.
QString TypeIconsPackagePath();
