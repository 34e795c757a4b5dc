// VobSub sub-picture files: every pack of the input listed in two streams of an index, decoded, drawn and copied;
// and the input as one packet of an embedded stream.

#include "subtitles/vobsub/VobSubFile.h"
#include "subtitles/vobsub/VobSubStream.h"

#include <QImage>

// Wraps the input in a generated text index, renders the listed entries from the file and one from
// its copy, then hands the same bytes to a stream as a single packet. The file, the copy and the
// stream share one lock and draw into one image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCritSec lock;
    QImage image(96, 64, QImage::Format_ARGB32);
    const SubPicBufferDesc target{image.width(), image.height(), int(image.bytesPerLine()), image.bits()};

    std::string index = "# VobSub index file, v7\nsize: 96x64\nalign: ON at CENTER BOTTOM\n"
                        "custom colors: OFF, tridx: 1000, colors: 000000, ffffff, ff0000, 00ff00\n";
    // The added one leaves an entry even for empty input; the cap of 32 keeps the seconds below
    // 60.
    const size_t packs = std::min<size_t>(size / CVobSubFile::kPackSize + 1, 32);
    for (int language = 0; language < 2; ++language) {
        index += "id: en, index: " + std::to_string(language) + "\n";
        for (size_t i = 0; i < packs; ++i) {
            char line[80];
            // The position is hexadecimal: entry 3 gets 00:00:03:000 and 000001800, which is 6144.
            std::snprintf(line, sizeof line, "timestamp: 00:00:%02zu:000, filepos: %09zx\n", i, i * 2048);
            index += line;
        }
    }
    CVobSubFile file(&lock);
    if (file.OpenFromMemory(Bytes(index.begin(), index.end()), Bytes(data, data + size))) {
        for (int stream = 0; stream < 2; ++stream) {
            file.SetStream(stream);
            for (size_t i = 0; i < packs; ++i) {
                QRect bounds;
                // Half a second past the entry's start, in 100 ns units: entry 3 is drawn at
                // 35'000'000.
                file.Render(target, REFERENCE_TIME(i) * 10'000'000 + 5'000'000, 25, bounds);
            }
        }
        CVobSubFile copy(&lock);
        copy.Copy(file);
        copy.SetStream(0);
        QRect bounds;
        copy.Render(target, 5'000'000, 25, bounds);
    }

    CVobSubStream stream(&lock);
    stream.Open(QStringLiteral("fuzz"), ByteSpan(data, std::min<size_t>(size, 256)));
    stream.Add(0, 10'000'000, ByteSpan(data, size));
    QRect bounds;
    stream.Render(target, 0, 25, bounds);
    return 0;
}
