/*
 * Writes a .sup stream of plain boxes, segment by segment. GraphicsBoxes turns each box into two
 * display sets, one that shows it and one that clears it, and PutDisplaySet builds the bodies that
 * PutSegment wraps in headers. Times are in ticks of a 90 kHz clock, and numbers are written most
 * significant byte first.
 */
#include "support/GraphicsSubtitles.h"

namespace {

enum Segment : uint8_t { kPalette = 0x14, kObject = 0x15, kComposition = 0x16, kWindow = 0x17, kEnd = 0x80 };

void Put(Bytes& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The header takes 13 bytes: "PG", the presentation time, a decoding time left at 0, the type, and
// the body's length in 16 bits, so a body must stay below 65536 bytes.
void PutSegment(Bytes& sup, uint32_t pts, Segment type, const Bytes& data)
{
    sup.push_back('P');
    sup.push_back('G');
    Put(sup, pts, 4);
    Put(sup, 0, 4);
    Put(sup, type, 1);
    Put(sup, uint32_t(data.size()), 2);
    Append(sup, data);
}

/// An epoch's start that shows object 0 at the box, or a plain composition that shows nothing.
void PutDisplaySet(Bytes& sup, uint32_t pts, int number, const QRect* box)
{
    Bytes composition;
    // Pairs of value and width in bytes: the picture's size, the frame rate code, the
    // composition's number, its state, the palette flag and id, and the count of objects shown.
    for (const auto& [value, bytes] :
         {std::pair(720, 2), {480, 2}, {0x10, 1}, {number, 2}, {box ? 0x80 : 0, 1}, {0, 1}, {0, 1}, {box ? 1 : 0, 1}})
        Put(composition, uint32_t(value), bytes);
    if (box) {
        Put(composition, 0, 4); // object 0 in window 0, uncropped
        Put(composition, uint32_t(box->x()), 2);
        Put(composition, uint32_t(box->y()), 2);
    }
    PutSegment(sup, pts, kComposition, composition);

    // A set that clears the screen still writes a window segment, with a window of one pixel.
    const QRect window = box ? *box : QRect(0, 0, 1, 1);
    Bytes windows{1, 0};
    for (const int value : {window.x(), window.y(), window.width(), window.height()})
        Put(windows, uint32_t(value), 2);
    PutSegment(sup, pts, kWindow, windows);
    if (box) {
        PutSegment(sup, pts, kPalette,
                   {0, 0, 1, kGraphicsBoxColour[0], kGraphicsBoxColour[1], kGraphicsBoxColour[2], 255});
        // Each line is one run of colour 1 and its end.
        Bytes lines;
        for (int y = 0; y < box->height(); ++y) {
            lines.push_back(0);
            // The two top bits mark a run with a 14-bit length and a colour byte after it, so a
            // width of 100 gives 00 C0 64 01, and 00 00 ends the line. The width must stay below
            // 16384.
            Put(lines, 0xC000 | uint32_t(box->width()), 2);
            Append(lines, Bytes{1, 0, 0});
        }
        Bytes object{0, 0, 0, 0xC0};
        // The length covers the two 16-bit dimensions, 4 bytes, as well as the lines.
        Put(object, uint32_t(lines.size() + 4), 3);
        Put(object, uint32_t(box->width()), 2);
        Put(object, uint32_t(box->height()), 2);
        Append(object, lines);
        PutSegment(sup, pts, kObject, object);
    }
    PutSegment(sup, pts, kEnd, {});
}

} // namespace

Bytes GraphicsBoxes(const std::vector<GraphicsBox>& boxes)
{
    constexpr double kClock = 90000;
    Bytes sup;
    int number = 0;
    for (const GraphicsBox& shown : boxes) {
        // The number rises with each set, so the first box uses 0 and 1 and the second 2 and 3. A
        // time of 1.5 s becomes 135000 ticks.
        PutDisplaySet(sup, uint32_t(shown.from * kClock), number++, &shown.box);
        PutDisplaySet(sup, uint32_t(shown.to * kClock), number++, nullptr);
    }
    return sup;
}
