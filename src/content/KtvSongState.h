#pragma once

#include "content/SourceGraphParam.h"
#include "platform/base/Time.h"

#include <functional>

enum class SongPlayState { None, Stopped, Paused, Playing };

/// Who draws the lyrics.
enum class LyricDisplayMode {
    PreviewLine, ///< The preview source draws the current line.
    TitleStyle1, ///< The karaoke title source draws them, in one of its two styles.
    TitleStyle2,
};

/// The song that is being sung, whether the karaoke pane or the music box plays it. Guarded by the karaoke lock.
struct CKtvSongState final : SourceOwner {
    SongPlayState playState = SongPlayState::None;
    bool songOpen = false;   ///< In the karaoke pane's player.
    bool songLoaded = false; ///< In the music box's engine.
    bool ended = false;

    QString path;
    QString title;
    QString artist;
    double lengthSeconds = 0; ///< 0 when unknown.
    QSize videoSize{0, 0};
    std::array<float, 2> scales{};
    /// Seconds into the song as it is heard at a steady time, now or a little ahead; set by the player that plays it.
    std::function<double(REFERENCE_TIME at)> playerPosition;

    /// Both are added to the play position.
    std::array<int, 2> lyricOffsetsMs{};
    std::array<double, 2> lyricProgress{};
    int lyricCounter = 0;
    /// Atomic, because the mixer asks without the lock.
    std::atomic<LyricDisplayMode> lyricMode = LyricDisplayMode::PreviewLine;

    LayerPlacement Placement() const override { return {.showsTitle = lyricMode != LyricDisplayMode::PreviewLine}; }
};
