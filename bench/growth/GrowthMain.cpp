// How each cost grows with its work. Every figure is measured in a program of its own, so that its peak memory is its
// own: the job's processor time is what the job reports, its memory what the system saw of the whole program. The
// figures go into a table on standard output and into charts in the given folder.
//
//     growth <folder for the charts>
//     growth job <job> <count> <file>    (one measurement, for the first form)

#include "apps/orvid/bars/PlaylistFiles.h"
#include "apps/orvid/bars/PlaylistService.h"
#include "musicbox/box/SongEntries.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicQueue.h"
#include "support/Comparison.h"
#include "support/Fixtures.h"
#include "support/NullSink.h"
#include "support/Plot.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double CpuSecondsOfCall(const std::function<void()>& job)
{
    const double before = ProcessCpuSeconds();
    job();
    return ProcessCpuSeconds() - before;
}

void Require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// The jobs, each run in a program of its own. Each gives the processor seconds of its work alone.

constexpr QSize kSubtitleFrame(1280, 720);
constexpr int kDrawnFrames = 200;

double LoadSubtitle(int count, const QString& path)
{
    CSimpleTextSubtitle subtitle;
    const double seconds = CpuSecondsOfCall([&] { Require(subtitle.Open(path), "The subtitle did not load"); });
    Require(std::ssize(subtitle.entries) == count, "The subtitle lost entries");
    return seconds;
}

/// Opening, then drawing and blending frames spread evenly over the whole of the subtitle.
double DrawSubtitle(int count, const QString& path)
{
    CCritSec lock;
    CRenderedTextSubtitle subtitle(&lock);
    Require(subtitle.Open(path) && std::ssize(subtitle.entries) == count, "The subtitle did not load");
    const REFERENCE_TIME length = REFERENCE_TIME(subtitle.EntryEndTime(count - 1, 25)) * 10'000;
    CMemSubPicAllocator allocator(kSubtitleFrame);
    CSubPicQueueNoThread queue(allocator);
    Bytes pixels(size_t(kSubtitleFrame.width() * kSubtitleFrame.height() * 4));
    const SubPicBufferDesc frame{kSubtitleFrame.width(), kSubtitleFrame.height(), kSubtitleFrame.width() * 4,
                                 pixels.data()};
    return CpuSecondsOfCall([&] {
        queue.SetSubPicProvider(&subtitle);
        for (int i = 0; i < kDrawnFrames; ++i) {
            const ComPtr<ISubPic> picture = queue.LookupSubPic(length * i / kDrawnFrames);
            if (!picture)
                continue;
            const SubPicBlitRects rects = picture->GetBlitRects(kSubtitleFrame).value();
            picture->AlphaBlt(rects.source, rects.destination, &frame);
        }
    });
}

QStringList SongNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("/music/Artist %1/Song number %2.mp3").arg(i % 97).arg(i));
    return names;
}

/// Appending to the playlist, which writes its file.
double AppendToPlaylist(int count, const QString& path)
{
    PlaylistService service(path, Profile::InKeyStore());
    const double seconds = CpuSecondsOfCall([&] { service.Append(SongNames(count), true); });
    Require(service.GetCount() == count, "The playlist lost items");
    return seconds;
}

/// Reading a playlist file whose items are numbered out of order: the reader sorts them by their numbers.
double LoadPlaylist(int count, const QString& path)
{
    PlaylistService service(path, Profile::InKeyStore());
    const double seconds = CpuSecondsOfCall([&] { service.LoadPlaylist(); });
    Require(service.GetCount() == count, "The playlist lost items");
    return seconds;
}

/// Filling a song list one song at a time, as a favourite list is filled from its file.
double FillSongList(int count, const QString&)
{
    std::vector<SongRecord> songs;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        SongRecord song = MY_MUSIC_ITEM::Make("Song " + number, "Artist " + number, "/music/" + number + ".mp3");
        song->infoHash[0] = uint8_t(i);
        song->infoHash[1] = uint8_t(i >> 8);
        song->infoHash[2] = uint8_t(i >> 16);
        song->sizeAndState = uint32_t(4'000'000 + i);
        songs.push_back(std::move(song));
    }
    CSongEntries entries;
    const double seconds = CpuSecondsOfCall([&] {
        for (SongRecord& song : songs)
            entries.Append(std::move(song));
    });
    Require(entries.Count() == count, "The song list lost songs");
    return seconds;
}

int RunJob(const QString& name, int count, const QString& path)
{
    static const std::map<QString, std::function<double(int, const QString&)>> kJobs = {
        {"subtitle-load", LoadSubtitle}, {"subtitle-draw", DrawSubtitle}, {"playlist-append", AppendToPlaylist},
        {"playlist-load", LoadPlaylist}, {"song-list", FillSongList},
    };
    const auto job = kJobs.find(name);
    Require(job != kJobs.end(), "No such job");
    std::printf("%.6f\n", job->second(count, path));
    return 0;
}

// The measurements, made from the first form.

struct Figure {
    double work = 0;
    double seconds = 0;
    double mebibytes = 0;
};

Figure RunMeasured(double work, const QStringList& command)
{
    const ProcessResult result = RunProcess(command);
    if (result.exitCode != 0)
        throw std::runtime_error((command.join(' ') + " failed: " + result.errors).toStdString());
    return {work, result.output.trimmed().toDouble(), double(result.peakMemoryBytes) / (1 << 20)};
}

Figure Job(const QString& name, int count, const QString& path)
{
    return RunMeasured(count, {"growth", "job", name, QString::number(count), path});
}

/// Overlapping entries, written out of the order of their times: one starts every fifth of a second and each lasts
/// five seconds, so that 25 are on the screen at once.
QString WriteSubtitle(int count)
{
    constexpr int64_t kStride = 7919;
    QString text;
    QTextStream out(&text);
    const auto time = [](int milliseconds) {
        return QString::asprintf("%02d:%02d:%02d,%03d", milliseconds / 3'600'000, milliseconds / 60'000 % 60,
                                 milliseconds / 1000 % 60, milliseconds % 1000);
    };
    for (int i = 0; i < count; ++i) {
        const int start = int(i * kStride % count) * 200;
        out << i + 1 << '\n' << time(start) << " --> " << time(start + 5000) << '\n';
        out << "Line " << i << " of the song,\n<i>and its refrain</i>\n\n";
    }
    out.flush();
    return ScratchFile(QString("entries-%1.srt").arg(count), AsBytes(text.toUtf8()));
}

/// A playlist file of `count` items numbered out of order.
QString WritePlaylist(int count)
{
    constexpr int64_t kStride = 7919;
    QString text = QString(kOrvPlaylistMagic) + "\n";
    QTextStream out(&text);
    const QStringList names = SongNames(count);
    for (int i = 0; i < count; ++i) {
        const int number = int(i * kStride % count) + 1;
        out << number << ",type,0\n" << number << ",filename," << names[i] << '\n';
    }
    out.flush();
    return ScratchFile(QString("list-%1.orvpl").arg(count), AsBytes(text.toUtf8()));
}

/// The splitter reads every packet of a film made of a ten-second piece repeated, and the probe keeps only their
/// count.
Figure Split(int minutes)
{
    const QString piece =
        FfmpegFixture("growth-piece.mkv", "-f lavfi -i testsrc2=s=640x360:r=25:d=10 -f lavfi -i anoisesrc=d=10 "
                                          "-c:v libx264 -preset veryfast -b:v 1M -g 50 -ac 2 -c:a aac");
    const QString film =
        FfmpegFixture(QString("growth-%1min.mkv").arg(minutes),
                      QString("-stream_loop %1 -i %2 -c copy").arg(minutes * 6 - 1).arg(Quoted(piece)));
    const ProcessResult result = RunProcess({"graph-probe", film, "count"});
    Require(result.exitCode == 0, "The film could not be split");
    return {double(minutes), result.cpuSeconds, double(result.peakMemoryBytes) / (1 << 20)};
}

constexpr auto kPlaybackStart = 6s;
constexpr auto kPlayback = 10s;

/// The player shows a clip of this many lines for a while, after it has started.
Figure Play(int lines)
{
    const int width = lines * 16 / 9 / 2 * 2;
    const QString clip = FfmpegFixture(
        QString("growth-%1p.mp4").arg(lines),
        QString("-f lavfi -i testsrc2=s=%1x%2:r=25:d=30 -f lavfi -i sine=f=440:d=30:sample_rate=48000 -ac 2 "
                "-c:v libx264 -pix_fmt yuv420p -c:a aac -b:a 128k")
            .arg(width)
            .arg(lines));
    ChildProcess player({"Melodra", clip});
    std::this_thread::sleep_for(kPlaybackStart);
    const double before = CpuSecondsOf(player.Id());
    std::this_thread::sleep_for(kPlayback);
    const double seconds = CpuSecondsOf(player.Id()) - before;
    player.Signal(SIGKILL);
    return {double(lines), seconds, double(player.Finish().peakMemoryBytes) / (1 << 20)};
}

struct Chart {
    QString file;
    Plot plot;
};

void AddSeries(Chart& chart, const QString& name, const std::vector<Figure>& figures, bool memory)
{
    PlotSeries series{name, {}};
    for (const Figure& figure : figures)
        series.points.push_back({figure.work, memory ? figure.mebibytes : figure.seconds * 1000});
    chart.plot.series.push_back(std::move(series));
}

/// A table row for each figure, with the growth exponent from the figure before.
void PrintRows(const QString& name, const std::vector<Figure>& figures)
{
    for (size_t i = 0; i < figures.size(); ++i) {
        QString exponent;
        if (i > 0) {
            const PlotPoint from{figures[i - 1].work, figures[i - 1].seconds};
            const PlotPoint to{figures[i].work, figures[i].seconds};
            exponent = QString::number(GrowthExponent(from, to), 'f', 2);
        }
        std::printf("| %s | %g | %.1f | %s | %.1f |\n", qPrintable(name), figures[i].work, figures[i].seconds * 1000,
                    qPrintable(exponent), figures[i].mebibytes);
    }
    std::fflush(stdout);
}

std::vector<Figure> Series(const std::vector<int>& counts, const std::function<Figure(int)>& measure)
{
    std::vector<Figure> figures;
    for (const int count : counts)
        figures.push_back(measure(count));
    return figures;
}

std::vector<Chart> MeasureAll()
{
    std::printf("| cost | work | ms | growth exponent | peak MiB |\n|---|---|---|---|---|\n");
    std::vector<Chart> charts;

    const std::vector<int> entries{5'000, 50'000, 500'000};
    std::map<int, QString> subtitles;
    for (const int count : entries)
        subtitles[count] = WriteSubtitle(count);
    const auto load = Series(entries, [&](int n) { return Job("subtitle-load", n, subtitles[n]); });
    const auto draw = Series(entries, [&](int n) { return Job("subtitle-draw", n, subtitles[n]); });
    PrintRows("subtitle loading (SubRip), entries", load);
    PrintRows(QString("subtitle drawing of %1 frames, entries").arg(kDrawnFrames), draw);
    Chart subtitle{"growth-subtitles.png", {"Subtitles: processor time", "entries", "milliseconds", {}}};
    AddSeries(subtitle, "loading", load, false);
    AddSeries(subtitle, QString("drawing %1 frames").arg(kDrawnFrames), draw, false);
    charts.push_back(subtitle);

    const std::vector<int> items{500, 5'000, 50'000};
    const auto append =
        Series(items, [](int n) { return Job("playlist-append", n, ScratchPath(QString("a%1.orvpl").arg(n))); });
    const auto sort = Series(items, [](int n) { return Job("playlist-load", n, WritePlaylist(n)); });
    PrintRows("playlist append, items", append);
    PrintRows("playlist reading and sorting, items", sort);
    Chart playlist{"growth-playlist.png", {"Playlist: processor time", "items", "milliseconds", {}}};
    AddSeries(playlist, "append", append, false);
    AddSeries(playlist, "read and sort", sort, false);
    charts.push_back(playlist);

    const auto songs = Series({100, 1'000, 10'000}, [](int n) { return Job("song-list", n, {}); });
    PrintRows("music box song list, songs", songs);
    Chart songList{"growth-songlist.png", {"Music box song list: processor time", "songs", "milliseconds", {}}};
    AddSeries(songList, "filled one by one", songs, false);
    charts.push_back(songList);

    const auto split = Series({1, 10, 60}, Split);
    PrintRows("splitting Matroska, minutes", split);
    Chart splitTime{"growth-split-time.png", {"Splitting: processor time", "minutes of film", "milliseconds", {}}};
    AddSeries(splitTime, "Matroska, 640 x 360", split, false);
    Chart splitMemory{"growth-split-memory.png", {"Splitting: peak memory", "minutes of film", "MiB", {}}};
    AddSeries(splitMemory, "Matroska, 640 x 360", split, true);
    charts.push_back(splitTime);
    charts.push_back(splitMemory);

    std::vector<Figure> play;
    {
        XServer display;
        SoundServerEnvironment soundEnvironment;
        NullSink sound;
        // Without a session bus, the toolkit's accessibility would wait for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        ChildProcess windowManager({"openbox"});
        play = Series({480, 720, 1080}, Play);
    }
    PrintRows(QString("playback of %1 s, lines").arg(kPlayback.count()), play);
    Chart playTime{"growth-playback-time.png", {"Playback of 10 s: processor time", "lines", "milliseconds", {}}};
    AddSeries(playTime, "H.264 + AAC", play, false);
    Chart playMemory{"growth-playback-memory.png", {"Playback: peak memory", "lines", "MiB", {}}};
    AddSeries(playMemory, "H.264 + AAC", play, true);
    charts.push_back(playTime);
    charts.push_back(playMemory);
    return charts;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    try {
        IsolateProcess();
        if (arguments.size() == 5 && arguments[1] == "job")
            return RunJob(arguments[2], arguments[3].toInt(), arguments[4]);
        if (arguments.size() != 2) {
            std::fprintf(stderr, "growth <folder for the charts>\n");
            return 2;
        }
        const QDir folder(arguments[1]);
        for (const Chart& chart : MeasureAll())
            Require(DrawPlot(chart.plot, folder.filePath(chart.file)), "A chart could not be drawn");
        return 0;
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "%s\n", fault.what());
        return 1;
    }
}
