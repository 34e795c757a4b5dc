#pragma once

// The lyrics of the song being sung: loaded when the song starts, drawn by the preview and the karaoke title.

#include "content/ProductContext.h"
#include "karaoke/LyricFiles.h"
#include "karaoke/LyricPainter.h"
#include "karaoke/SceneOverlay.h"

#include <memory>

/// The lyrics now in force; empty when the song has none. Any thread.
std::shared_ptr<const Lyrics> CurrentLyrics();
void SetCurrentLyrics(std::shared_ptr<const Lyrics> lyrics);
void ClearLyricList();

/// Finds and reads the song's lyrics and puts them in force. False when it has none that can be read.
bool LoadSongLyrics(const QString& songPath, const SongHash* hash = nullptr);

/// Clears the song's lyric fields and the lyrics in force. Takes the karaoke lock.
void ResetLyricState(CProductContext& product);

/// Seconds into the song at the steady time `at`, from the player that plays it; 0 without one. Under the karaoke lock.
double GetPlayerPosition(const CKtvSongState& song, REFERENCE_TIME at);

/// What the karaoke settings give to the painter.
LyricStyle KaraokeLyricStyle(const CProductContext& product);

/// Draws the line of the lyrics in force that is sung at `time` into a frame of the preview, in the plain mode. Any
/// thread; `style` is read from the karaoke settings under their lock (`KaraokeLyricStyle`). The line keeps out of
/// the rows of `subtitle` (from the frame's top), the film's subtitle shown now.
void DrawCurrentLyricLine(LyricTime time, Frame frame, const LyricStyle& style, const QRect& subtitle = {});

/// Draws the song's overlays on a mixed frame of the preview, while the song is open in a player: the stage while the
/// spectrum meter gives levels; while it plays and its length is known, the intro card during its first seconds and
/// the lyric line in the plain mode; all as they stand when the frame is shown, at the steady time `shownAt`. Takes the
/// karaoke lock. `subtitle` is where the film's subtitle lies in the frame now; empty while none shows.
void DrawKaraokeOverlays(CProductContext& product, Frame frame, REFERENCE_TIME shownAt, const QRect& subtitle = {});

/// The overlays of `DrawKaraokeOverlays` beneath the lyric line: the stage and the intro card.
void DrawKaraokeScenery(CProductContext& product, Frame frame, REFERENCE_TIME shownAt);

/// A change of the lyrics that the preview draws: a line that begins or goes, or a fill or a scrolling list that moves
/// on by a few pixels.
struct LyricLineChange {
    LyricTime time = 0;         ///< Into the lyrics.
    REFERENCE_TIME heardAt = 0; ///< The steady time at which the sound of that moment is heard.
};

/// Whether the preview draws lyrics over its frames: the plain line, and with `titles` the title modes' lyrics too,
/// which the mix then leaves to the preview. Takes the karaoke lock.
bool SingsThePlainLine(CProductContext& product, bool titles = false);
/// The lyrics of `SingsThePlainLine`, drawn for the steady time `shownAt`, but as they stand before their first change
/// heard after `after` when that change comes first. Returns that change when it is heard before `until`. Nothing
/// while the preview draws no lyrics. `subtitle` is kept clear by the plain line alone. Takes the karaoke lock.
std::optional<LyricLineChange> DrawKaraokeLine(CProductContext& product, Frame frame, REFERENCE_TIME shownAt,
                                               REFERENCE_TIME after, REFERENCE_TIME until, const QRect& subtitle = {},
                                               bool titles = false);
struct LyricChangeDrawn {
    bool drawn = false;
    /// The change after it, when it is heard before the `until` given.
    std::optional<LyricLineChange> next;
};
/// Draws those lyrics as they stand right after `change`, or as they stand at the steady time `seen` when that is
/// later: the frame is seen then, and a sound heard then goes with it. Nothing is drawn when the song no longer sings
/// them, or has moved away from the change. Takes the karaoke lock.
LyricChangeDrawn DrawKaraokeLineChange(CProductContext& product, Frame frame, const LyricLineChange& change,
                                       REFERENCE_TIME seen, REFERENCE_TIME until, const QRect& subtitle = {},
                                       bool titles = false);

/// Draws the lyrics as a layer of their own, in the two title modes, while the song plays and its length is known;
/// nothing in the plain mode. They stand as at the steady time `shownAt`. Takes the karaoke lock.
void RenderKtvLyricFrame(CProductContext& product, Frame frame, REFERENCE_TIME shownAt);

/// Gives the preview's intro card a song's title and singer; called when the song's lyrics load. Takes the karaoke
/// lock.
void FeedPreviewEffect(CProductContext& product, const QString& title, const QString& singer);

/// The spectrum meter's levels for the stage on the preview; null to take it down. `range` is 0 when the meter is
/// off. Any thread.
void SetOverlayLevels(std::shared_ptr<const OverlayLevels> levels, int range, int64_t time);
