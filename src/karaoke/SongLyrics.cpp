#include "karaoke/SongLyrics.h"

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

double GetPlayerPosition(const CKtvSongState& song)
{
    return song.playerPosition ? song.playerPosition() : 0;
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

LyricTime LyricTimeOf(const CKtvSongState& song)
{
    return (song.lyricOffsetsMs[0] + song.lyricOffsetsMs[1]) / 1000.0 + GetPlayerPosition(song);
}

} // namespace

void DrawKaraokeOverlays(CProductContext& product, Frame frame)
{
    const CAutoLock lock(product.Karaoke.lock);
    const CKtvSongState& song = *product.Karaoke.song;
    if (!product.Karaoke.showLyrics || !song.playerPosition || !(song.songOpen || song.songLoaded) || !IsSinging(song))
        return;
    if (song.lyricMode == LyricDisplayMode::PreviewLine)
        DrawCurrentLyricLine(LyricTimeOf(song), frame, product);
}

void RenderKtvLyricFrame(CProductContext& product, Frame frame)
{
    const CAutoLock lock(product.Karaoke.lock);
    const CKtvSongState& song = *product.Karaoke.song;
    const LyricDisplayMode mode = song.lyricMode;
    if (!product.Karaoke.showLyrics || mode == LyricDisplayMode::PreviewLine || !IsSinging(song))
        return;
    const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics();
    if (!lyrics)
        return;
    DrawLyrics(frame, *lyrics, LyricTimeOf(song), mode, KaraokeLyricStyle(product), LyricBackground::Transparent);
}
