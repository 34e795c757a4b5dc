// The pictures of effect overlays, read as their source reads them: each frame of an animation, and the windows in
// the first frame's transparency.

#include "content/Pictures.h"
#include "filters/product/sources/GraphEffectSourceFilter.h"
#include "harness/FuzzHarness.h"

namespace {

constexpr int kFramesRead = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication(ApplicationKind::Gui);
    const ByteSpan input = InputOf(data, size);
    // The format follows the contents; the extension only names one for those without a signature.
    const QString path = InputPath(".png");
    ServeInMemory(path, input);
    if (auto reader = PictureReader::Open(path)) {
        for (int i = 0; i < kFramesRead; ++i) {
            const std::optional<PictureReader::Picture> picture = (*reader)->Next();
            if (!picture)
                break;
            // The windows cost a look at each pixel, which under the fuzzer's instruments takes more than the second
            // that an input may take once a picture passes a million pixels; the readers see every size.
            constexpr qsizetype kMostPixelsSearched = 1 << 20;
            if (i == 0 && picture->image.hasAlphaChannel() &&
                qsizetype(picture->image.width()) * picture->image.height() <= kMostPixelsSearched) [[maybe_unused]]
                const std::vector<RECT> holes = FindAlphaHoles(picture->image);
        }
    }
    ServeInMemory({}, {});
    return 0;
}
