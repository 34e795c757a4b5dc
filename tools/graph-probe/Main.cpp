// Shows what the player's graph makes of a file, for tests and benchmarks.

#include "Commands.h"
#include "Probe.h"

#include <QCommandLineParser>
#include <QGuiApplication>

#include <cmath>
#include <cstdlib>

/// The pure entries of the interfaces' method tables, over ten thousand of them, bind inside this program. Each would
/// otherwise be looked up through the libraries when the program loads, which took a good part of its start-up.
extern "C" [[noreturn]] void __cxa_pure_virtual()
{
    // Reached when a pure virtual method is really called, as can happen while an object is being
    // constructed or destroyed.
    std::abort();
}

namespace {

// One row of the command table: `Run` checks the words and options against it before it calls
// `run`.
struct Command {
    QStringView name;
    int operands; ///< The words after its name, of which the last is the file that it writes.
    QStringList options;
    void (*run)(const Request&);
};

// `resync` has no row because it takes any number of edits, while a row fixes the count of
// operands; `Run` handles it before the lookup. An option that a row does not name is refused for
// that command, even though the parser knows it.
const Command kCommands[] = {
    {u"filters", 0, {}, ListFilters},
    {u"packets", 0, {"seek", "dump", "for"}, ListPackets},
    {u"count", 0, {"seek", "for"}, CountPackets},
    {u"video", 1, {"seek", "for"}, WriteVideo},
    {u"audio", 1, {"seek", "channel-mode", "for"}, WriteAudio},
    {u"subtitle", 3, {}, WriteSubtitle},
    {u"tags", 0, {"for"}, ListTags},
    {u"copy", 1, {}, CopyFile},
    {u"remux", 1, {"add", "drop"}, Remux},
    {u"save", 1, {"kind"}, SaveVobSub},
    {u"extract", 1, {}, ExtractStreams},
    {u"grab", 1, {"frames"}, GrabScreen},
    {u"pip", 1, {"mask", "remove-background", "frames"}, WritePip},
    {u"overlay", 1, {}, WriteOverlay},
    {u"mix", 1, {"effect", "scene", "tint", "frames", "seek"}, WriteMix},
    {u"slide", 1, {"from", "transition", "frames"}, WriteSlideTransition},
};

constexpr char kUsage[] = "usage: graph-probe FILE filters\n"
                          "       graph-probe FILE packets [--seek SECONDS] [--for SECONDS] [--dump DIR]\n"
                          "       graph-probe FILE count [--seek SECONDS] [--for SECONDS]\n"
                          "       graph-probe FILE video OUT [--seek SECONDS] [--for SECONDS]\n"
                          "       graph-probe FILE audio OUT [--seek SECONDS] [--for SECONDS] [--channel-mode N]\n"
                          "       graph-probe FILE tags [--for SECONDS]\n"
                          "       graph-probe FILE copy OUT\n"
                          "       graph-probe FILE subtitle SECONDS WIDTHxHEIGHT OUT.png\n"
                          "       graph-probe FILE.idx save OUT [--kind N]\n"
                          "       graph-probe FILE resync OUT ROW=hh:mm:ss.mmm...\n"
                          "       graph-probe FILE remux OUT [--add FILE]... [--drop N]...\n"
                          "       graph-probe FILE extract DIR\n"
                          "       graph-probe screen://X,Y,W,H grab OUT [--frames N]\n"
                          "       graph-probe FILE pip OUT [--mask FILE] [--remove-background] [--frames N]\n"
                          "       graph-probe FILE overlay OUT\n"
                          "       graph-probe FILE mix OUT [--effect N] [--scene N] [--tint R,G,B] [--frames K] "
                          "[--seek S]\n"
                          "       graph-probe NEW slide OUT --from OLD --transition ID [--frames K]";

// Turns seconds into stream units of 100 ns, rounded to the nearest: "1.5" gives 15000000.
REFERENCE_TIME ParseSeconds(const QString& text)
{
    bool valid = false;
    const double seconds = text.toDouble(&valid);
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with negative times.
    if (!valid || !(seconds >= 0))
        throw ProbeError("not a time in seconds: " + text);
    return std::llround(seconds * kUnitsPerSecond);
}

uint32_t ParseChannelMode(const QString& text)
{
    bool valid = false;
    const uint32_t mode = text.toUInt(&valid);
    if (!valid)
        throw ProbeError("not a channel mode: " + text);
    return mode;
}

QSize ParseSize(const QString& text)
{
    // "640x480" splits at the first x into 640 and 480. A part that is no number reads as 0, and a
    // size with a side of 0 or less counts as empty, so "640", "640x" and "640x480x2" all fail
    // below.
    const QSize size(text.section(u'x', 0, 0).toInt(), text.section(u'x', 1).toInt());
    if (size.isEmpty())
        throw ProbeError("not a size: " + text);
    return size;
}

/// Only subtitles need fonts, and no command needs a display.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv)
{
    // Looks at the raw arguments because the application object must exist before Qt can hand out
    // its own list. The command is the second word after the program's name, behind the file.
    if (argc < 3 || std::string_view(argv[2]) != "subtitle")
        return std::make_unique<QCoreApplication>(argc, argv);
    // Must be set before the constructor below, which chooses the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Parses the words and options, finds the command's row, fills one `Request` and calls the
// command. All values are checked or converted before the command starts, and a bad command line
// throws `ProbeError` with the usage text.
void Run(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions(
        {{"seek", {}, "SECONDS", "0"}, {"dump", {}, "DIR"}, {"channel-mode", {}, "N", "0"}, {"for", {}, "SECONDS"}});
    parser.addOptions({{"add", {}, "FILE"}, {"drop", {}, "N"}, {"kind", {}, "N", "1"}, {"frames", {}, "N", "1"}});
    parser.addOptions({{"mask", {}, "FILE"}, {"remove-background", {}}});
    parser.addOptions({{"effect", {}, "N", "0"}, {"scene", {}, "N", "0"}, {"tint", {}, "R,G,B"}});
    parser.addOptions({{"from", {}, "FILE"}, {"transition", {}, "ID", "0"}});
    if (!parser.parse(arguments))
        throw ProbeError(parser.errorText() + u'\n' + kUsage);

    const QStringList words = parser.positionalArguments();
    // A missing word reads as an empty string, so short command lines pass this test unharmed.
    // With an option present, `resync` falls through to the lookup, is not found there and ends in
    // the usage text.
    if (words.value(1) == u"resync" && words.size() >= 3 && parser.optionNames().isEmpty())
        return ResyncSubtitle(words[0], words[2], words.mid(3));
    const Command* command = std::ranges::find(kCommands, words.value(1), &Command::name);
    // The 2 stands for the file and the command's name. `subtitle` with its 3 operands therefore
    // needs exactly 5 words.
    if (command == std::end(kCommands) || words.size() != 2 + command->operands)
        throw ProbeError(kUsage);
    // Lists the options that were really given, so the defaults set above do not make a command
    // fail.
    for (const QString& option : parser.optionNames()) {
        if (!command->options.contains(option))
            throw ProbeError(kUsage);
    }
    // Takes the last operand as the output. With no operands the index is -1, for which `value`
    // gives an empty string. The initialisers follow the order of the fields in `Request`: file,
    // output, dump folder, seek.
    Request request{words[0], words.mid(2).value(command->operands - 1), parser.value("dump"),
                    ParseSeconds(parser.value("seek"))};
    request.channelMode = ParseChannelMode(parser.value("channel-mode"));
    request.added = parser.values("add");
    for (const QString& drop : parser.values("drop")) {
        bool valid = false;
        // The number is stored before `valid` is looked at; the throw below discards the whole
        // request.
        request.dropped.push_back(drop.toInt(&valid));
        if (!valid)
            throw ProbeError("not a stream number: " + drop);
    }
    request.kind = parser.value("kind").toInt();
    request.frames = parser.value("frames").toInt();
    request.maskFile = parser.value("mask");
    request.removeBackground = parser.isSet("remove-background");
    request.effect = parser.value("effect").toInt();
    request.scene = parser.value("scene").toInt();
    request.tint = parser.value("tint");
    // Text that is no number was read as 0, so this refuses it as well.
    if (request.frames < 1)
        throw ProbeError("not a frame count: " + parser.value("frames"));
    request.from = parser.value("from");
    request.transition = parser.value("transition").toInt();
    // `for` has no default, which keeps "not given" (play to the end) apart from a given 0.
    if (parser.isSet("for"))
        request.duration = ParseSeconds(parser.value("for"));
    // `subtitle` takes its time and size as operands, not options. The count of words was checked
    // above, so both indexes exist.
    if (command->run == WriteSubtitle) {
        request.seek = ParseSeconds(words[2]);
        request.size = ParseSize(words[3]);
    }
    command->run(request);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to live until `Run` returns, and to exist before `arguments()` is called.
    const auto application = MakeApplication(argc, argv);
    try {
        Run(QCoreApplication::arguments());
        return 0;
    } catch (const ProbeError& error) {
        // Failures go to stderr and set the exit code, while the results that commands print go to
        // stdout.
        std::fprintf(stderr, "graph-probe: %s\n", error.what());
        return 1;
    }
}
