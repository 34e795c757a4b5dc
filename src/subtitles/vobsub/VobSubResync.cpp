/*
 * Hands the current language's subpictures out as text entries and takes their changed times back.
 * The last number in an entry's text is the subpicture's position in the language's list, and it
 * alone links the two functions, so the current language and its list must stay the same between
 * the calls.
 */
#include "subtitles/vobsub/VobSubResync.h"

#include <cstdio>

std::vector<STSEntry> VobSubResyncEntries(CVobSubFile& file)
{
    std::vector<STSEntry> entries;
    file.forcedOnly = false;
    const int language = file.CurrentLanguage();
    if (language < 0 || language >= CVobSubFile::kLanguageCount)
        return entries;
    const auto& pictures = file.Languages()[size_t(language)].entries;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CVobSubFile::SubEntry& picture = pictures[i];
        entries.push_back({.text = QStringLiteral("%1,%2,%3,%4")
                                       .arg(picture.vobId ? int(*picture.vobId) : -1)
                                       .arg(picture.cellId ? int(*picture.cellId) : -1)
                                       .arg(picture.forced ? 1 : 0)
                                       .arg(i),
                           .unicode = false,
                           .start = int32_t(picture.start),
                           .end = int32_t(picture.stop)});
    }
    return entries;
}

void ApplyVobSubResync(CVobSubFile& file, const std::vector<STSEntry>& entries, CCritSec& lock)
{
    const CAutoLock locked(lock);
    const int language = file.CurrentLanguage();
    if (language < 0 || language >= CVobSubFile::kLanguageCount)
        return;
    auto& pictures = file.Languages()[size_t(language)].entries;
    // Subpictures that no entry names stay invalid after the loop below.
    for (CVobSubFile::SubEntry& picture : pictures)
        picture.valid = false;
    for (const STSEntry& entry : entries) {
        int vobId = 0, cellId = 0, forced = 0, index = 0;
        char separators[3];
        // All seven fields must parse, but only the index is used. Entries with malformed text or
        // an index out of range are skipped; if two name the same subpicture, the later one wins.
        if (std::sscanf(entry.text.toLatin1().constData(), "%d%c%d%c%d%c%d", &vobId, &separators[0], &cellId,
                        &separators[1], &forced, &separators[2], &index) != 7 ||
            index < 0 || size_t(index) >= pictures.size())
            continue;
        pictures[size_t(index)].start = entry.start;
        pictures[size_t(index)].stop = entry.end;
        pictures[size_t(index)].valid = true;
    }
    // The decoded image may still carry the old times.
    file.image.Invalidate();
}
