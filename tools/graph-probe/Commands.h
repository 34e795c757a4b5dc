#pragma once

// The probe's commands. Each throws `ProbeError` when it fails.

#include "platform/base/Time.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

#include <optional>

struct Request {
    QString file;
    QString output;
    QString dumpFolder;
    REFERENCE_TIME seek = 0;
    /// How much stream time to play; to the end when empty.
    std::optional<REFERENCE_TIME> duration;
    QSize size;
    uint32_t channelMode = 0;
    QStringList added;        ///< Further sources.
    std::vector<int> dropped; ///< Streams left out, counted over all sources.
    int kind = 1;             ///< What `save` writes.
    int frames = 1;           ///< How many `grab`, `pip`, `mix` and `slide` take.
    QString maskFile;         ///< The shape that `pip` gives the picture.
    bool removeBackground = false;
    int effect = 0;     ///< The post-processing effect of `mix`, 0 to 45.
    int scene = 0;      ///< The karaoke scene of `mix`, 0 to 6.
    QString tint;       ///< The colour adjustment of `mix`: R,G,B.
    QString from;       ///< The picture that `slide` starts from.
    int transition = 0; ///< Of `slide`.
};

void ListFilters(const Request& request);
void ListPackets(const Request& request);
/// Each pin's count of packets and of their bytes, keeping nothing of them: what splitting alone costs.
void CountPackets(const Request& request);
void WriteVideo(const Request& request);
void SaveVobSub(const Request& request);
void WriteAudio(const Request& request);
/// The titles the source gives while it plays (with the stream time of each change), its author, properties,
/// chapters and attached files.
void ListTags(const Request& request);
/// Copies the file or address byte for byte, as File > Save As does.
void CopyFile(const Request& request);
/// What a subtitle file shows at the time `seek`, blended over black.
void WriteSubtitle(const Request& request);
/// The converter's graph: every stream of the sources into one multiplexer, chosen by the output's extension.
void Remux(const Request& request);
/// Writes each of the splitter's streams alone, as the raw output of a muxer writes it, into `output`/N.EXT.
void ExtractStreams(const Request& request);
/// Grabs the screen area `screen://X,Y,W,H` as the screen capture does, with the cursor hidden: each frame's top-down
/// BGRA rows into `output`, one frame each 40 ms; prints the frames' size.
void GrabScreen(const Request& request);
/// The effect overlay source's first frame, top-down BGRA, into `output`; prints its size, the kind of picture and
/// each window that it reports, in top-down rows.
void WriteOverlay(const Request& request);
/// Types each ROW=hh:mm:ss.mmm into the row's Time cell of the resync bar over the text subtitle, and saves.
/// The picture-in-picture filter's pictures of the film's first `frames` frames: top-down BGRA rows of the input's size
/// into `output`, with the mask or the background removal; prints the frames' size.
void WritePip(const Request& request);
/// The mixer's output at the preview's default size for the picture at `seek`: `frames` top-down BGRA frames, with the
/// effect, scene and tint asked; prints WIDTHxHEIGHT.
void WriteMix(const Request& request);
void ResyncSubtitle(const QString& file, const QString& output, const QStringList& edits);
/// The slide layer's drawn transition `transition` from the picture `from` to the file: `frames` frames of top-down
/// BGRA rows at the camera's default size; prints that size.
void WriteSlideTransition(const Request& request);
