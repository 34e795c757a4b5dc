#include "musicbox/KaraokeSongPlayer.h"

#include "content/ProductContext.h"
#include "karaoke/SongLyrics.h"

#include <QFileInfo>
#include <QPointer>

CKaraokeSongPlayer::CKaraokeSongPlayer(QObject* parent) : QObject(parent) {}

CKaraokeSongPlayer::~CKaraokeSongPlayer()
{
    Close();
    WaitForMusicPlayerDeletions();
}

bool CKaraokeSongPlayer::Open(const QString& path)
{
    // The engine's threads reach the window through posted calls, which a closed player no longer receives.
    const QPointer<CKaraokeSongPlayer> self(this);
    MusicPlayerWindow window{
        .graphEvents =
            [self] {
                QMetaObject::invokeMethod(self, [self] {
                    if (self)
                        MusicPlayerHandleGraphEvents(self->m_engine.get(), kRepeat);
                });
            },
        .notice =
            [self](MusicPlayerNotice notice) {
                QMetaObject::invokeMethod(self, [self, notice] {
                    if (self)
                        self->OnNotice(notice);
                });
            },
        // The vocal remover takes the song's sound as the channel mode of the product says.
        .soundPlugins = true,
    };
    TakeSongState(this, [self] {
        if (self)
            self->Close();
    });
    m_engine = ReplaceMusicPlayer(path, std::move(m_engine), std::move(window));
    if (!m_engine->Built()) {
        MusicPlayerDeleteAsync(std::move(m_engine));
        Q_EMIT StateChanged();
        return false;
    }
    LinkSongToEngine(*m_engine);
    const bool hasLyrics = LoadSongLyrics(path);
    QString title, artist;
    {
        const CAutoLock lock(Product().Karaoke.lock);
        CKtvSongState& song = *Product().Karaoke.song;
        if (const std::shared_ptr<const Lyrics> lyrics = CurrentLyrics()) {
            song.title = lyrics->title;
            song.artist = lyrics->artist;
        }
        if (song.title.isEmpty())
            song.title = QFileInfo(path).completeBaseName();
        title = song.title;
        artist = song.artist;
    }
    if (hasLyrics)
        FeedPreviewEffect(Product(), title, artist);
    Play();
    Q_EMIT SongOpened(path, hasLyrics);
    return true;
}

void CKaraokeSongPlayer::Close()
{
    GiveUpSongState(this);
    if (!m_engine)
        return;
    ResetMusicSongState();
    MusicPlayerDeleteAsync(std::move(m_engine));
    Q_EMIT StateChanged();
}

void CKaraokeSongPlayer::Play()
{
    MusicPlayerPlay(m_engine.get());
    Q_EMIT StateChanged();
}

void CKaraokeSongPlayer::Pause()
{
    MusicPlayerPause(m_engine.get());
    Q_EMIT StateChanged();
}

void CKaraokeSongPlayer::TogglePause()
{
    const CKtvSongState& song = *Product().Karaoke.song;
    if (song.playState == SongPlayState::Playing)
        Pause();
    else
        Play();
}

void CKaraokeSongPlayer::Seek(double seconds)
{
    MusicPlayerSeek(m_engine.get(), REFERENCE_TIME(seconds * kUnitsPerSecond), SeekReason::ThumbReleased);
}

double CKaraokeSongPlayer::Position() const
{
    return MusicPlayerGetPositionSeconds(m_engine.get());
}

double CKaraokeSongPlayer::Duration() const
{
    return m_engine ? double(m_engine->GetDuration().ValueOr(0)) / kUnitsPerSecond : 0;
}

void CKaraokeSongPlayer::OnNotice(MusicPlayerNotice notice)
{
    // The end of a song played once pauses it; the other notices belong to the modes that go on, and to the seek
    // bar's scrolling, which this player has not.
    if (notice == MusicPlayerNotice::Pause)
        Pause();
}
