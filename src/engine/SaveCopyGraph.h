#pragma once

// The graph that saves a copy of what plays: a file or URL reader, the drive-through filter and the file writer.

#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/Seeking.h"

#include <variant>

struct SaveCopyGraph {
    ComPtr<IGraphBuilder> graph;
    /// Of the drive-through filter: positions are bytes.
    ComPtr<IMediaSeeking> progress;
};

enum class SaveCopyFailure {
    Error,      ///< A filter could not be made, added or connected.
    CannotSave, ///< No reader loads the source, or the target is the source itself.
};

/// Whether the two names lead to one file, however they are spelled. False when either does not exist.
bool IsSameFile(const QString& first, const QString& second);

/// A stopped graph that copies `source` to `target` when it runs, and completes once every byte is written. A write
/// that fails aborts the run.
std::variant<SaveCopyGraph, SaveCopyFailure> BuildSaveCopyGraph(const QString& source, const QString& target);
