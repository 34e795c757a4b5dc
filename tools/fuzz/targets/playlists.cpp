// Playlist files: the program's own, read into a playlist, and the lists that name further media (M3U, PLS, ASX,
// RAM), read for their entries as adding them to the playlist does.

#include "apps/orvid/app/ContentType.h"
#include "apps/orvid/bars/PlaylistFiles.h"
#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    {
        const QString path = InputPath(kOrvPlaylistExtension);
        ServeInMemory(path, input);
        CPlaylist playlist(Profile::InIniFile({}));
        ParseOrvPlaylist(playlist, path);
        StoredItemsOf(playlist);
    }
    for (const char* extension : {".m3u", ".pls", ".asx", ".ram"}) {
        const QString path = InputPath(extension);
        ServeInMemory(path, input);
        QStringList entries;
        GetContentType(path, &entries);
    }
    ServeInMemory({}, {});
    return 0;
}
