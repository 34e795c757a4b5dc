// What the subtitle database answers a lookup with, parsed as the player parses it, and what the chooser and the
// downloads then make of its names, titles and ticket.

#include "apps/orvid/dialogs/SubtitleDb.h"
#include "harness/FuzzHarness.h"
#include "util/Text.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteSpan input = InputOf(data, size);
    const QByteArray body(reinterpret_cast<const char*>(input.data()), qsizetype(input.size()));
    const IsdbAnswer answer = ParseIsdbAnswer(body);
    for (const isdb_movie& movie : answer.movies) {
        DecodeUtf8(JoinStringsA(movie.titles, '|'));
        for (const isdb_subtitle& sub : movie.subs) {
            DecodeUtf8(sub.name);
            SubtitleDbUrl(QStringLiteral("127.0.0.1"), "/dl.php?" + BuildDownloadQuery(sub.id, answer.ticket));
        }
    }
    return 0;
}
