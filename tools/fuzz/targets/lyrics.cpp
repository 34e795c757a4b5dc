// Lyric files: the text decoded as a lyric file is, then read as LRC and as KSC.

#include "karaoke/Lyrics.h"
#include "harness/FuzzHarness.h"
#include "karaoke/LyricFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = DecodeLyricText(InputOf(data, size));
    ParseLrc(text);
    ParseKsc(text);
    return 0;
}
