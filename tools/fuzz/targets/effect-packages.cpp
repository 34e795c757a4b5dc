// Effect packages of both forms opened into memory as the preview opens them: an opening shares the memory file of an
// earlier one that lives, and the memory file serves exactly the unscrambled package.

#include "content/MemoryFile.h"
#include "content/Packages.h"
#include "content/PackedMedia.h"
#include "content/ProductContext.h"
#include "harness/FuzzHarness.h"
#include "platform/base/File.h"

#include <cstdlib>

namespace {

void Open(ByteSpan input, const QString& extension)
{
    const QString path = InputPath(extension);
    ServeInMemory(path, input);
    const Result<Bytes> expected = ReadPackage(path);
    PackedMedia first = OpenPackedMediaFile(path);
    // Registering the memory file takes the place of the harness's.
    ServeInMemory(path, input);
    const PackedMedia second = OpenPackedMediaFile(path);
    ServeInMemory({}, {});
    if (!first.memoryFile)
        return;
    if (second.memoryFile != first.memoryFile || !expected)
        std::abort();
    first = {};
    const std::shared_ptr<ReadableFile> served = FindMemoryFile(second.name);
    Bytes contents(size_t(served ? served->Size() : 0));
    if (!served || !served->ReadAt(0, contents) || contents != *expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    static const CProductContext product;
    const ByteSpan input = InputOf(data, size);
    Open(input, ".swf.duv");
    Open(input, ".swf");
    return 0;
}
