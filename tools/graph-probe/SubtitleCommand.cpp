#include "Commands.h"
#include "Probe.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicQueue.h"

#include <QImage>

void WriteSubtitle(const Request& request)
{
    CCritSec lock;
    CRenderedTextSubtitle subtitle(&lock);
    if (!subtitle.Open(request.file))
        throw ProbeError("cannot read subtitles from " + request.file);
    CMemSubPicAllocator allocator(request.size);
    if (!allocator.GetStaticSubPic())
        throw ProbeError("the picture is too large");
    CSubPicQueueNoThread queue(allocator);
    queue.SetSubPicProvider(&subtitle);

    QImage image(request.size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (const ComPtr<ISubPic> picture = queue.LookupSubPic(request.seek)) {
        const SubPicBufferDesc target{image.width(), image.height(), int(image.bytesPerLine()), image.bits()};
        const SubPicBlitRects rects = picture->GetBlitRects(request.size).value();
        Check(picture->AlphaBlt(rects.source, rects.destination, &target), "blending the subtitle");
    }
    if (!image.save(request.output, "PNG"))
        throw ProbeError("cannot write " + request.output);
}
