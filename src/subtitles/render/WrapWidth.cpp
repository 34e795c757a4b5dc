/*
 * Chooses the width limit for the next line of a paragraph. The balanced styles gather words until
 * a line reaches its even share, using a tree of least and greatest widths to leap over words that
 * do not fit.
 */
#include "subtitles/render/WrapWidth.h"

#include <bit>

WidthTree::WidthTree(std::span<const Eighths> widths)
    : m_count(widths.size()), m_leaves(std::bit_ceil(std::max<size_t>(widths.size(), 1)))
{
    // Unused leaves keep these extremes, which no search matches. Five widths take leaves 8 to 12
    // of 16 nodes, 13 to 15 stay unused, and node 1 covers them all.
    m_least.assign(2 * m_leaves, INT64_MAX);
    m_most.assign(2 * m_leaves, INT64_MIN);
    std::copy(widths.begin(), widths.end(), m_least.begin() + ptrdiff_t(m_leaves));
    std::copy(widths.begin(), widths.end(), m_most.begin() + ptrdiff_t(m_leaves));
    for (size_t node = m_leaves - 1; node > 0; --node) {
        m_least[node] = std::min(m_least[2 * node], m_least[2 * node + 1]);
        m_most[node] = std::max(m_most[2 * node], m_most[2 * node + 1]);
    }
}

Eighths WidthTree::WidthAt(size_t index) const
{
    ++m_steps;
    return m_least[m_leaves + index];
}

std::optional<size_t> WidthTree::FirstBetween(size_t from, Eighths above, Eighths below) const
{
    return Find(1, 0, m_leaves, from, above, below);
}

std::optional<size_t> WidthTree::Find(size_t node, size_t first, size_t end, size_t from, Eighths above,
                                      Eighths below) const
{
    ++m_steps;
    // For a range this only rules out what cannot match; at a leaf both bounds are the width
    // itself, so the test is exact.
    if (end <= from || m_least[node] >= below || m_most[node] <= above)
        return std::nullopt;
    if (end - first == 1)
        return first;
    const size_t middle = (first + end) / 2;
    if (auto found = Find(2 * node, first, middle, from, above, below))
        return found;
    return Find(2 * node + 1, middle, end, from, above, below);
}

Eighths WrapWidth(WrapStyle style, const WidthTree& widths, size_t from, Eighths full, Eighths available)
{
    if (style == WrapStyle::None)
        return INT64_MAX;
    // Returning here also keeps the division below from dividing by zero.
    if ((style != WrapStyle::Balanced && style != WrapStyle::BalancedWiderBelow) || available <= 0)
        return available;

    const size_t count = widths.Count();
    // With 1000 in all and 450 available this is 1000 / 3 = 333. Ten words of 100 are taken up to
    // 400; with wider lines below, the limit returned is 300.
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
