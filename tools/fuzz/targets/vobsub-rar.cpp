// RAR archives through libarchive: the first ".sub" entry, as a VobSub file reads it.

#include "subtitles/vobsub/VobSubFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)ReadSubFromArchive(ByteSpan(data, size));
    return 0;
}
