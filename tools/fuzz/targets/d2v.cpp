// D2V projects with their MPEG-2 video: the project's text up to the first zero byte, and the video after it, which
// every file of the project reads. A few frames are fetched at random and in a row, as seeks and playing do.

#include "filters/containers/d2v/D2VDecoder.h"
#include "harness/FuzzHarness.h"
#include "harness/MemoryFile.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ByteSpan input = InputOf(data, size);
    const auto zero = std::find(input.begin(), input.end(), uint8_t(0));
    const ByteSpan text = input.first(size_t(zero - input.begin()));
    const ByteSpan video = zero == input.end() ? ByteSpan() : input.subspan(text.size() + 1);
    std::optional<d2v::Project> project = d2v::ReadProject(text, "/");
    if (!project)
        return 0;
    std::vector<std::shared_ptr<ReadableFile>> files;
    for (size_t i = 0; i < project->files.size(); ++i)
        files.push_back(std::make_shared<MemoryFile>(video));
    d2v::CD2VDecoder decoder;
    if (!decoder.Open(*std::move(project), std::move(files)))
        return 0;
    const uint32_t count = uint32_t(decoder.Index().frames.size());
    const ptrdiff_t pitch = ptrdiff_t(decoder.OutputRowBytes());
    std::vector<uint8_t> picture(decoder.OutputRowBytes() * size_t(decoder.OutputHeight()));
    for (const uint32_t n : {count / 2, count / 2 + 1, uint32_t(0), uint32_t(1), count - 1}) {
        if (n < count && !decoder.GetFrame(n, picture.data(), pitch))
            break;
    }
    return 0;
}
