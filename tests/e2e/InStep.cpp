#include "e2e/InStep.h"
#include "support/XServer.h"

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
    return SearchWindows({"--onlyvisible", "--name", title}).exitCode == 0;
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
    return SearchWindows({"--onlyvisible", "--name", "^Songs$"}).exitCode == 0;
}

} // namespace

void Offsets::Add(const Offsets& other)
{
    ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    leewayMs.insert(leewayMs.end(), other.leewayMs.begin(), other.leewayMs.end());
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

double Offsets::SurelyLatest() const
{
    double latest = 0;
    for (size_t i = 0; i < ms.size(); ++i)
        latest = i == 0 ? ms[i] - leewayMs[i] : std::max(latest, ms[i] - leewayMs[i]);
    return latest;
}

Offsets Offsets::Dated() const
{
    Offsets dated;
    for (size_t i = 0; i < ms.size(); ++i)
        if (leewayMs[i] <= kDatedWithinMs) {
            dated.ms.push_back(ms[i]);
            dated.leewayMs.push_back(leewayMs[i]);
        }
    dated.missing = missing;
    dated.missedAt = missedAt;
    return dated;
}

std::string Offsets::Describe() const
{
    std::ostringstream text;
    text << ms.size() << " pictures (" << Dated().ms.size() << " dated within " << kDatedWithinMs << " ms), " << missing
         << " missing; mean " << std::lround(Mean()) << " ms, from " << std::lround(Earliest()) << " to "
         << std::lround(Latest()) << " ms:";
    // A picture that the recorder may have seen late shows how much earlier it may have come.
    for (size_t i = 0; i < ms.size(); ++i) {
        text << ' ' << std::lround(ms[i]);
        if (leewayMs[i] > kDatedWithinMs)
            text << "(-" << std::lround(leewayMs[i]) << ')';
    }
    if (!missedAt.empty()) {
        text << "; missed at";
        for (const double at : missedAt)
            text << ' ' << at << " s";
    }
    return text.str();
}

namespace {

/// The beeps of `BeepingSong` in a WAV file of that name, beside the lyrics given.
QString BeepingWav(const QString& name, const QString& lyrics)
{
    // Each beep has its line: none after the last.
    const QString beeps = QString("0.5*sin(2*PI*1000*t)*lt(mod(t-%1\\,%2)\\,0.3)*gte(t\\,%1)*lt(t\\,%3)")
                              .arg(kFirstSungSecond)
                              .arg(kLineSpacing)
                              .arg(kSongLength - 1);
    const QString song = FfmpegFixture(name + ".wav", QString("-f lavfi -i \"aevalsrc=%1|%1:s=44100:d=%2\" "
                                                              "-c:a pcm_s16le")
                                                          .arg(beeps)
                                                          .arg(kSongLength));
    QFile file(song.chopped(4) + ".lrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(lyrics.toUtf8()) != lyrics.toUtf8().size())
        throw std::runtime_error("Cannot write the lyrics");
    return song;
}

} // namespace

QString BeepingSong()
{
    QString lyrics = "[ti:Beeps]\n[ar:Testers]\n";
    for (double start = kFirstSungSecond; start < kSongLength - 1; start += kLineSpacing) {
        lyrics += "[" + LyricClock(start, '.') + "]Sing along now\n[" + LyricClock(start + 0.5, '.') + "]\n";
    }
    return BeepingWav("beeping song", lyrics);
}

QString FillingSong()
{
    QString lyrics = "[ti:Fills]\n[ar:Testers]\n";
    for (double beep = kFirstSungSecond; beep < kSongLength - 1; beep += kLineSpacing) {
        const QString start = LyricClock(beep - kFillLead, '.');
        lyrics += QString("[%1]<%1>Sing<%2> along <%3>now\n[%4]\n")
                      .arg(start, LyricClock(beep, '.'), LyricClock(beep + 0.01, '.'), LyricClock(beep + 0.5, '.'));
    }
    return BeepingWav("filling song", lyrics);
}

Offsets PictureOffsets(const PlayerProcess::PictureAndSound& recorded)
{
    return PictureOffsets(recorded, [](uint8_t grey) { return grey > 110; });
}

Offsets FillOffsets(const PlayerProcess::PictureAndSound& recorded)
{
    // The white of the unsung text turns into the darker sung colour, where a line that turns up or goes takes no
    // white away.
    return PictureOffsets(recorded, [](uint8_t grey) { return grey < 200; });
}

Offsets PictureOffsets(const PlayerProcess::PictureAndSound& recorded, const std::function<bool(uint8_t grey)>& lit)
{
    // The share of lit pixels in each frame. A line or a flash turns up from one frame to the next, where the
    // stage's stars and lights behind a line swell and fade over many: a picture starts where the share rises by a good
    // part of the recording's range within a few frames, so that a star that swells over the lyrics counts for nothing.
    const auto brightShare = [&](QByteArrayView frame) {
        const auto bright = std::count_if(frame.begin(), frame.end(), [&](char value) { return lit(uint8_t(value)); });
        return double(bright) / double(frame.size());
    };
    std::vector<double> shares;
    recorded.LitStarts([&](QByteArrayView frame) {
        shares.push_back(brightShare(frame));
        return false;
    });
    const double step = shares.empty() ? 0 : (std::ranges::max(shares) - std::ranges::min(shares)) * kRiseShare;
    std::vector<double> pictures;
    std::vector<double> leeways;
    bool rising = false;
    size_t before = 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        const double at = recorded.frameTimes[i];
        while (before + 1 < i && recorded.frameTimes[before + 1] <= at - kRiseSeconds)
            ++before;
        const bool rises = recorded.frameTimes[before] <= at - kRiseSeconds && shares[i] - shares[before] > step;
        if (rises && !rising) {
            pictures.push_back(at);
            leeways.push_back(i > 0 ? (at - recorded.frameTimes[i - 1]) * 1000 : 0);
        }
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
            offsets.leewayMs.push_back(leeways[size_t(nearest - pictures.begin())]);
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

QRect UpperTitleRowArea(PlayerProcess& player)
{
    // The runs of rows that hold the lyrics' white or sung pixels, in the lower part of the picture: the upper row is
    // the one with the most of them, where stars and the intro card's name have few. The area lies over the middle of
    // the row's text, from its first glyph to its last, as the plain line's does: there the fill passes a few
    // milliseconds after the beep. A mean of the text's columns lay right of it, over the start of the last word,
    // which fills slowly after the beep, so that the fill was found up to 46 ms late there or not at all.
    constexpr int kAbove = 100;
    constexpr int kBelow = 40;
    constexpr int kFewestInRow = 30;
    /// Wider than the space between two words, narrower than that between the text and a star beside it.
    constexpr int kWidestGap = 24;
    const QImage screen = player.Screenshot();
    const QRect window = player.WindowRect();
    const QRect plain = MusicBoxUser(player).LyricArea();
    const auto text = [](QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) > 120; };
    struct Run {
        int top = 0;
        int bottom = 0;
        int count = 0;
    };
    Run best;
    Run run;
    for (int y = plain.top() - kAbove; y < plain.bottom() + kBelow && y < screen.height(); ++y) {
        int count = 0;
        for (int x = window.left(); x <= window.right() && x < screen.width(); ++x)
            count += text(screen.pixel(x, y)) ? 1 : 0;
        if (count < kFewestInRow) {
            run = {};
            continue;
        }
        if (run.count == 0)
            run.top = y;
        run.bottom = y;
        run.count += count;
        if (run.count > best.count)
            best = run;
    }
    if (best.count == 0)
        return {};
    // The columns with text in the row, and of their groups the widest: the line, without the stars beside it.
    std::vector<int> columns;
    for (int x = window.left(); x <= window.right() && x < screen.width(); ++x)
        for (int y = best.top; y <= best.bottom; ++y)
            if (text(screen.pixel(x, y))) {
                columns.push_back(x);
                break;
            }
    int first = columns.front();
    int widestFirst = first;
    int widestLast = first;
    for (size_t i = 1; i <= columns.size(); ++i) {
        if (i < columns.size() && columns[i] - columns[i - 1] <= kWidestGap)
            continue;
        if (columns[i - 1] - first > widestLast - widestFirst) {
            widestFirst = first;
            widestLast = columns[i - 1];
        }
        if (i < columns.size())
            first = columns[i];
    }
    const QPoint centre((widestFirst + widestLast) / 2, (best.top + best.bottom) / 2);
    return {centre - QPoint(kLyricArea.width() / 2, kLyricArea.height() / 2), kLyricArea.size()};
}
