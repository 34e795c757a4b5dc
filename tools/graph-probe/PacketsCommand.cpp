/*
 * Two ways of listing what the splitter delivers before any decoder. Both open the file with its
 * streams undecoded, put one sink on each splitter output and play; the sinks' callbacks gather
 * into one entry for each pin, and printing waits until playback has ended. `ListPackets` keeps a
 * line for each packet and can dump its bytes, while `CountPackets` only adds up.
 */
#include "Commands.h"
#include "Probe.h"

#include <QDir>

#include <list>

namespace {

/// The packets of one pin. Pins deliver side by side, so their lines are gathered and printed pin by pin.
struct PacketLog {
    QString kind;
    int number = 0; ///< Among the pins of its kind.
    // Constructing an `OutputFile` opens it, so this stays empty unless a dump folder was asked
    // for.
    std::optional<OutputFile> dump;
    std::string lines;
    std::string prefix; ///< What each of its lines begins with, made once: a film has tens of thousands.

    // Appends kind, number, start, size and sync flag: "video 0 400000 1250 1". A packet without a
    // start time has "-" there.
    HRESULT Add(IMediaSample& sample)
    {
        if (prefix.empty())
            prefix = kind.toStdString() + ' ' + std::to_string(number) + ' ';
        const SampleProperties& properties = sample.Properties();
        lines += prefix;
        lines += properties.start ? std::to_string(*properties.start) : "-";
        lines += ' ';
        lines += std::to_string(sample.Data().size());
        lines += properties.syncPoint ? " 1\n" : " 0\n";
        return dump ? dump->Write(sample.Data()) : S_OK;
    }
};

QString KindOf(const CMediaType& type)
{
    const GUID pictureSubtitles[] = {MEDIASUBTYPE_DVD_SUBPICTURE, MEDIASUBTYPE_CVD_SUBPICTURE,
                                     MEDIASUBTYPE_SVCD_SUBPICTURE};
    // The subpicture formats are tested by subtype, so they count as subtitles even under the
    // video major type. Whatever is neither video nor audio is called a subtitle too.
    if (type.majortype == MEDIATYPE_Video && std::ranges::count(pictureSubtitles, type.subtype) == 0)
        return "video";
    return type.majortype == MEDIATYPE_Audio ? "audio" : "subtitle";
}

} // namespace

void ListPackets(const Request& request)
{
    // A list, because each callback holds a reference to its entry, and a vector would move the
    // entries as it grows. Declared before the probe, so the graph is gone before the logs are.
    std::list<PacketLog> logs;
    Probe probe(request.file, Probe::Streams::Undecoded);
    for (IPin* output : probe.SplitterOutputs()) {
        const QString kind = KindOf(output->EnumMediaTypes().front());
        // Counted before the new entry is added, so the first pin of a kind gets 0 and the second
        // 1.
        const auto number = int(std::ranges::count(logs, kind, &PacketLog::kind));
        PacketLog& log = logs.emplace_back();
        log.kind = kind;
        log.number = number;
        if (!request.dumpFolder.isEmpty()) {
            QDir().mkpath(request.dumpFolder);
            // The file is named by kind and number, such as "audio1".
            log.dump.emplace(QDir(request.dumpFolder).filePath(kind + QString::number(number)));
        }
        const auto add = [&log](IMediaSample& sample, const CMediaType&) { return log.Add(sample); };
        probe.Attach(*output, MakeCom<CProbeSink>(nullptr, CProbeSink::Samples::WithPreroll, add));
    }
    probe.Play(request.seek, request.duration);
    for (const PacketLog& log : logs)
        std::fputs(log.lines.c_str(), stdout);
}

void CountPackets(const Request& request)
{
    struct Count {
        QString kind;
        int64_t packets = 0;
        int64_t bytes = 0;
    };
    // A list for the same reason as in `ListPackets`: the callbacks keep references to its
    // entries.
    std::list<Count> counts;
    Probe probe(request.file, Probe::Streams::Undecoded);
    for (IPin* output : probe.SplitterOutputs()) {
        Count& count = counts.emplace_back();
        count.kind = KindOf(output->EnumMediaTypes().front());
        // Needs no lock, as each pin has a count of its own; the totals are read after `Play`
        // returns.
        const auto add = [&count](IMediaSample& sample, const CMediaType&) {
            ++count.packets;
            count.bytes += std::ssize(sample.Data());
            return S_OK;
        };
        probe.Attach(*output, MakeCom<CProbeSink>(nullptr, CProbeSink::Samples::WithPreroll, add));
    }
    probe.Play(request.seek, request.duration);
    for (const Count& count : counts)
        std::printf("%s %lld %lld\n", qPrintable(count.kind), (long long)count.packets, (long long)count.bytes);
}
