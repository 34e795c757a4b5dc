// FLI and FLC animations: through the FLIC source, which decodes them, and straight through the index and the
// decoder.

#include "filters/containers/flic/FLICSource.h"
#include "harness/GraphSampling.h"
#include "harness/MemoryFile.h"
#include "harness/SplitterHarness.h"

#include <cstring>

namespace {

void DecodeEveryFrame(ByteSpan input)
{
    const std::optional<flic::FileHeader> header =
        flic::ReadFileHeader(input.first(std::min(input.size(), flic::kFileHeaderBytes)));
    if (!header)
        return;
    const MemoryFile file(input);
    flic::Picture picture(header->width, header->height);
    for (const flic::FrameEntry& frame : flic::IndexFrames(file, file.Size()))
        picture.DecodeFrame(file, frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodeEveryFrame(InputOf(data, size));
    if (!GoesThroughGraph(size))
        return 0;
    return FeedSourceOf<CFLICSource>(data, size, size % 32 ? ".flc" : ".fli");
}
