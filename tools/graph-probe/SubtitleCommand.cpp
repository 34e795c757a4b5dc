#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/subpic/MemSubPic.h"
#include "subtitles/subpic/SubPicQueue.h"

#include <QImage>

/// `FILE subtitle SECONDS WIDTHxHEIGHT OUT.png`: the subtitle of that time, blended over black. `arguments` are the
/// words after the command. Needs a `QGuiApplication`. Returns why it failed, or nothing.
std::optional<QString> RunSubtitleCommand(const QString& file, const QStringList& arguments)
{
    constexpr double kMaxSeconds = 1e9;
    bool isNumber = false;
    const double seconds = arguments.value(0).toDouble(&isNumber);
    const QString sizeText = arguments.value(1);
    const QSize size(sizeText.section(u'x', 0, 0).toInt(), sizeText.section(u'x', 1).toInt());
    if (arguments.size() != 3 || !isNumber || !(std::abs(seconds) < kMaxSeconds) || size.isEmpty())
        return "expected SECONDS WIDTHxHEIGHT OUT.png";

    CCritSec lock;
    CRenderedTextSubtitle subtitle(&lock);
    if (!subtitle.Open(file))
        return "cannot read subtitles from " + file;
    CMemSubPicAllocator allocator(size);
    if (!allocator.GetStaticSubPic())
        return "the picture is too large";
    CSubPicQueueNoThread queue(allocator);
    queue.SetSubPicProvider(&subtitle);

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (const ComPtr<ISubPic> picture = queue.LookupSubPic(std::llround(seconds * kUnitsPerSecond))) {
        const SubPicBufferDesc target{size.width(), size.height(), int(image.bytesPerLine()), image.bits()};
        const SubPicBlitRects rects = picture->GetBlitRects(size).value();
        picture->AlphaBlt(rects.source, rects.destination, &target);
    }
    if (!image.save(arguments[2], "PNG"))
        return "cannot write " + arguments[2];
    return std::nullopt;
}
