/*
 * Turns the words of an entry into placed lines, and keeps entries that are shown together apart.
 * `BuildLines` cuts the words at line breaks, wraps each paragraph to the width of the area and
 * aligns the box around all lines. For entries that avoid collisions, the allocator then shifts
 * that box up or down. It remembers the result from one segment to the next, so `KeepSegment` has
 * to run before `PlaceRect` for a segment.
 */
#include "subtitles/render/Subtitle.h"

namespace {

using WordSpan = std::span<std::unique_ptr<CWord>>;

Eighths WidthOf(WordSpan words)
{
    Eighths width = 0;
    for (const auto& word : words)
        width += word->Width();
    return width;
}

/// How many words the next line takes: whole groups of spaces or of words that touch, and at least one such group.
size_t CountFitting(WordSpan words, Eighths limit)
{
    // With a limit of 100 and groups 60, 10 (spaces) and 50 wide, the sums are 60, 70 and 120, so
    // the first two groups are taken. A first group that is too wide is taken all the same, or the
    // caller would never finish.
    size_t count = 0;
    Eighths width = 0;
    while (count < words.size()) {
        size_t end = count;
        while (end < words.size() && words[end]->IsWhiteSpace() == words[count]->IsWhiteSpace())
            width += words[end++]->Width();
        if (width > limit && count > 0)
            break;
        count = end;
    }
    return count;
}

void WrapParagraph(WordSpan words, const CWord* lineBreak, WrapStyle style, Eighths available,
                   std::vector<CLine>& lines)
{
    const size_t firstLine = lines.size();
    // Measured up front, because the words move into their lines as the loop goes on while `from`
    // still counts from the start of the paragraph.
    std::vector<Eighths> wordWidths(words.size());
    std::ranges::transform(words, wordWidths.begin(), &CWord::Width);
    const WidthTree widths(wordWidths);
    const size_t count = words.size();
    Eighths remaining = WidthOf(words);
    do {
        const size_t from = count - words.size();
        const WordSpan taken = words.first(CountFitting(words, WrapWidth(style, widths, from, remaining, available)));
        words = words.subspan(taken.size());
        // Has to come before the line is made: that moves the pointers out of `taken`, which can't
        // be measured afterwards.
        remaining -= WidthOf(taken);
        CLine line({std::move_iterator(taken.begin()), std::move_iterator(taken.end())}, lineBreak);
        // The spaces at which a paragraph wraps make no line of their own.
        if (!line.IsBlank() || (words.empty() && lines.size() == firstLine))
            lines.push_back(std::move(line));
    } while (!words.empty());
}

/// Where something of that length starts, with none, half or all of the free room before it.
Eighths AlignWithin(Eighths from, Eighths to, Eighths length, int halves)
{
    // For a length of 200 between 0 and 800 the starts are 0, 300 and 600. A length greater than
    // the room starts before `from` unless `halves` is 0.
    return halves == 0 ? from : halves == 1 ? (from + to - length + 1) / 2 : to - length;
}

} // namespace

void CSubtitle::BuildFadeMask(QSize pixels, WordCache& cache)
{
    const bool fadesSides = banner && banner->fadeWidth > 0;
    if (!fadesSides && !(scroll && scroll->fadeHeight > 0))
        return;
    // The fade needs a mask to work on. A clip that is already there keeps its shape and is faded;
    // otherwise a rectangle over the whole picture serves.
    if (!clipper) {
        clipper = std::make_unique<CClipper>(RectangleDrawing({0, 0, pixels.width(), pixels.height()}), pixels,
                                             QSizeF(1, 1), false, cache);
    }
    if (fadesSides)
        clipper->FadeSides(banner->fadeWidth);
    else
        clipper->FadeBand(scroll->top >> 3, scroll->bottom >> 3, scroll->fadeHeight);
}

void CSubtitle::BuildLines(WordList words, const Box& area)
{
    // Each round takes the words up to a break and skips the break itself. Two breaks in a row
    // give an empty line, but a break at the very end adds none after it.
    for (WordSpan rest = words; !rest.empty();) {
        const auto end = std::ranges::find_if(rest, &CWord::IsLineBreak);
        const CWord* lineBreak = end == rest.end() ? nullptr : end->get();
        WrapParagraph({rest.begin(), end}, lineBreak, wrapStyle, area.Width(), lines);
        rest = {lineBreak ? end + 1 : end, rest.end()};
    }

    Box needed;
    for (const CLine& line : lines) {
        needed.right = std::max(needed.right, line.Width() + line.Border().width());
        needed.bottom += line.Height();
    }
    rect = needed.MovedTo(AlignWithin(area.left, area.right, needed.Width(), alignment.HalvesLeft()),
                          AlignWithin(area.top, area.bottom, needed.Height(), alignment.HalvesAbove()));
    topBorder = lines.empty() ? 0 : lines.front().Border().height();
    bottomBorder = lines.empty() ? 0 : lines.back().Border().height();
}

void CScreenLayoutAllocator::KeepSegment(int segment, std::span<const int> entries)
{
    // An entry shown in segments 4, 5 and 6 keeps its place, since its record is renumbered at
    // each step. After a jump from 4 to 9 it is placed anew.
    std::erase_if(m_placed, [&](const PlacedRect& placed) {
        return std::abs(placed.segment - segment) > 1 || std::ranges::find(entries, placed.entry) == entries.end();
    });
    for (PlacedRect& placed : m_placed)
        placed.segment = segment;
}

Box CScreenLayoutAllocator::PlaceRect(const CSubtitle& subtitle, int segment, int entry, int layer)
{
    // Places are kept with the borders included, so that outlines don't overlap either: sign 1
    // adds the borders, -1 takes them off again for the caller.
    const auto withBorders = [&](const Box& box, int sign) {
        return Box{box.left, box.top - sign * subtitle.topBorder, box.right, box.bottom + sign * subtitle.bottomBorder};
    };
    for (const PlacedRect& placed : m_placed) {
        if (placed.segment == segment && placed.entry == entry)
            return withBorders(placed.rect, -1);
    }
    const Box rect = FindFreePlace(withBorders(subtitle.rect, 1), layer, subtitle.alignment.HalvesAbove() < 2);
    m_placed.push_back({rect, segment, entry, layer});
    return withBorders(rect, -1);
}

Box CScreenLayoutAllocator::FindFreePlace(Box rect, int layer, bool downwards) const
{
    // Goes round until a whole pass moves nothing, as a step past one box may land on another that
    // was checked before. A box at 0 to 40 with others at 0 to 40 and 40 to 80 ends at 80 to 120.
    // The direction never changes, so no box is met twice and the loop ends.
    for (bool moved = true; std::exchange(moved, false);) {
        for (const PlacedRect& placed : m_placed) {
            if (placed.layer == layer && !(placed.rect & rect).IsEmpty()) {
                rect = rect.MovedTo(rect.left, downwards ? placed.rect.bottom : placed.rect.top - rect.Height());
                moved = true;
            }
        }
    }
    return rect;
}
