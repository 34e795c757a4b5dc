// VobSub index files: read with a sub-picture file of two packs, their streams chosen and each entry drawn.

#include "harness/FuzzHarness.h"
#include "subtitles/vobsub/VobSubFile.h"

#include <QImage>

namespace {

Bytes Packs()
{
    Bytes packs(2 * CVobSubFile::kPackSize, 0xFF);
    for (size_t at = 0; at < packs.size(); at += CVobSubFile::kPackSize) {
        const uint8_t header[] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0,    4,    0,    4,    1,
                                  1,    0x89, 0xC3, 0xF8, 0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC,
                                  0x81, 0x80, 0x05, 0x21, 0x00, 0x1F, 0xFF, 0xFF, 0x20};
        std::copy(std::begin(header), std::end(header), packs.begin() + ptrdiff_t(at));
        // A packet of 24 bytes: two lines of runs, then a sequence that sets colours, area and fields.
        const uint8_t packet[] = {0x00, 0x18, 0x00, 0x08, 0x41, 0x40, 0x41, 0x40, 0x00, 0x00, 0x00, 0x08,
                                  0x03, 0x01, 0x23, 0x04, 0xFF, 0xF0, 0x05, 0x00, 0x00, 0x03, 0x00, 0x00};
        std::copy(std::begin(packet), std::end(packet), packs.begin() + ptrdiff_t(at + 29));
    }
    return packs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An index of a version that is not read raises a box, which the harness keeps quiet.
    StartApplication();
    static const Bytes sub = Packs();
    CCritSec lock;
    CVobSubFile file(&lock);
    if (!file.OpenFromMemory(Bytes(data, data + size), sub, ByteSpan(data, size)))
        return 0;
    QImage image(64, 48, QImage::Format_ARGB32);
    const SubPicBufferDesc target{image.width(), image.height(), int(image.bytesPerLine()), image.bits()};
    for (int stream = 0; stream < std::min(file.GetStreamCount(), 4); ++stream) {
        file.SetStream(stream);
        (void)file.GetStreamInfo(stream);
        int count = 0;
        for (SubPosition at = file.GetStartPosition(0, 25); at && count < 64; at = file.GetNextPosition(at), ++count) {
            QRect bounds;
            file.Render(target, file.GetStart(at, 25), 25, bounds);
            (void)file.GetStop(at, 25);
        }
    }
    CVobSubFile copy(&lock);
    copy.Copy(file);
    return 0;
}
