// A Blu-ray disc's clip information file and playlist file, read as the MPEG splitter and the disc opener read them.

#include "harness/FuzzHarness.h"
#include "util/HdmvClipInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartApplication();
    const ByteSpan input = InputOf(data, size);
    const QString folder = "/melodra-fuzz/BDMV";
    ServeInMemory(folder + "/CLIPINF/00000.clpi", input);
    CHdmvClipInfoFile info;
    if (Succeeded(info.ReadInfo(folder + "/CLIPINF/00000.clpi"))) {
        for (const HdmvStreamEntry& stream : info.Streams())
            CHdmvClipInfoFile::GetStreamFormatName(stream);
    }
    ServeInMemory(folder + "/PLAYLIST/00000.mpls", input);
    [[maybe_unused]] const auto playlist = CHdmvClipInfoFile::ReadPlaylist(folder, "00000.mpls");
    ServeInMemory({}, {});
    return 0;
}
