// Windows Media files through a reader and our demultiplexer, played whole and from the middle.

#include "filters/product/wmf/WmfDemuxFilter.h"
#include "harness/SplitterHarness.h"
#include "platform/stock/StockFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    // The reader in front of the demultiplexer is the stock one, made through the class registry.
    static const bool registered = (RegisterStockFilters(), true);
    (void)registered;
    FeedSplitter(InputOf(data, size), ".wmv", [](IFilterGraph& graph, const QString& path) {
        return AddWindowsMediaSource(graph, path).ValueOr(nullptr);
    });
    return 0;
}
