#include "karaoke/SongLyrics.h"

#include "karaoke/IntroRenderer.h"
#include "platform/ui/UiString.h"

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

void ClearLyricList()
{
    SetCurrentLyrics(nullptr);
}

bool LoadSongLyrics(const QString& songPath, const SongHash* hash)
{
    const QString path = FindLyricFile(songPath, LyricFolder(), hash);
    if (path.isEmpty())
        return false;
    Result<Lyrics> lyrics = LoadLyricFile(path);
    if (!lyrics)
        return false;
    SetCurrentLyrics(std::make_shared<const Lyrics>(std::move(*lyrics)));
    return true;
}

void ResetLyricState(CProductContext& product)
{
    {
        const CAutoLock lock(product.Karaoke.lock);
        CKtvSongState& song = *product.Karaoke.song;
        song.lyricOffsetsMs = {};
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

void DrawCurrentLyricLine(LyricTime time, Frame frame, const CProductContext& product)
{
    if (const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics())
        DrawLyrics(frame, *lyrics, time, LyricDisplayMode::PreviewLine, KaraokeLyricStyle(product),
                   LyricBackground::Picture);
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

} // namespace

namespace {

constexpr UiString kIntroSingerText{"Singer", "演唱者", "演唱者"};

/// What the preview draws over its frames for a song, made when first needed.
struct PreviewOverlays {
    std::mutex lock;
    std::unique_ptr<CMusicBoxEffectRenderer> intro;
    std::unique_ptr<CKtvSceneOverlay> stage;
    std::shared_ptr<const OverlayLevels> levels;
    int levelRange = 0;
    int64_t levelTime = 0;
};

PreviewOverlays& Overlays()
{
    static PreviewOverlays overlays;
    return overlays;
}

CMusicBoxEffectRenderer& IntroRenderer()
{
    PreviewOverlays& overlays = Overlays();
    const std::scoped_lock lock(overlays.lock);
    if (!overlays.intro)
        overlays.intro = std::make_unique<CMusicBoxEffectRenderer>();
    return *overlays.intro;
}

} // namespace

void FeedPreviewEffect(CProductContext& product, const QString& title, const QString& singer)
{
    const CAutoLock lock(product.Karaoke.lock);
    IntroSettings settings{.lyricFont = product.Karaoke.lyricFont,
                           .lyricColour = product.Karaoke.lyricColour,
                           .singerName = product.Karaoke.singerName,
                           .singerLabel = Tr(kIntroSingerText)};
    CMusicBoxEffectRenderer& intro = IntroRenderer();
    intro.Feed(title, singer, QSize(product.CameraConfig.width, product.CameraConfig.height), settings);
    product.Karaoke.lyricAnimation = intro.LyricAnimation();
    product.Karaoke.introSeconds = CMusicBoxEffectRenderer::kIntroSeconds;
}

void SetOverlayLevels(std::shared_ptr<const OverlayLevels> levels, int range, int64_t time)
{
    PreviewOverlays& overlays = Overlays();
    const std::scoped_lock lock(overlays.lock);
    overlays.levels = std::move(levels);
    overlays.levelRange = range;
    overlays.levelTime = time;
}

void DrawKaraokeOverlays(CProductContext& product, Frame frame, REFERENCE_TIME shownAt)
{
    const CAutoLock lock(product.Karaoke.lock);
    const CKtvSongState& song = *product.Karaoke.song;
    if (!song.playerPosition || !(song.songOpen || song.songLoaded))
        return;
    PreviewOverlays& overlays = Overlays();
    std::shared_ptr<const OverlayLevels> levels;
    int range = 0;
    {
        const std::scoped_lock overlayLock(overlays.lock);
        levels = overlays.levels;
        range = overlays.levelRange;
        if (levels && !overlays.stage)
            overlays.stage = std::make_unique<CKtvSceneOverlay>(product.CameraConfig.frameRate);
    }
    if (levels)
        overlays.stage->Draw(frame, *levels, range != 0, int64_t(song.lengthSeconds * 1e7));
    if (!IsSinging(song))
        return;
    const LyricTime t = LyricTimeOf(song, shownAt);
    if (t <= product.Karaoke.introSeconds)
        IntroRenderer().Draw(frame, t);
    if (product.Karaoke.showLyrics && song.lyricMode == LyricDisplayMode::PreviewLine)
        DrawCurrentLyricLine(t, frame, product);
}

void RenderKtvLyricFrame(CProductContext& product, Frame frame, REFERENCE_TIME shownAt)
{
    const CAutoLock lock(product.Karaoke.lock);
    const CKtvSongState& song = *product.Karaoke.song;
    const LyricDisplayMode mode = song.lyricMode;
    if (!product.Karaoke.showLyrics || mode == LyricDisplayMode::PreviewLine || !IsSinging(song))
        return;
    const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics();
    if (!lyrics)
        return;
    DrawLyrics(frame, *lyrics, LyricTimeOf(song, shownAt), mode, KaraokeLyricStyle(product),
               LyricBackground::Transparent);
}
