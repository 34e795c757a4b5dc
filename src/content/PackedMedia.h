#pragma once

// The media file of an effect package, unscrambled into memory and served under a name of its own while anything
// uses it. A package opened twice shares the one memory file.

#include "platform/base/Result.h"

#include <memory>

class CMemoryFile;
class ReadableFile;

/// The name under which a package's contents are served from memory: "/<hash><folder>/<name>", where the name keeps
/// the media file's own extension and loses ".duv". For a file that is no package its own path, not packed. Empty for
/// a file that is missing or empty, or whose hash cannot be read.
struct PackedMediaName {
    QString name;
    bool packed = false;
};
PackedMediaName PackedMediaNameOf(const QString& path);

/// A package's contents while they are served. Both pointers are shared by every opening of the same package.
struct PackedMedia {
    QString name;
    std::shared_ptr<CMemoryFile> memoryFile;
    std::shared_ptr<ReadableFile> contents;
};
/// Unscrambles the package at `path` into memory, or takes the memory file of an earlier opening that still lives.
/// Not packed: its own path, and nothing in memory. Empty name for a file that cannot be read.
PackedMedia OpenPackedMediaFile(const QString& path);
