#pragma once

// The folders that disc images are unpacked into, in the user's data folder: each is kept while a disc reads it and
// removed when the last reader in this process lets it go. A lock file beside each says which player holds it, so
// that a later start removes what an ended one left and never what a running one reads.

#include <QString>

#include <memory>

/// Where images are unpacked, one folder for each.
QString UnpackedImagesFolder();

/// Holds `folder` for a reader of this process until the result is released. When no other player holds it, the
/// folder is this process's, and goes with the last hold.
std::shared_ptr<void> HoldUnpackedFolder(const QString& folder);

/// Removes each folder under `root` that no running player holds.
void RemoveLeftUnpackedFolders(const QString& root);
