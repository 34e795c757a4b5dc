/*
 * Turns a DVD favourite into one line of text and back. The navigator's state passes through a
 * `CDVDStateStream` in both directions, with its bytes written as hexadecimal text in between.
 */
#include "util/DvdFavorites.h"

#include "platform/graph/DvdState.h"
#include "util/Text.h"

namespace {

constexpr QChar kSeparator = u';';
const QString kNoState = "0";

} // namespace

QString FormatDvdFavorite(const QString& name, IDvdState* state, const QString& folder)
{
    // Stays in place when there is no state or saving it fails.
    QString text = kNoState;
    if (state) {
        const auto stream = MakeCom<CDVDStateStream>();
        if (Succeeded(SaveDvdState(*state, *stream)))
            text = BytesToHexText(AsBytes(stream->Bytes()));
    }
    return QString(name).remove(kSeparator) + kSeparator + text + kSeparator + folder;
}

std::optional<DvdFavorite> ParseDvdFavorite(const QString& entry)
{
    // Only the first two separators count, so the folder may contain more: "Film;0;/a;b" gives the
    // folder "/a;b". The name cannot, which is why `FormatDvdFavorite` strips them from it.
    const qsizetype first = entry.indexOf(kSeparator);
    const qsizetype second = first < 0 ? -1 : entry.indexOf(kSeparator, first + 1);
    if (second < 0)
        return std::nullopt;
    DvdFavorite favorite{entry.left(first), nullptr, entry.mid(second + 1)};
    const QString state = entry.mid(first + 1, second - first - 1);
    if (state != kNoState) {
        const Bytes bytes = HexTextToBytes(state);
        const auto stream =
            MakeCom<CDVDStateStream>(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        // On failure the state stays null and the entry's name and folder are still kept.
        if (auto loaded = LoadDvdState(*stream))
            favorite.state = *loaded;
    }
    return favorite;
}

std::vector<DvdFavorite> ParseDvdFavorites(const QStringList& entries)
{
    std::vector<DvdFavorite> favorites;
    for (const QString& entry : entries) {
        if (std::optional<DvdFavorite> favorite = ParseDvdFavorite(entry))
            favorites.push_back(*std::move(favorite));
    }
    return favorites;
}
