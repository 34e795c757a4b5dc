#include "e2e/InStep.h"

#include "e2e/WindowPlaces.h"
#include "support/Fixtures.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

/// The middle of the plain lyric line, over the glyphs of its text.
constexpr QRect kLyricArea{328, 552, 64, 16};

/// A beep and its picture are paired only this near.
constexpr double kFarthestPairing = 0.25;
/// A picture turns up where the share of bright pixels rises by this share of the recording's range within this time,
/// which holds more than one of the grabs of a larger area (50 a second) and is short beside a star's swell.
constexpr double kRiseShare = 0.4;
constexpr double kRiseSeconds = 0.03;

bool WindowShown(const QString& title)
{
    return RunProcess({"xdotool", "search", "--onlyvisible", "--name", title}).exitCode == 0;
}

QString LyricClock(double seconds, QChar fraction)
{
    const int hundredths = int(std::lround(seconds * 100));
    return QString("%1:%2%3%4")
        .arg(hundredths / 6000, 2, 10, QChar('0'))
        .arg(hundredths / 100 % 60, 2, 10, QChar('0'))
        .arg(fraction)
        .arg(hundredths % 100, 2, 10, QChar('0'));
}

bool SongsDialogShown()
{
    return RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^Songs$"}).exitCode == 0;
}

} // namespace

void Offsets::Add(const Offsets& other)
{
    ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    missing += other.missing;
    missedAt.insert(missedAt.end(), other.missedAt.begin(), other.missedAt.end());
}

double Offsets::Mean() const
{
    return ms.empty() ? 0 : std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
}

double Offsets::Earliest() const
{
    return ms.empty() ? 0 : *std::ranges::min_element(ms);
}

double Offsets::Latest() const
{
    return ms.empty() ? 0 : *std::ranges::max_element(ms);
}

double Offsets::Worst() const
{
    return std::abs(Earliest()) > std::abs(Latest()) ? Earliest() : Latest();
}

std::string Offsets::Describe() const
{
    std::ostringstream text;
    text << ms.size() << " pictures, " << missing << " missing; mean " << std::lround(Mean()) << " ms, from "
         << std::lround(Earliest()) << " to " << std::lround(Latest()) << " ms:";
    for (const double offset : ms)
        text << ' ' << std::lround(offset);
    if (!missedAt.empty()) {
        text << "; missed at";
        for (const double at : missedAt)
            text << ' ' << at << " s";
    }
    return text.str();
}

QString BeepingSong()
{
    // Each beep has its line: none after the last.
    const QString beeps = QString("0.5*sin(2*PI*1000*t)*lt(mod(t-%1\\,%2)\\,0.3)*gte(t\\,%1)*lt(t\\,%3)")
                              .arg(kFirstSungSecond)
                              .arg(kLineSpacing)
                              .arg(kSongLength - 1);
    const QString song = FfmpegFixture("beeping song.wav", QString("-f lavfi -i \"aevalsrc=%1|%1:s=44100:d=%2\" "
                                                                   "-c:a pcm_s16le")
                                                               .arg(beeps)
                                                               .arg(kSongLength));
    QString lyrics = "[ti:Beeps]\n[ar:Testers]\n";
    for (double start = kFirstSungSecond; start < kSongLength - 1; start += kLineSpacing) {
        lyrics += "[" + LyricClock(start, '.') + "]Sing along now\n[" + LyricClock(start + 0.5, '.') + "]\n";
    }
    QFile file(song.chopped(4) + ".lrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(lyrics.toUtf8()) != lyrics.toUtf8().size())
        throw std::runtime_error("Cannot write the lyrics");
    return song;
}

Offsets PictureOffsets(const PlayerProcess::PictureAndSound& recorded)
{
    // The share of bright pixels in each frame. A line or a flash turns up from one frame to the next, where the
    // stage's stars and lights behind a line swell and fade over many: a picture starts where the share rises by a good
    // part of the recording's range within a few frames, so that a star that swells over the lyrics counts for nothing.
    const auto brightShare = [](QByteArrayView frame) {
        const auto bright = std::count_if(frame.begin(), frame.end(), [](char value) { return uint8_t(value) > 110; });
        return double(bright) / double(frame.size());
    };
    std::vector<double> shares;
    recorded.LitStarts([&](QByteArrayView frame) {
        shares.push_back(brightShare(frame));
        return false;
    });
    const double step = shares.empty() ? 0 : (std::ranges::max(shares) - std::ranges::min(shares)) * kRiseShare;
    std::vector<double> pictures;
    bool rising = false;
    size_t before = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        const double at = recorded.frameTimes[i];
        while (before + 1 < i && recorded.frameTimes[before + 1] <= at - kRiseSeconds)
            ++before;
        const bool rises = recorded.frameTimes[before] <= at - kRiseSeconds && shares[i] - shares[before] > step;
        if (rises && !rising)
            pictures.push_back(at);
        rising = rises;
    }

    Offsets offsets;
    if (recorded.frameTimes.empty())
        return offsets;
    // A beep is judged only where the grabs cover all the time in which its picture may come: the recording's start
    // may cut a picture that comes before its beep, and when the recorder is stopped on a busy machine, the sound it
    // has already taken in can reach past the last picture that it wrote.
    const double first = recorded.frameTimes.front() + kFarthestPairing;
    const double last = recorded.frameTimes.back() - kFarthestPairing;
    for (const double beep : recorded.LoudStarts(0.5)) {
        if (beep < first || beep > last)
            continue;
        const auto nearest = std::ranges::min_element(
            pictures, [beep](double a, double b) { return std::abs(a - beep) < std::abs(b - beep); });
        if (nearest == pictures.end() || std::abs(*nearest - beep) > kFarthestPairing) {
            ++offsets.missing;
            offsets.missedAt.push_back(beep - recorded.frameTimes.front());
        } else {
            offsets.ms.push_back((*nearest - beep) * 1000);
        }
    }
    return offsets;
}

void MusicBoxUser::OpenMusicBox() const
{
    m_player.Click(kMusicBoxTab);
    std::this_thread::sleep_for(1s);
}

bool MusicBoxUser::AddFile(const QString& path) const
{
    m_player.Click(kAddFile);
    if (!WaitUntil(SongsDialogShown))
        return false;
    std::this_thread::sleep_for(300ms);
    OutputOf({"xdotool", "type", "--delay", "10", path});
    OutputOf({"xdotool", "key", "Return"});
    if (!WaitUntil([] { return !SongsDialogShown(); }))
        return false;
    std::this_thread::sleep_for(500ms);
    return true;
}

void MusicBoxUser::PlayRow(int row) const
{
    const QPoint at = m_player.WindowRect().topLeft() + kFirstRow + QPoint(0, row * kRowHeight);
    ClickOnScreen(at, 2);
}

void MusicBoxUser::SeekTo(double seconds, double length) const
{
    m_player.Click({kSeekBarLeft + int(kSeekBarWidth * seconds / length), kSeekBarY});
}

void MusicBoxUser::PlayPause() const
{
    m_player.Click(kPlayPause);
}

QRect MusicBoxUser::LyricArea() const
{
    return kLyricArea.translated(m_player.WindowRect().topLeft());
}

bool OpenInKaraokePane(const PlayerProcess& player, const QString& song)
{
    player.Click(kKtvGroup);
    std::this_thread::sleep_for(1s);
    player.Click(kKtvItem);
    std::this_thread::sleep_for(1s);
    // A busy machine can show the pane after the click on its button, which is then lost: it is clicked again.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        player.Click(kOpenSong);
        shown = WaitUntil([] { return WindowShown("^Open Song"); }, 10s);
    }
    if (!shown)
        return false;
    std::this_thread::sleep_for(300ms);
    OutputOf({"xdotool", "type", "--delay", "10", song});
    OutputOf({"xdotool", "key", "Return"});
    return WaitUntil([] { return !WindowShown("^Open Song"); });
}

QString BeepingSongFilm()
{
    QString subtitles;
    int number = 1;
    for (double start = kFirstSungSecond; start < kSongLength - 1; start += kLineSpacing) {
        subtitles += QString("%1\n00:%2 --> 00:%3\nSing along now\n\n")
                         .arg(number++)
                         .arg(LyricClock(start, ',') + "0")
                         .arg(LyricClock(start + 0.5, ',') + "0");
    }
    const QString srt = ScratchPath("beeping song.srt");
    QFile file(srt);
    if (!file.open(QIODevice::WriteOnly) || file.write(subtitles.toUtf8()) != subtitles.toUtf8().size())
        throw std::runtime_error("Cannot write the subtitles");
    file.close();
    return FfmpegFixture("beeping song film.mkv",
                         QString("-f lavfi -i color=black:s=704x576:r=25:d=%1 -i \"%2\" -i \"%3\" -map 0 -map 1 "
                                 "-map 2 -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -c:s srt")
                             .arg(kSongLength)
                             .arg(BeepingSong(), srt));
}

Offsets LyricOffsets(const PlayerProcess& player, QRect area, std::chrono::seconds length)
{
    return PictureOffsets(player.RecordPictureAndSound(area, length));
}

QString FlashingFilm()
{
    // By frame numbers and with a margin for the sound, since 1.04 has no exact binary value and a flash would
    // otherwise start a frame late now and then.
    const QString flash = "lt(mod(n-50,26),5)*gte(n,50)";
    const QString beep = "lt(mod(t-2+0.00001,1.04),0.2)*gte(t,1.99999)";
    return FfmpegFixture("flashing film.mkv",
                         QString("-f lavfi -i \"color=black:s=320x240:r=25:d=%3,drawbox=c=white:t=fill:enable='%1'\" "
                                 "-f lavfi -i \"aevalsrc='0.5*sin(2*PI*1000*t)*%2':s=48000:d=%3\" "
                                 "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a pcm_s16le")
                             .arg(flash, beep)
                             .arg(kFlashingFilmLength));
}

QPoint MainSeekBarAt(const PlayerProcess& player, double fraction)
{
    // The strip under the picture, 708 pixels wide in the default skin; its seek bar is its first row.
    constexpr int kEdge = 3;
    constexpr int kStripWidth = 708;
    constexpr int kStripHeight = 64;
    constexpr int kThumb = 14;
    const int top = player.WindowRect().height() - kEdge - kStripHeight;
    return {kEdge + 8 + kThumb / 2 + int((kStripWidth - 16 - kThumb) * fraction), top + 13};
}

QRect FilmArea(const PlayerProcess& player)
{
    const QRect window = player.WindowRect();
    constexpr int kSide = 16;
    return {window.topLeft() + QPoint(window.width() / 3, window.height() / 3), QSize(kSide, kSide)};
}
