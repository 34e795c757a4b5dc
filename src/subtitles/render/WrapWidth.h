#pragma once

#include "subtitles/render/Units.h"

#include <optional>
#include <span>
#include <vector>

enum class WrapStyle {
    Balanced,
    AtTheLimit,
    None,
    BalancedWiderBelow,
};

/// The widths of a paragraph's words, to find the next one that still fits in a few steps however many there are.
class WidthTree {
public:
    explicit WidthTree(std::span<const Eighths> widths);

    Eighths WidthAt(size_t index) const;
    size_t Count() const { return m_count; }

    /// The first word from `from` on whose width lies strictly between the two, if any.
    std::optional<size_t> FirstBetween(size_t from, Eighths above, Eighths below) const;

    /// How many widths and ranges of widths have been looked at: the work done, which a paragraph of n words keeps
    /// near n log n.
    size_t Steps() const { return m_steps; }

private:
    std::optional<size_t> Find(size_t node, size_t first, size_t end, size_t from, Eighths above, Eighths below) const;

    size_t m_count;
    size_t m_leaves;
    std::vector<Eighths> m_least;
    std::vector<Eighths> m_most;
    mutable size_t m_steps = 0;
};

/// The limit for the next line of a paragraph whose words from `from` on are `full` wide. In the balanced styles,
/// words are taken while the width is below the width of lines of equal width, each only where it keeps the width
/// within what is available; with wider lines below, the last word looked at is left to them.
Eighths WrapWidth(WrapStyle style, const WidthTree& widths, size_t from, Eighths full, Eighths available);
