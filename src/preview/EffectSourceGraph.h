#pragma once

// The layers of effect packages: a package's file unscrambled into memory and shown through a graph of its own, or
// played by the session.

#include "content/PackedMedia.h"
#include "preview/MixerPreviewParams.h"
#include "preview/SourceGraphs.h"

#include <memory>

class CMemoryFile;
class ReadableFile;

/// The layer of one applied effect file. Its memory file and bytes are shared by every application of the same
/// package, and live until the last of them is freed.
struct MY_EFFECT_LISTCTRL_APPLAY {
    std::unique_ptr<CSourceGraph> graph; ///< Pictures and movies.
    SourceId sessionId = 0;              ///< Media files that the session plays.
    std::shared_ptr<CMemoryFile> memoryFile;
    std::shared_ptr<ReadableFile> buffer; ///< The unscrambled bytes that the memory file serves.

    MY_EFFECT_LISTCTRL_APPLAY() = default;
    MY_EFFECT_LISTCTRL_APPLAY(const MY_EFFECT_LISTCTRL_APPLAY&) = delete;
    ~MY_EFFECT_LISTCTRL_APPLAY();
};

/// Opens the file at `path` as a layer whose placement `item` gives, while it lives. A package is unscrambled into
/// memory first. The layer is empty for a file that cannot be read.
void OpenPackedMedia(MY_EFFECT_LISTCTRL_APPLAY& apply, std::shared_ptr<SourceOwner> item, const QString& path);
/// Takes the layer out of the session, then frees its memory file.
void FreeEffectApply(MY_EFFECT_LISTCTRL_APPLAY& apply);

/// A picture's or movie's layer, running. Null when it cannot be made; without the session it holds an empty graph.
std::unique_ptr<CSourceGraph> CreateEffectSourceGraph(SourceRecord record);
