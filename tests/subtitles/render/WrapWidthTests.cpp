// The balanced width of the next line, found in a few steps, against the rule written out word by word.

#include "subtitles/render/WrapWidth.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>

namespace {

/// The rule as it reads: words are looked at one by one from `from` while the width is below the target, each
/// added only where it keeps the width within what is available.
Eighths PlainWrapWidth(WrapStyle style, std::span<const Eighths> words, Eighths available)
{
    if (style == WrapStyle::None)
        return INT64_MAX;
    if ((style != WrapStyle::Balanced && style != WrapStyle::BalancedWiderBelow) || available <= 0)
        return available;
    const Eighths full = std::accumulate(words.begin(), words.end(), Eighths(0));
    const Eighths target = full / (std::abs(full) / available + 1);
    Eighths width = 0;
    Eighths last = 0;
    size_t next = 0;
    for (; next < words.size() && width < target; ++next) {
        last = words[next];
        if (std::abs(width + last) < std::abs(available))
            width += last;
    }
    return style == WrapStyle::BalancedWiderBelow && next < words.size() ? width - last : width;
}

TEST(WrapWidth, BreaksWhereTheRuleBreaksFromEveryWord)
{
    const std::vector<std::vector<Eighths>> paragraphs = {
        {},
        {80},
        {25, 5, 25, 5, 25, 5, 25},
        {40, 40, 40, 40, 40, 40, 40, 40, 40, 40},
        {30, 4, 300, 4, 30, 4, 30},         // a word wider than the line
        {-60, 16, -60, 16, 40, 16, 40, 16}, // letters drawn back over each other
        {-500, 16, 16, 16},                 // a paragraph narrower than nothing
        {100, 100, 100, 100},               // each as wide as the line
        {99, 1, 99, 1, 99, 1, 99},          // words that just fit and just do not
        {0, 0, 50, 0, 0, 50},
        {70, -20, 70, -20, 70, -20, 70, -20, 70},
        {16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16, 4, 16},
    };
    for (const Eighths available : {-10, 0, 1, 60, 99, 100, 101, 250, 10'000}) {
        for (const WrapStyle style :
             {WrapStyle::Balanced, WrapStyle::AtTheLimit, WrapStyle::None, WrapStyle::BalancedWiderBelow}) {
            for (size_t p = 0; p < paragraphs.size(); ++p) {
                const std::span<const Eighths> words = paragraphs[p];
                const WidthTree widths(words);
                for (size_t from = 0; from <= words.size(); ++from) {
                    const auto rest = words.subspan(from);
                    const Eighths full = std::accumulate(rest.begin(), rest.end(), Eighths(0));
                    EXPECT_EQ(WrapWidth(style, widths, from, full, available), PlainWrapWidth(style, rest, available))
                        << "paragraph " << p << " from word " << from << ", " << available << " available, style "
                        << int(style);
                }
            }
        }
    }
}

/// The steps that breaking a paragraph of `count` short words and spaces into lines takes.
size_t StepsToBreak(size_t count)
{
    std::vector<Eighths> words(count);
    for (size_t i = 0; i < count; ++i)
        words[i] = i % 2 ? 4 : 16;
    const WidthTree widths(words);
    Eighths remaining = std::accumulate(words.begin(), words.end(), Eighths(0));
    for (size_t from = 0; from < count;) {
        const Eighths limit = WrapWidth(WrapStyle::Balanced, widths, from, remaining, 1000);
        Eighths width = words[from];
        size_t end = from + 1;
        for (; end < count && width + words[end] <= limit; ++end)
            width += words[end];
        remaining -= width;
        from = end;
    }
    return widths.Steps();
}

TEST(WrapWidth, GrowsWithTheWordsNotWithTheirSquare)
{
    // Short words of one width fill each line's target to within less than a word: the rest of the paragraph holds
    // no word that fits, which must be seen without looking at each.
    const size_t few = StepsToBreak(2'000);
    const size_t many = StepsToBreak(16'000);
    EXPECT_LT(many, 16 * few) << few << " steps for 2,000 words, " << many << " for 16,000";
}

} // namespace
