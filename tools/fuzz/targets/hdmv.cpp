// Blu-ray graphics subtitles: a .sup file read, each of its display sets decoded, and each picture drawn.

#include "subtitles/hdmv/RenderedHdmvSubtitle.h"

#include <QImage>

extern "C" {
#include <libavutil/log.h>
}

/// The decoder's complaints about every damaged segment would fill the run's log.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCritSec lock;
    CRenderedHdmvSubtitle subtitle(&lock);
    subtitle.OpenSup(ByteSpan(data, size));
    // The same bytes as one display set of a stream, and after a seek as two samples, the later one timed earlier.
    subtitle.Add(0, ByteSpan(data, size));
    subtitle.RemoveAll();
    subtitle.Add(20'000'000, ByteSpan(data, size / 2));
    subtitle.Add(10'000'000, ByteSpan(data + size / 2, size - size / 2));
    QImage image(96, 64, QImage::Format_ARGB32);
    const SubPicBufferDesc target{image.width(), image.height(), int(image.bytesPerLine()), image.bits()};
    int count = 0;
    for (SubPosition at = subtitle.GetStartPosition(0, 25); at && count < 64; at = subtitle.GetNextPosition(at)) {
        QRect bounds;
        subtitle.Render(target, subtitle.GetStart(at, 25), 25, bounds);
        ++count;
    }
    return 0;
}
