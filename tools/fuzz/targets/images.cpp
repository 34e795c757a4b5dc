// The pictures that a skin or a song names, loaded as the skin loads them, and by our own PNG reader.

#include "harness/FuzzHarness.h"
#include "util/images/PngLoad.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication(ApplicationKind::Gui);
    const ByteSpan input = InputOf(data, size);
    LoadPngFromMemory(input);
    const QImage image = QImage::fromData(input.data(), int(input.size()));
    if (!image.isNull()) {
        [[maybe_unused]] const QImage converted =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    return 0;
}
