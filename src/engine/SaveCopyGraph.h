#pragma once

// The graph that saves a copy of what plays: a reader of an audio-CD track, a DVD title set, a file or a URL, the
// drive-through filter and the file writer.

#include "platform/graph/GraphInterfaces.h"
#include "platform/graph/Seeking.h"

#include <functional>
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

/// The name that Save As proposes for a copy of `source`: the source itself, a CD track as ".wav", a DVD title set's
/// ".ifo" as ".vob", and nothing for an address.
QString ProposedCopyName(const QString& source);
/// The extension of the copy, lower-case and without its dot: the source's, but "wav" for an audio-CD track and "vob"
/// for a DVD title set, which are copied as such.
QString CopiedExtension(const QString& source);
/// The chosen name, with the copy's extension added when it has none.
QString CopyTarget(const QString& chosen, const QString& source);

/// Whether the copy of a title set's IFO may replace the file of this name, which exists.
using MayReplaceFile = std::function<bool(const QString& existing)>;

/// Where the IFO of a title set that is saved to `target` goes: beside it, with the extension ".ifo".
QString CopiedIfoName(const QString& target);

/// A stopped graph that copies `source` to `target` when it runs, and completes once every byte is written. A write
/// that fails aborts the run. An audio-CD track is copied as a WAVE file, and a DVD title set, named by its IFO, as
/// its VOB files in a row, with a copy of the IFO beside the target: an existing file of that name is replaced only
/// when `mayReplace` says so (never without it).
std::variant<SaveCopyGraph, SaveCopyFailure> BuildSaveCopyGraph(const QString& source, const QString& target,
                                                                const MayReplaceFile& mayReplace = {});
