// Plays damaged variants of a file through the player's graph. It is meant for the sanitizer presets, which turn any
// fault into a crash; a hang or an outsized allocation ends it too. Each seed is printed before it is tried.

#include "engine/FGManagerKinds.h"
#include "engine/RenderMedia.h"
#include "platform/base/File.h"
#include "platform/stock/StockFilters.h"
#include "settings/Settings.h"
#include "support/CaptureSink.h"
#include "support/Fixtures.h"
#include "support/Mutate.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <unistd.h>

extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=256";
}

namespace {

constexpr unsigned kSecondsForOneVariant = 60;

void ChooseRenderers(bool decodes)
{
    AppSettings& settings = CurrentSettings();
    settings.SrcFilters |= InternalSource::Ogg;
    settings.DSVidRen = decodes ? VideoRendererKind::NullUncompressed : VideoRendererKind::NullAny;
    settings.AudioRendererType = (decodes ? kNullUncompressedAudioRendererName : kNullAudioRendererName).toString();
}

/// Plays it all, then again from the middle. False when the file is refused.
bool Play(const QString& path)
{
    const auto graph = MakeCom<CFGManagerPlayer>();
    if (Failed(RenderMedia(*graph, path)))
        return false;
    // Streams that end in no renderer never complete.
    if (std::ranges::none_of(graph->EnumFilters(), [](IBaseFilter* filter) { return IsRenderer(*filter); }))
        return false;
    PlayToEnd(*graph);
    const auto seeking = ComQuery<IMediaSeeking>(graph);
    if (Succeeded(seeking->SeekTo(seeking->GetDuration().ValueOr(0) / 2)))
        PlayToEnd(*graph);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("file", "The sound file that the variants are made from.");
    parser.addOptions({{"count", "How many variants to try.", "N", "2000"},
                       {"first", "The seed of the first variant.", "SEED", "0"},
                       {"decode", "Decode the streams too."},
                       {"keep", "Write each variant to this path before it is tried.", "PATH"}});
    parser.process(application);
    const Result<Bytes> original = ReadWholeFile(parser.positionalArguments().value(0));
    if (!original)
        parser.showHelp(1);

    IsolateProcess();
    RegisterStockFilters();
    ChooseRenderers(parser.isSet("decode"));
    const QString path = parser.positionalArguments().first();
    const uint32_t first = parser.value("first").toUInt();
    const uint32_t count = parser.value("count").toUInt();
    uint32_t opened = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        std::fprintf(stderr, "seed %u\r", seed);
        Bytes variant = Mutate(*original, seed);
        if (parser.isSet("keep"))
            ReplaceFile(parser.value("keep"), variant);
        SetMemoryFileFinder([&path, file = MakeFileFromBytes(std::move(variant))](const QString& name) {
            return name == path ? file : nullptr;
        });
        alarm(kSecondsForOneVariant);
        opened += Play(path);
    }
    SetMemoryFileFinder({});
    std::printf("%u of %u variants opened\n", opened, count);
}
