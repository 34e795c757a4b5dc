// Shows what the player's graph makes of a file, for tests and benchmarks.

#include "Commands.h"
#include "Probe.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

namespace {

struct Command {
    QStringView name;
    bool writesFile;
    QStringList options;
    void (*run)(const Request&);
};

const Command kCommands[] = {
    {u"filters", false, {}, ListFilters},
    {u"packets", false, {"seek", "dump"}, ListPackets},
    {u"video", true, {"seek"}, WriteVideo},
    {u"audio", true, {"seek"}, WriteAudio},
};

constexpr char kUsage[] = "usage: graph-probe FILE filters\n"
                          "       graph-probe FILE packets [--seek SECONDS] [--dump DIR]\n"
                          "       graph-probe FILE video OUT [--seek SECONDS]\n"
                          "       graph-probe FILE audio OUT [--seek SECONDS]";

REFERENCE_TIME ParseSeconds(const QString& text)
{
    bool valid = false;
    const double seconds = text.toDouble(&valid);
    if (!valid || !(seconds >= 0))
        throw ProbeError("not a time in seconds: " + text);
    return std::llround(seconds * kUnitsPerSecond);
}

void Run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({{"seek", {}, "SECONDS", "0"}, {"dump", {}, "DIR"}});
    if (!parser.parse(arguments))
        throw ProbeError(parser.errorText() + u'\n' + kUsage);

    const QStringList words = parser.positionalArguments();
    const Command* command = std::ranges::find(kCommands, words.value(1), &Command::name);
    if (command == std::end(kCommands) || words.size() != (command->writesFile ? 3 : 2))
        throw ProbeError(kUsage);
    for (const QString& option : parser.optionNames()) {
        if (!command->options.contains(option))
            throw ProbeError(kUsage);
    }
    command->run({words[0], words.value(2), parser.value("dump"), ParseSeconds(parser.value("seek"))});
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    try {
        Run(QCoreApplication::arguments());
        return 0;
    } catch (const ProbeError& error) {
        std::fprintf(stderr, "graph-probe: %s\n", error.what());
        return 1;
    }
}
