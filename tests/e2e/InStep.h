#pragma once

// How well pictures keep step with their sound, as a viewer sees and hears them: the screen and the sink recorded
// together, each flash or lyric line timed against the beep that it goes with.

#include "e2e/Player.h"

#include <QRect>
#include <QString>

#include <functional>
#include <string>
#include <vector>

/// A picture is dated to within this when the grab before the one that first showed it came this soon before.
constexpr double kDatedWithinMs = 5;

/// Picture minus sound, in milliseconds: positive when the picture comes late.
struct Offsets {
    std::vector<double> ms;
    /// For each picture, how much earlier it may have come: the time since the grab before the one that first showed
    /// it. A busy machine leaves the recorder gaps of tens of milliseconds between its grabs.
    std::vector<double> leewayMs;
    /// Beeps that had no picture near them.
    int missing = 0;
    /// Where those beeps were, in seconds from the recording's first picture.
    std::vector<double> missedAt;

    /// Adds the pictures of another recording.
    void Add(const Offsets& other);
    double Mean() const;
    double Earliest() const;
    double Latest() const;
    /// The farthest from 0, either way.
    double Worst() const;
    /// The latest that a picture surely came: its offset less its leeway.
    double SurelyLatest() const;
    /// The pictures dated to within a few milliseconds.
    Offsets Dated() const;
    std::string Describe() const;
};

/// A WAV song, silent but for a beep of 0.3 s every `kLineSpacing` from 11 s on, in both channels; beside it its
/// lyrics, a line at each beep, shown for half a second. The spacing is no whole number of frames at any usual rate,
/// so that the lines fall at every point of the frames that show them.
QString BeepingSong();
constexpr double kFirstSungSecond = 11;
constexpr double kLineSpacing = 1.01;
constexpr double kSongLength = 40;

/// The song of `BeepingSong` with other lyrics: each line shows 0.4 s before its beep and fills its first word until
/// the beep, then its middle, " along ", in 10 ms, over the middle of the line.
QString FillingSong();
constexpr double kFillLead = 0.4;

/// Each beep against the first frame after it in which the area turned bright, nearer than 250 ms; `recorded` holds
/// a dark stage with a bright line or flash over it.
Offsets PictureOffsets(const PlayerProcess::PictureAndSound& recorded);
/// The same for the fill of white text in the sung colour.
Offsets FillOffsets(const PlayerProcess::PictureAndSound& recorded);
/// The same for the pixels whose grey is `lit`.
Offsets PictureOffsets(const PlayerProcess::PictureAndSound& recorded, const std::function<bool(uint8_t grey)>& lit);

/// Where the music box's controls are at the window's default size, and how a user works them.
class MusicBoxUser {
public:
    explicit MusicBoxUser(PlayerProcess& player) : m_player(player) {}

    void OpenMusicBox() const;
    /// Adds a file to the song list through "Add File"; false when the dialog did not come or go.
    bool AddFile(const QString& path) const;
    void PlayRow(int row) const;
    void SeekTo(double seconds, double length) const;
    void PlayPause() const;
    /// Over the plain lyric line, at its middle: small enough to be grabbed every millisecond. In screen co-ordinates.
    QRect LyricArea() const;

private:
    PlayerProcess& m_player;
};

/// Opens the song through the karaoke pane's "Open Song...", which plays it; false when its dialog did not come or go.
bool OpenInKaraokePane(const PlayerProcess& player, const QString& song);

/// The song's sound beside a picture of 704 x 576, black at 25 frames a second, with its lyrics as subtitles: how a
/// player of films shows what the music box sings.
QString BeepingSongFilm();

/// Records the lyric area for `length` and times the lines against their beeps.
Offsets LyricOffsets(const PlayerProcess& player, QRect area, std::chrono::seconds length);

/// Where the upper of the title mode's two rows shows the middle of its line, in screen co-ordinates, small enough to
/// be grabbed every millisecond; empty when no row of text shows.
QRect UpperTitleRowArea(PlayerProcess& player);

/// Eighteen seconds of black with a white flash of 200 ms and a beep together at 2 s and then every 1.04 s: every
/// 26th frame of 25. Its sound is PCM, which no decoder delays.
QString FlashingFilm();
constexpr double kFlashingFilmLength = 18;

/// The main seek bar of the window at its default size, at a fraction of the media; in window co-ordinates.
QPoint MainSeekBarAt(const PlayerProcess& player, double fraction);
/// Over the middle of the picture's upper half, in screen co-ordinates; small enough to be grabbed every millisecond.
QRect FilmArea(const PlayerProcess& player);
