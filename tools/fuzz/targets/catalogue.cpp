// The music box's catalogue, a category's packed song list as it is read from its file, and its song records with the
// texts that the song list shows of them.

#include "musicbox/Catalogue.h"
#include "content/ProductContext.h"
#include "harness/FuzzHarness.h"
#include "musicbox/MusicItem.h"

namespace {

void ShowSongs(ByteSpan records)
{
    for (const SongRecord& song : SplitSongRecords(records)) {
        GetSongTitleAndArtist(*song);
        GetSongPathText(*song);
        FormatSongValueName(*song);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    // A scrambled song's text is read with the product's pass string.
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    for (const CatalogueItem& item : ParseCatalogue(AsText(input))) {
        GbkToDisplayText(item.name);
        GbkToDisplayText(item.list);
    }
    const QString path = InputPath(".lst");
    ServeInMemory(path, input);
    if (const std::optional<Bytes> records = ReadCategoryList(path))
        ShowSongs(*records);
    ServeInMemory({}, {});
    ShowSongs(input);
    return 0;
}
