// A slide's picture as its layer opens it: from a package, whose first kilobyte is scrambled, and as a transition mask.

#include "content/Packages.h"
#include "content/ProductContext.h"
#include "filters/product/sources/SlideTransitionSourceFilter.h"
#include "harness/FuzzHarness.h"

namespace {

void Open(const QString& picture, const QString& mask, SourceKind kind)
{
    const SourceRecord record = MakeSourceRecord(kind, picture);
    record->nWidth = 64;
    record->nHeight = 48;
    record->fFrameRate = 25;
    record->pszMaskFile = mask;
    MakeCom<CSlideTransitionSourceFilter>()->SetSource(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    // As a package that holds the input, and as one that is the input.
    Bytes package(input.begin(), input.end());
    if (Failed(UnscrambleBuffer(package, ScrambleDirection::Scramble)))
        return 0;
    for (const QString& extension : {QStringLiteral(".png.duv"), QStringLiteral(".gif.DUV")}) {
        const QString path = InputPath(extension);
        ServeInMemory(path, package);
        Open(path, {}, SourceKind::Slide);
        ServeInMemory(path, input);
        Open(path, {}, SourceKind::Slide);
    }
    const QString mask = InputPath(".jpg");
    ServeInMemory(mask, input);
    Open(mask, mask, SourceKind::SlideMask);
    ServeInMemory({}, {});
    return 0;
}
