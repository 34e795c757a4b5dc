#include "subtitles/hdmv/PresentationObjects.h"

#include "platform/base/ByteReader.h"

namespace {

constexpr uint8_t kPresentationComposition = 0x16;
constexpr uint8_t kEndOfDisplaySet = 0x80;
/// Video size, frame rate, composition number, state, palette update flag and palette id.
constexpr size_t kCompositionHeaderSize = 10;
constexpr uint8_t kCroppedFlag = 0x80;

std::optional<PresentationObject> ReadObject(ByteReader& in)
{
    PresentationObject object;
    object.objectId = in.U16BE();
    object.windowId = in.U8();
    const uint8_t flags = in.U8();
    in.Skip(4); // its place, which the decoder gives with its picture
    if (flags & kCroppedFlag) {
        const int x = in.U16BE();
        const int y = in.U16BE();
        const int width = in.U16BE();
        const int height = in.U16BE();
        object.crop = QRect(x, y, width, height);
    }
    if (in.Overrun())
        return std::nullopt;
    return object;
}

std::vector<PresentationObject> ReadComposition(ByteSpan segment)
{
    ByteReader in(segment);
    in.Skip(kCompositionHeaderSize);
    const int count = in.U8();
    std::vector<PresentationObject> objects;
    for (int i = 0; i < count; ++i) {
        std::optional<PresentationObject> object = ReadObject(in);
        if (!object)
            break;
        objects.push_back(*object);
    }
    return objects;
}

} // namespace

DisplaySetSegments ReadDisplaySetSegments(ByteSpan segments)
{
    DisplaySetSegments read;
    ByteReader in(segments);
    while (!in.AtEnd()) {
        const uint8_t type = in.U8();
        const ByteSpan segment = in.Take(in.U16BE());
        if (in.Overrun())
            break;
        if (type == kPresentationComposition)
            read.objects = ReadComposition(segment);
        else if (type == kEndOfDisplaySet)
            read.ended = true;
    }
    return read;
}
