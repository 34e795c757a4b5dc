/*
 * Fills the process's registry with the built-in filters, each described by its class id, name,
 * merit, accepted types and a factory that makes it on demand. Filters known beforehand are
 * entered from a fixed table, while sound outputs and capture devices depend on the machine and
 * come from providers that build their lists when called. No filter object is created during
 * registration itself.
 */
#include "platform/stock/StockFilters.h"

#include "platform/audio/PortAudioSession.h"
#include "platform/graph/ClassRegistry.h"
#include "platform/stock/AudioRenderer.h"
#include "platform/stock/AviMuxer.h"
#include "platform/stock/ColourConverter.h"
#include "platform/stock/FileReader.h"
#include "platform/stock/FileWriter.h"
#include "platform/stock/HttpReader.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/SmartTee.h"
#include "platform/stock/StockAudioDecoder.h"
#include "platform/stock/StockDemultiplexer.h"
#include "platform/stock/StockVideoDecoder.h"
#include "platform/stock/capture/AudioCapture.h"
#include "platform/stock/capture/VideoCapture.h"
#include "platform/stock/dvd/DvdNavigator.h"
#include "platform/stock/dvd/UnpackedFolders.h"
#include "platform/stock/video/VideoRenderer.h"

namespace {

/// One class stands behind them all. It has no window until it is given an owner.
FilterRegistration VideoRenderer(const CLSID& clsid, const QString& name, uint32_t merit = MERIT_DO_NOT_USE)
{
    // The factory runs long after this function has returned, so it holds its own copy of clsid.
    // The copy also tells the shared class which of the renderers it stands for.
    return {.clsid = clsid,
            .name = name,
            .merit = merit,
            .inputTypes = VideoFrame::TypePairs(),
            .hasOutput = false,
            .factory = [clsid]() -> ComPtr<IUnknown> { return MakeCom<CVideoRenderer>(clsid); }};
}

/// Each of the sound library's outputs, beside the default one, which follows whatever the system makes its default.
/// They are chosen by the user alone, never for a graph by their merit.
void RegisterAudioOutputDevices()
{
    // The outputs are asked for inside the provider, so each call of it lists what the sound
    // library reports at that time.
    SetDeviceProvider(CLSID_AudioRendererCategory, [] {
        std::vector<FilterRegistration> registrations;
        for (const SoundOutputDevice& device : PortAudioSession::Outputs()) {
            const QString name = QString::fromStdString(device.name);
            // All these entries share one clsid with the default device, so the instance tells
            // them apart. The factory copies the device, as the loop's reference does not outlive
            // the list it points into.
            registrations.push_back(
                {.clsid = CLSID_DSoundRender,
                 .name = name,
                 .inputTypes = {{MEDIATYPE_Audio}},
                 .hasOutput = false,
                 .category = CLSID_AudioRendererCategory,
                 .instance = name,
                 .factory = [device]() -> ComPtr<IUnknown> { return MakeCom<CAudioRenderer>(device.name); }});
        }
        return registrations;
    });
}

} // namespace

void RegisterStockFilters()
{
    // What an ended player unpacked of disc images is no longer read.
    RemoveLeftUnpackedFolders(UnpackedImagesFolder());
    const MediaTypePair anything;
    // Only the major type is given here, which leaves the finer choice to the filter:
    // CStockVideoDecoder, for one, turns away formats that have a decoder of their own when it is
    // offered them.
    const MediaTypePair bytes{MEDIATYPE_Stream};
    const MediaTypePair video{MEDIATYPE_Video};
    const MediaTypePair audio{MEDIATYPE_Audio};

    // Merit decides the order in which a graph tries the filters that fit. The sound renderer is
    // preferred, the splitter and decoders are normal, and the colour converter comes after them
    // as unlikely. An entry that names no merit is there to be asked for by its class id. Filters
    // that end a graph say that they have no output.
    const FilterRegistration filters[] = {
        {.clsid = CLSID_AsyncReader, .name = "File Source (Async.)", .factory = MakeObject<CFileReader>},
        {.clsid = CLSID_AviSplitter,
         .name = "Media Splitter",
         .merit = MERIT_NORMAL,
         .inputTypes = {bytes},
         .factory = MakeObject<CStockDemultiplexer>},
        {.clsid = CLSID_AVIDec,
         .name = "Video Decompressor",
         .merit = MERIT_NORMAL,
         .inputTypes = {video},
         .factory = MakeObject<CStockVideoDecoder>},
        {.clsid = CLSID_ACMWrapper,
         .name = "Audio Decompressor",
         .merit = MERIT_NORMAL,
         .inputTypes = {audio},
         .factory = MakeObject<CStockAudioDecoder>},
        {.clsid = CLSID_NullRenderer,
         .name = "Null Renderer",
         .inputTypes = {anything},
         .hasOutput = false,
         .factory = MakeObject<CDiscardingRenderer>},
        {.clsid = CLSID_DVDNavigator, .name = "DVD Navigator", .factory = MakeObject<CDVDNavigator>},
        {.clsid = CLSID_URLReader, .name = "File Source (URL)", .factory = MakeObject<CHttpReader>},
        {.clsid = CLSID_FileWriter,
         .name = "File writer",
         .inputTypes = {anything},
         .hasOutput = false,
         .factory = MakeObject<CFileWriter>},
        {.clsid = CLSID_AviDest, .name = "AVI Mux", .inputTypes = {anything}, .factory = MakeObject<CAviMuxFilter>},
        {.clsid = CLSID_SmartTee, .name = "Smart Tee", .inputTypes = {video}, .factory = MakeObject<CSmartTee>},
        {.clsid = CLSID_Colour,
         .name = "Color Space Converter",
         .merit = MERIT_UNLIKELY,
         .inputTypes = ffmpeg::PictureFormat::TypePairs(),
         .factory = MakeObject<CColourConverter>},
        {.clsid = CLSID_DSoundRender,
         .name = "Default Sound Device",
         .merit = MERIT_PREFERRED,
         .inputTypes = {audio},
         .hasOutput = false,
         .category = CLSID_AudioRendererCategory,
         .factory = MakeObject<CAudioRenderer>},
        VideoRenderer(CLSID_VideoRenderer, "Video Renderer", MERIT_NORMAL),
        VideoRenderer(CLSID_VideoMixingRenderer, "Video Mixing Renderer"),
        VideoRenderer(CLSID_VideoMixingRenderer9, "Video Mixing Renderer 9"),
        VideoRenderer(CLSID_EnhancedVideoRenderer, "Enhanced Video Renderer"),
    };
    // The default sound device is entered here, in the same category that the provider set up next
    // adds the single devices to.
    for (const FilterRegistration& filter : filters)
        SystemFilterMapper().RegisterFilter(filter);
    RegisterAudioOutputDevices();
    RegisterAudioCaptureDevices();
    RegisterVideoCaptureDevices();
}
