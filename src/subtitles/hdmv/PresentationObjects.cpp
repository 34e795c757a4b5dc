/*
 * Walks the type and length headers of Blu-ray graphics segments and extracts the crops and
 * windows that the decoder leaves to its caller. Each payload is parsed by a reader of its own, so
 * a wrong count inside one segment cannot shift the walk to the next. Nothing is kept between
 * calls: a caller that gets a display set in several pieces merges the results itself.
 */
#include "subtitles/hdmv/PresentationObjects.h"

#include "platform/base/ByteReader.h"

namespace {

constexpr uint8_t kPresentationComposition = 0x16;
constexpr uint8_t kWindowDefinition = 0x17;
/// Video size, frame rate and composition number, before the composition's state.
constexpr size_t kCompositionStateOffset = 7;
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
    // The crop fields exist only with this flag, so an object takes 8 bytes without them and 16
    // with them; misreading the flag would misplace every later object.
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

void ReadWindows(ByteSpan segment, std::vector<PresentationWindow>& windows)
{
    ByteReader in(segment);
    const int count = in.U8();
    for (int i = 0; i < count; ++i) {
        PresentationWindow window;
        window.windowId = in.U8();
        const int x = in.U16BE();
        const int y = in.U16BE();
        const int width = in.U16BE();
        const int height = in.U16BE();
        // Checked before the push, so a window cut short is dropped while those already read stay.
        if (in.Overrun())
            return;
        window.area = QRect(x, y, width, height);
        windows.push_back(window);
    }
}

} // namespace

DisplaySetSegments ReadDisplaySetSegments(ByteSpan segments)
{
    DisplaySetSegments read;
    ByteReader in(segments);
    while (!in.AtEnd()) {
        const uint8_t type = in.U8();
        // Taking the whole payload here also steps over segments of other types.
        const ByteSpan segment = in.Take(in.U16BE());
        if (in.Overrun())
            break;
        if (type == kPresentationComposition) {
            // Set even when the composition places nothing: an empty list replaces the caller's
            // objects, while no value leaves them as they were.
            read.objects = ReadComposition(segment);
            // The state is the top two bits: 0x80 >> 6 is 2 and refreshes, 0x00 does not. The size
            // test keeps the index inside a short segment.
            read.refresh = segment.size() > kCompositionStateOffset && (segment[kCompositionStateOffset] >> 6) != 0;
        } else if (type == kWindowDefinition) {
            ReadWindows(segment, read.windows);
        } else if (type == kEndOfDisplaySet)
            read.ended = true;
    }
    return read;
}
