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

/// The widths of a paragraph's words, to find the next one that still fits in a few steps however many there are.
class WidthTree {
public:
    explicit WidthTree(WordSpan words) : m_leaves(std::bit_ceil(std::max<size_t>(words.size(), 1)))
    {
        m_least.assign(2 * m_leaves, INT64_MAX);
        m_most.assign(2 * m_leaves, INT64_MIN);
        for (size_t i = 0; i < words.size(); ++i)
            m_least[m_leaves + i] = m_most[m_leaves + i] = words[i]->Width();
        for (size_t node = m_leaves - 1; node > 0; --node) {
            m_least[node] = std::min(m_least[2 * node], m_least[2 * node + 1]);
            m_most[node] = std::max(m_most[2 * node], m_most[2 * node + 1]);
        }
    }

    Eighths WidthAt(size_t index) const { return m_least[m_leaves + index]; }

    /// The first word from `from` on whose width lies strictly between the two, if any.
    std::optional<size_t> FirstBetween(size_t from, Eighths above, Eighths below) const
    {
        return Find(1, 0, m_leaves, from, above, below);
    }

private:
    std::optional<size_t> Find(size_t node, size_t first, size_t end, size_t from, Eighths above, Eighths below) const
    {
        if (end <= from || m_least[node] >= below || m_most[node] <= above)
            return std::nullopt;
        if (end - first == 1)
            return first;
        const size_t middle = (first + end) / 2;
        if (auto found = Find(2 * node, first, middle, from, above, below))
            return found;
        return Find(2 * node + 1, middle, end, from, above, below);
    }

    size_t m_leaves;
    std::vector<Eighths> m_least;
    std::vector<Eighths> m_most;
};

/// The limit for the next line of a paragraph whose words from `from` on are `full` wide. Words are taken while the
/// width is below the target, each only where it keeps the width within what is available.
Eighths WrapWidth(WrapStyle style, const WidthTree& widths, size_t from, size_t count, Eighths full, Eighths available)
{
    if (style == WrapStyle::None)
        return INT64_MAX;
    if ((style != WrapStyle::Balanced && style != WrapStyle::BalancedWiderBelow) || available <= 0)
        return available;

    const Eighths target = full / (std::abs(full) / available + 1);
    Eighths width = 0;
    Eighths last = 0;
    size_t next = from;
    while (next < count && width < target) {
        // |width + word| < available, found without looking at each word that does not fit.
        const std::optional<size_t> fitting = widths.FirstBetween(next, -available - width, available - width);
        if (!fitting) {
            next = count;
            break;
        }
        last = widths.WidthAt(*fitting);
        width += last;
        next = *fitting + 1;
    }
    return style == WrapStyle::BalancedWiderBelow && next < count ? width - last : width;
}

/// How many words the next line takes: whole groups of spaces or of words that touch, and at least one such group.
size_t CountFitting(WordSpan words, Eighths limit)
{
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
    const WidthTree widths(words);
    const size_t count = words.size();
    Eighths remaining = WidthOf(words);
    do {
        const size_t from = count - words.size();
        const WordSpan taken =
            words.first(CountFitting(words, WrapWidth(style, widths, from, count, remaining, available)));
        words = words.subspan(taken.size());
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
    return halves == 0 ? from : halves == 1 ? (from + to - length + 1) / 2 : to - length;
}

} // namespace

void CSubtitle::BuildFadeMask(QSize pixels, WordCache& cache)
{
    const bool fadesSides = banner && banner->fadeWidth > 0;
    if (!fadesSides && !(scroll && scroll->fadeHeight > 0))
        return;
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
    std::erase_if(m_placed, [&](const PlacedRect& placed) {
        return std::abs(placed.segment - segment) > 1 || std::ranges::find(entries, placed.entry) == entries.end();
    });
    for (PlacedRect& placed : m_placed)
        placed.segment = segment;
}

Box CScreenLayoutAllocator::PlaceRect(const CSubtitle& subtitle, int segment, int entry, int layer)
{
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
