#pragma once

// The song that the karaoke pane plays: one music player engine at a time, whose lyrics and intro card go on the
// preview while it plays.

#include "musicbox/MusicPlayerEngine.h"

#include <QObject>

class CKaraokeSongPlayer : public QObject {
    Q_OBJECT

public:
    explicit CKaraokeSongPlayer(QObject* parent = nullptr);
    ~CKaraokeSongPlayer() override;

    /// Plays the song from its start, with the lyrics found beside it or in the lyric folder. False when it cannot be
    /// played; the previous song has stopped then all the same.
    bool Open(const QString& path);
    void Close();

    bool IsOpen() const { return m_engine != nullptr; }
    QString Path() const { return m_engine ? m_engine->Path() : QString(); }
    void Play();
    void Pause();
    void TogglePause();
    /// In seconds.
    void Seek(double seconds);
    double Position() const;
    double Duration() const;

Q_SIGNALS:
    void SongOpened(const QString& path, bool hasLyrics);
    void StateChanged();

private:
    void OnNotice(MusicPlayerNotice notice);

    /// A song of the pane plays once and ends paused at its start.
    static constexpr MusicRepeatMode kRepeat = MusicRepeatMode::Once;

    std::unique_ptr<CMusicPlayerEngine> m_engine;
};
