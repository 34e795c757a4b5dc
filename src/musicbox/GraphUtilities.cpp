/*
 * Inspects and rearranges the filters of a playback graph. The search, clean-up and trace helpers
 * walk the graph's filters and accept a null graph; clean-up and trace share one test for a
 * connected pin. The plug-in step alters live connections: it opens each link into the audio
 * switcher, chains the accepted plug-ins in between and closes the link again, or restores the
 * direct one. Nothing is kept between calls.
 */
#include "musicbox/GraphUtilities.h"

#include "filters/decoders/switcher/AudioSwitcherFilter.h"
#include "platform/graph/Topology.h"
#include "platform/stock/MediaObjectFilter.h"
#include "util/GraphHelpers.h"
#include "util/GuidText.h"
#include "util/OutsideFilters.h"
#include "util/Trace.h"

#include <QStringList>

namespace {

/// In the order in which they are looked for.
constexpr CLSID kStreamSelectFilters[] = {
    "529A00DB-0C43-4F5B-8EF2-05004CBE0C6F"_guid,
    "171252A0-8820-4AFE-9DF8-5C92B2D66B04"_guid,
    kOutsideSourceClsid,
    CAudioSwitcherFilter::kClsid,
};

} // namespace

ComPtr<IBaseFilter> FindStreamSelectFilter(IFilterGraph* graph)
{
    if (!graph)
        return nullptr;
    // The table's order decides, not the graph's: with both the first listed filter and the audio
    // switcher present, the former is returned.
    for (const CLSID& clsid : kStreamSelectFilters) {
        if (IBaseFilter* filter = FindGraphFilterByClsid(clsid, graph))
            return filter;
    }
    return nullptr;
}

// Callers test this with Succeeded or Failed, so a null filter counts as not connected.
HRESULT FilterHasConnectedPin(IBaseFilter* filter)
{
    if (!filter)
        return E_UNEXPECTED;
    for (const ComPtr<IPin>& pin : filter->EnumPins()) {
        if (pin->ConnectedTo())
            return S_OK;
    }
    return E_FAIL;
}

void RemoveUnconnectedFilters(IFilterGraph* graph)
{
    if (!graph)
        return;
    // Collected first, so that the graph does not change while its filters are being walked.
    std::vector<ComPtr<IBaseFilter>> unconnected;
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
        if (Failed(FilterHasConnectedPin(filter.Get())))
            unconnected.push_back(filter);
    }
    for (const ComPtr<IBaseFilter>& filter : unconnected)
        graph->RemoveFilter(*filter);
}

void DumpGraphFilters(IFilterGraph* graph)
{
    if (!graph)
        return;
    DebugTrace("IGraphBuilder:");
    // Counts printed filters only, so unconnected ones leave no gap in the numbers.
    int number = 0;
    for (const ComPtr<IBaseFilter>& filter : graph->EnumFilters()) {
        if (Succeeded(FilterHasConnectedPin(filter.Get())))
            DebugTrace(
                QString("%1, Filter:%2, CLSID:%3").arg(number++).arg(filter->Name(), FormatGuid(filter->GetClassID())));
    }
}

bool IsAudioFileExtension(const QString& extension)
{
    static const QStringList extensions{".wma", ".mp3", ".mpa",  ".mp2",  ".au",   ".aif", ".aifc", ".aiff",
                                        ".snd", ".mid", ".midi", ".rmi",  ".ac3",  ".dts", ".oga",  ".cda",
                                        ".m4b", ".acc", ".mka",  ".flac", ".alac", ".wav"};
    // ".MP3" matches; "mp3" without its dot does not.
    return extensions.contains(extension, Qt::CaseInsensitive);
}

void InsertSoundPlugins(IFilterGraph& graph)
{
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        if (filter->GetClassID() != CAudioSwitcherFilter::kClsid)
            continue;
        for (const ComPtr<IPin>& input : PinsOf(*filter, PinDirection::Input)) {
            const ComPtr<IPin> decoder = input->ConnectedTo();
            if (!decoder)
                continue;
            // The output that the next filter connects to: the decoder's at first, then that of
            // the last plug-in accepted. With plug-ins A, B and C where B refuses, the chain is
            // decoder, A, C, switcher.
            ComPtr<IPin> upstream = decoder;
            graph.Disconnect(*input);
            for (const ComPtr<CMediaObjectFilter>& plugin : CMediaObjectFilter::ForRegisteredPlugins()) {
                const std::vector<ComPtr<IPin>> inputs = OpenPinsOf(*plugin, PinDirection::Input);
                const std::vector<ComPtr<IPin>> outputs = OpenPinsOf(*plugin, PinDirection::Output);
                const ComPtr<IPin> pluginInput = inputs.empty() ? nullptr : inputs.front();
                const ComPtr<IPin> pluginOutput = outputs.empty() ? nullptr : outputs.front();
                // A plug-in needs a free pin on both sides to stand in the chain; one that lacks
                // either never enters the graph.
                if (!pluginInput || !pluginOutput || Failed(graph.AddFilter(*plugin, "Sound Plug-in")))
                    continue;
                if (Failed(graph.ConnectDirect(*upstream, *pluginInput, nullptr))) {
                    // `upstream` is unchanged here, so the next plug-in is tried on the same
                    // output.
                    graph.RemoveFilter(*plugin);
                    continue;
                }
                upstream = pluginOutput;
            }
            // With no plug-in accepted, `upstream` is still the decoder and this restores the
            // original link.
            if (Failed(graph.ConnectDirect(*upstream, *input, nullptr))) {
                // The plug-ins could not keep the type: the decoder feeds the switcher as before.
                graph.Disconnect(*decoder);
                graph.ConnectDirect(*decoder, *input, nullptr);
            }
        }
    }
}
