#include "subtitles/hdmv/PresentationObjects.h"

#include "platform/base/ByteReader.h"

namespace {

constexpr uint8_t kPresentationComposition = 0x16;
/// Video size, frame rate, composition number, state, palette update flag and palette id.
constexpr size_t kCompositionHeaderSize = 10;
constexpr uint8_t kCroppedFlag = 0x80;
constexpr uint8_t kForcedFlag = 0x40;

std::optional<PresentationObject> ReadObject(ByteReader& in)
{
    PresentationObject object;
    object.objectId = in.U16BE();
    object.windowId = in.U8();
    const uint8_t flags = in.U8();
    object.forced = (flags & kForcedFlag) != 0;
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

std::optional<std::vector<PresentationObject>> ReadPresentationObjects(ByteSpan segments)
{
    std::optional<std::vector<PresentationObject>> objects;
    ByteReader in(segments);
    while (!in.AtEnd()) {
        const uint8_t type = in.U8();
        const ByteSpan segment = in.Take(in.U16BE());
        if (in.Overrun())
            break;
        if (type == kPresentationComposition)
            objects = ReadComposition(segment);
    }
    return objects;
}
