#pragma once

// The catalogue files that list the music box's categories and the effect panels' packages, and the category lists
// that the music catalogue names.

#include "musicbox/MusicItem.h"

#include <functional>
#include <string>
#include <vector>

/// One used item of a catalogue, with its values as the file has them (GBK).
struct CatalogueItem {
    int ordinal = 0; ///< Counts the used items from 1.
    std::string name;
    std::string list;
    std::string url;
    std::string hash;
};

/// The catalogues, by their loose names below the data folders.
inline const QString kMusicCatalogue = QStringLiteral("qdepot/lib_cat.zip");
inline const QString kMaskCatalogue = QStringLiteral("qdepot/mask/lib_mask.zip");
inline const QString kSlideShowCatalogue = QStringLiteral("qdepot/slideshow/lib_slideshow.zip");

/// Calls `onItem` for every used item, in file order. A missing or unreadable file has none; an item whose value is
/// longer than a catalogue may hold is skipped.
void ReadCatalogueFile(const QString& path, const std::function<void(const CatalogueItem&)>& onItem);
/// The items of a catalogue text.
std::vector<CatalogueItem> ParseCatalogue(std::string_view text);

/// The display form of a GBK text: in Traditional characters when that is the interface's script.
QString GbkToDisplayText(std::string_view text);

/// Where the list of a category lies, or empty when the catalogue's values would leave the catalogue's folder.
QString CategoryListPath(const CatalogueItem& item);
/// The inflated bytes of a category list file: a 4-byte size and a zlib stream that is no longer.
std::optional<Bytes> ReadCategoryList(const QString& path);
/// The song records packed in a category list, up to the first that does not fit.
std::vector<SongRecord> SplitSongRecords(ByteSpan records);

/// Fetches a 200 or 206 reply of stated length into `path` when its size differs from the file's, or always with
/// `force`. False for any other reply, a short or long body, or a file left as it was.
bool HttpDownloadToFile(const QString& url, const QString& path, bool force);
/// Up to `attempts` forced downloads, one after another; true at the first that succeeds.
bool DownloadFileWithRetry(const QString& path, const QString& url, int attempts);
