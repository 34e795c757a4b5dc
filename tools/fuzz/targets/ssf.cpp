// ssf documents: parsed, their times read, dumped and parsed again.

#include "subtitles/ssf/SubtitleFile.h"

// Tests that a dump is stable: what the first parse accepts must dump to text that parses again
// and dumps identically. Input that the first parse rejects is simply dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ssf::SubtitleFile file;
    ssf::MemoryInputStream in({data, size}, false);
    try {
        file.Parse(in);
    } catch (const ssf::Exception&) {
        return 0;
    }
    ssf::TimeOffsets offsets;
    for (const auto& node : file.GetRootRef().nodes) {
        ssf::Time time;
        try {
            node->GetAsTime(time, offsets);
        } catch (const ssf::Exception&) {
        }
    }
    ssf::WCharOutputStream out;
    file.Dump(out);
    ssf::SubtitleFile again;
    ssf::WCharInputStream text(out.GetString());
    // No handler surrounds this parse, so a dump that the parser rejects ends the process, as a
    // mismatch does.
    again.Parse(text);
    ssf::WCharOutputStream second;
    again.Dump(second);
    if (second.GetString() != out.GetString())
        __builtin_trap();
    return 0;
}
