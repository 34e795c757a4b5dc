#include "platform/stock/StockFilters.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/stock/FileReader.h"
#include "platform/stock/NullRenderer.h"
#include "platform/stock/StockAudioDecoder.h"
#include "platform/stock/StockDemultiplexer.h"
#include "platform/stock/StockVideoDecoder.h"

void RegisterStockFilters()
{
    const MediaTypePair anything;
    const MediaTypePair bytes{MEDIATYPE_Stream};
    const MediaTypePair video{MEDIATYPE_Video};
    const MediaTypePair audio{MEDIATYPE_Audio};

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
    };
    for (const FilterRegistration& filter : filters)
        SystemFilterMapper().RegisterFilter(filter);
}
