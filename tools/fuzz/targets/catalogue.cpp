// The music box's catalogue, a category's packed song list as it is read from its file, and its song records.

#include "musicbox/Catalogue.h"
#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    for (const CatalogueItem& item : ParseCatalogue(AsText(input))) {
        GbkToDisplayText(item.name);
        GbkToDisplayText(item.list);
    }
    const QString path = InputPath(".lst");
    ServeInMemory(path, input);
    if (const std::optional<Bytes> records = ReadCategoryList(path))
        SplitSongRecords(*records);
    ServeInMemory({}, {});
    SplitSongRecords(input);
    return 0;
}
