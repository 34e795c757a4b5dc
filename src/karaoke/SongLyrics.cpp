#include "karaoke/SongLyrics.h"

#include "karaoke/IntroRenderer.h"
#include "platform/ui/UiString.h"

#include <cmath>
#include <mutex>

namespace {

struct LyricList {
    std::mutex lock;
    std::shared_ptr<const Lyrics> lyrics;
};

LyricList& List()
{
    static LyricList list;
    return list;
}

QColor FromColorRef(COLORREF colour)
{
    return QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
}

} // namespace

std::shared_ptr<const Lyrics> CurrentLyrics()
{
    const std::scoped_lock lock(List().lock);
    return List().lyrics;
}

void SetCurrentLyrics(std::shared_ptr<const Lyrics> lyrics)
{
    const std::scoped_lock lock(List().lock);
    List().lyrics = std::move(lyrics);
}

bool LoadSongLyrics(const QString& songPath, const SongHash* hash)
{
    const QString path = FindLyricFile(songPath, LyricFolder(), hash);
    // Nothing of an earlier song may stay in force: neither its lyrics nor its intro card.
    if (path.isEmpty()) {
        ClearLyricList();
        return false;
    }
    Result<Lyrics> lyrics = LoadLyricFile(path);
    if (!lyrics) {
        ClearLyricList();
        return false;
    }
    SetCurrentLyrics(std::make_shared<const Lyrics>(std::move(*lyrics)));
    return true;
}

void ResetLyricState(CProductContext& product)
{
    {
        const CAutoLock lock(product.Karaoke.lock);
        CKtvSongState& song = *product.Karaoke.song;
        song.lyricProgress = {};
        song.lyricCounter = 0;
        song.title.clear();
        song.artist.clear();
        song.videoSize = {0, 0};
    }
    ClearLyricList();
}

double GetPlayerPosition(const CKtvSongState& song, REFERENCE_TIME at)
{
    return song.playerPosition ? song.playerPosition(at) : 0;
}

LyricStyle KaraokeLyricStyle(const CProductContext& product)
{
    LyricStyle style;
    style.font = product.Karaoke.lyricFont;
    // Black is what an unset colour reads as, and black lyrics would vanish into their outline.
    if (product.Karaoke.lyricColour != 0)
        style.sung = FromColorRef(product.Karaoke.lyricColour);
    return style;
}

void DrawCurrentLyricLine(LyricTime time, Frame frame, const LyricStyle& style, const QRect& subtitle)
{
    if (const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics())
        DrawLyrics(frame, *lyrics, time, LyricDisplayMode::PreviewLine, style, LyricBackground::Picture, subtitle);
}

namespace {

bool IsSinging(const CKtvSongState& song)
{
    return song.playState == SongPlayState::Playing && song.lengthSeconds != 0;
}

LyricTime LyricTimeOf(const CKtvSongState& song, REFERENCE_TIME at)
{
    return (song.lyricOffsetsMs[0] + song.lyricOffsetsMs[1]) / 1000.0 + GetPlayerPosition(song, at);
}

constexpr UiString kIntroSingerText{"Singer", "演唱者", "演唱者"};

/// What the preview draws over its frames for a song. The intro card is the one fed for the song now open, if any.
struct PreviewOverlays {
    std::mutex lock;
    std::shared_ptr<CMusicBoxEffectRenderer> intro;
    std::shared_ptr<CKtvSceneOverlay> stage;
    std::shared_ptr<const OverlayLevels> levels;
    int levelRange = 0;
    int64_t levelTime = 0;
    int stageFrameRate = 0;
    std::mutex drawing; // the stage and the intro keep animation state
};

PreviewOverlays& Overlays()
{
    static PreviewOverlays overlays;
    return overlays;
}

void ClearIntro()
{
    PreviewOverlays& overlays = Overlays();
    const std::scoped_lock lock(overlays.lock);
    overlays.intro.reset();
}

} // namespace

void ClearLyricList()
{
    SetCurrentLyrics(nullptr);
    ClearIntro();
}

void FeedPreviewEffect(CProductContext& product, const QString& title, const QString& singer)
{
    auto intro = std::make_shared<CMusicBoxEffectRenderer>();
    {
        const CAutoLock lock(product.Karaoke.lock);
        IntroSettings settings{.lyricFont = product.Karaoke.lyricFont,
                               .lyricColour = product.Karaoke.lyricColour,
                               .singerName = product.Karaoke.singerName,
                               .singerLabel = Tr(kIntroSingerText)};
        intro->Feed(title, singer, QSize(product.CameraConfig.width, product.CameraConfig.height), settings);
        product.Karaoke.lyricAnimation = intro->LyricAnimation();
        product.Karaoke.introSeconds = CMusicBoxEffectRenderer::kIntroSeconds;
    }
    PreviewOverlays& overlays = Overlays();
    const std::scoped_lock lock(overlays.lock);
    overlays.intro = std::move(intro);
}

void SetOverlayLevels(std::shared_ptr<const OverlayLevels> levels, int range, int64_t time)
{
    PreviewOverlays& overlays = Overlays();
    const std::scoped_lock lock(overlays.lock);
    overlays.levels = std::move(levels);
    overlays.levelRange = range;
    overlays.levelTime = time;
}

namespace {

/// What the lyrics that the preview draws are drawn from, read under the karaoke lock.
struct PreviewLyrics {
    std::shared_ptr<const Lyrics> lyrics;
    LyricStyle style;
    LyricDisplayMode mode{};
    /// The lyric time at the steady time `at`, which was given.
    LyricTime time = 0;
    REFERENCE_TIME at = 0;

    LyricTime TimeAt(REFERENCE_TIME steady) const { return time + double(steady - at) / kUnitsPerSecond; }
    REFERENCE_TIME HeardAt(LyricTime lyric) const { return at + REFERENCE_TIME((lyric - time) * kUnitsPerSecond); }
    void Draw(Frame frame, LyricTime lyric, const QRect& subtitle) const
    {
        DrawLyrics(frame, *lyrics, lyric, mode, style, LyricBackground::Picture,
                   mode == LyricDisplayMode::PreviewLine ? subtitle : QRect());
    }
    /// The next change of what `Draw` draws after `lyric`, heard before `until`.
    std::optional<LyricLineChange> NextChange(QSize frame, LyricTime lyric, REFERENCE_TIME until) const
    {
        const std::optional<LyricTime> change = NextLyricChange(frame, *lyrics, lyric, TimeAt(until), mode, style);
        if (!change)
            return std::nullopt;
        return LyricLineChange{*change, HeardAt(*change)};
    }
};

/// Under the karaoke lock.
bool SingsOverPreview(const CProductContext& product, const CKtvSongState& song, bool titles)
{
    const LyricDisplayMode mode = song.lyricMode;
    return song.playerPosition && (song.songOpen || song.songLoaded) && IsSinging(song) && product.Karaoke.showLyrics &&
           (mode == LyricDisplayMode::PreviewLine || titles);
}

/// None while the preview draws no lyrics.
std::optional<PreviewLyrics> ReadPreviewLyrics(CProductContext& product, REFERENCE_TIME at, bool titles)
{
    PreviewLyrics line;
    {
        const CAutoLock lock(product.Karaoke.lock);
        const CKtvSongState& song = *product.Karaoke.song;
        if (!SingsOverPreview(product, song, titles))
            return std::nullopt;
        line.mode = song.lyricMode;
        line.time = LyricTimeOf(song, at);
        line.at = at;
        line.style = KaraokeLyricStyle(product);
    }
    line.lyrics = CurrentLyrics();
    if (!line.lyrics)
        return std::nullopt;
    return line;
}

/// A line drawn for the very moment of a change might, by rounding, still be the one before it.
constexpr LyricTime kBesideChange = 0.0005;

} // namespace

bool SingsThePlainLine(CProductContext& product, bool titles)
{
    const CAutoLock lock(product.Karaoke.lock);
    return SingsOverPreview(product, *product.Karaoke.song, titles);
}

void DrawKaraokeOverlays(CProductContext& product, Frame frame, REFERENCE_TIME shownAt, const QRect& subtitle)
{
    DrawKaraokeScenery(product, frame, shownAt);
    if (const std::optional<PreviewLyrics> line = ReadPreviewLyrics(product, shownAt, false))
        line->Draw(frame, line->time, subtitle);
}

void DrawKaraokeScenery(CProductContext& product, Frame frame, REFERENCE_TIME shownAt)
{
    // Only the few values read are copied under the karaoke lock; the drawing runs outside it.
    LyricTime t = 0;
    int64_t length = 0;
    int introSeconds = 0;
    int frameRate = 0;
    bool singing = false;
    {
        const CAutoLock lock(product.Karaoke.lock);
        const CKtvSongState& song = *product.Karaoke.song;
        if (!song.playerPosition || !(song.songOpen || song.songLoaded))
            return;
        length = int64_t(song.lengthSeconds * double(kUnitsPerSecond));
        frameRate = product.CameraConfig.frameRate;
        singing = IsSinging(song);
        if (singing) {
            t = LyricTimeOf(song, shownAt);
            introSeconds = product.Karaoke.introSeconds;
        }
    }
    PreviewOverlays& overlays = Overlays();
    std::shared_ptr<const OverlayLevels> levels;
    std::shared_ptr<CKtvSceneOverlay> stage;
    std::shared_ptr<CMusicBoxEffectRenderer> intro;
    int range = 0;
    {
        const std::scoped_lock overlayLock(overlays.lock);
        levels = overlays.levels;
        range = overlays.levelRange;
        if (levels && (!overlays.stage || overlays.stageFrameRate != frameRate)) {
            overlays.stage = std::make_shared<CKtvSceneOverlay>(frameRate);
            overlays.stageFrameRate = frameRate;
        }
        stage = overlays.stage;
        intro = overlays.intro;
    }
    const std::scoped_lock drawing(overlays.drawing);
    if (levels)
        stage->Draw(frame, *levels, range != 0, length);
    if (singing && intro && t <= introSeconds)
        intro->Draw(frame, t);
}

std::optional<LyricLineChange> DrawKaraokeLine(CProductContext& product, Frame frame, REFERENCE_TIME shownAt,
                                               REFERENCE_TIME after, REFERENCE_TIME until, const QRect& subtitle,
                                               bool titles)
{
    const std::optional<PreviewLyrics> line = ReadPreviewLyrics(product, after, titles);
    if (!line)
        return std::nullopt;
    LyricTime time = line->TimeAt(shownAt);
    const std::optional<LyricLineChange> change = line->NextChange(frame.Size(), line->time, until);
    if (change && change->time < time)
        time = std::max(change->time - kBesideChange, line->time);
    line->Draw(frame, time, subtitle);
    return change;
}

LyricChangeDrawn DrawKaraokeLineChange(CProductContext& product, Frame frame, const LyricLineChange& change,
                                       REFERENCE_TIME seen, REFERENCE_TIME until, const QRect& subtitle, bool titles)
{
    // A seek since the change was foretold moves the song away from it; a frame drawn late finds the song further on
    // by as much.
    constexpr LyricTime kFarthestStray = 0.05;
    const REFERENCE_TIME at = std::max(change.heardAt, seen);
    const std::optional<PreviewLyrics> line = ReadPreviewLyrics(product, at, titles);
    const LyricTime expected = change.time + double(at - change.heardAt) / kUnitsPerSecond;
    if (!line || std::abs(line->time - expected) > kFarthestStray)
        return {};
    // The frame stays until the next, at least a stay later: it shows the lyrics as they stand half-way through that,
    // but not past a line's change. A frame drawn late, as on a busy machine, shows them as they stand when it is
    // seen: drawn change by change, each a stay after the one before, a fast fill crept on far behind its sound.
    const LyricTime from = std::max(change.time, line->time) + kBesideChange;
    const std::optional<LyricTime> nextLine = line->lyrics->NextLineChange(from);
    LyricTime shown = from + kLyricFrameStay / 2;
    if (nextLine && *nextLine < shown)
        shown = std::max(*nextLine - kBesideChange, from);
    line->Draw(frame, shown, subtitle);
    return {.drawn = true, .next = line->NextChange(frame.Size(), from, until)};
}

void RenderKtvLyricFrame(CProductContext& product, Frame frame, REFERENCE_TIME shownAt)
{
    LyricTime t = 0;
    LyricDisplayMode mode{};
    LyricStyle style;
    {
        const CAutoLock lock(product.Karaoke.lock);
        const CKtvSongState& song = *product.Karaoke.song;
        mode = song.lyricMode;
        if (!product.Karaoke.showLyrics || mode == LyricDisplayMode::PreviewLine || !IsSinging(song))
            return;
        t = LyricTimeOf(song, shownAt);
        style = KaraokeLyricStyle(product);
    }
    const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics();
    if (!lyrics)
        return;
    DrawLyrics(frame, *lyrics, t, mode, style, LyricBackground::Transparent);
}
