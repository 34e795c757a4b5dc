// FLI and FLC animations: through the FLIC source, which decodes them, and straight through the index and the
// decoder.

#include "filters/containers/flic/FLICSource.h"
#include "harness/GraphSampling.h"
#include "harness/SplitterHarness.h"

#include <cstring>

namespace {

class MemoryFile final : public ReadableFile {
public:
    explicit MemoryFile(ByteSpan bytes) : m_bytes(bytes) {}

    int64_t Size() const override { return int64_t(m_bytes.size()); }

    Result<size_t> ReadAt(int64_t position, MutableByteSpan buffer) const override
    {
        if (position < 0 || size_t(position) >= m_bytes.size() || buffer.empty())
            return size_t(0);
        const size_t count = std::min(buffer.size(), m_bytes.size() - size_t(position));
        std::memcpy(buffer.data(), m_bytes.data() + position, count);
        return count;
    }

private:
    ByteSpan m_bytes;
};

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
