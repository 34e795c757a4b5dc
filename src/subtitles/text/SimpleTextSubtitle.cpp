/*
 * Keeps a subtitle's entries and cuts the time line into segments that list the entries visible in
 * each. Bulk loading goes through Append and then one CreateSegments, while Add splits and extends
 * the existing segments for a single entry. Segments hold indices into the entry list, so
 * reordering it or changing its times calls for a rebuild, as Sort and ConvertToTimeBased do.
 * Lookups take milliseconds and convert stored frame numbers on the way. An entry finds its style
 * by name, with "Default" as the fallback, and that style's character set governs its byte text.
 */
#include "subtitles/text/SimpleTextSubtitle.h"

#include "subtitles/text/EntryText.h"
#include "subtitles/text/SubtitleMessages.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <set>

namespace {

// Gives -1 without a positive rate. The clamp comes before the cast, because converting a double
// that int cannot hold is undefined. Frame 1 at 24 fps is 41.67 ms: 41 as it stands, 42 with a
// rounding of 0.5.
int FramesToMilliseconds(int frames, double fps, double rounding = 0)
{
    return fps > 0 ? int(std::clamp<double>(frames * 1000.0 / fps + rounding, INT_MIN, INT_MAX)) : -1;
}

template <class Item>
const Item* ItemAt(const std::vector<Item>& items, int index)
{
    return index >= 0 && index < std::ssize(items) ? &items[index] : nullptr;
}

/// "Title" is followed by "Title2", and "Title3" by "Title4".
QString NextFreeName(const CSTSStyleMap& styles, const QString& name)
{
    qsizetype digitsStart = name.size();
    while (digitsStart > 0 && name[digitsStart - 1].isDigit())
        --digitsStart;
    // Digits too many for an int leave `numbered` false, and the whole name then becomes the base.
    // The count is 64 bits wide, so the step past the largest int does not overflow.
    bool numbered = false;
    const int64_t last = name.sliced(digitsStart).toInt(&numbered);
    const QString base = numbered ? name.first(digitsStart) : name;
    for (int64_t number = numbered ? last + 1 : 2;; ++number) {
        if (const QString candidate = base + QString::number(number); !styles.contains(candidate))
            return candidate;
    }
}

} // namespace

void CSimpleTextSubtitle::Assign(const CSimpleTextSubtitle& other)
{
    // Clearing first would empty the source when a subtitle is assigned to itself.
    if (this == &other)
        return;
    Clear();
    SubtitleScript::operator=(other);
    m_segments = other.m_segments;
}

void CSimpleTextSubtitle::Clear()
{
    screenSize = {0, 0};
    styles.clear();
    entries.clear();
    m_segments.clear();
}

bool CSimpleTextSubtitle::Append(STSEntry entry)
{
    entry.text = TrimEntryText(entry.text, entry.unicode).toString();
    // An entry that starts and ends at the same time is kept, though no segment will list it.
    if (entry.text.isEmpty() || entry.start > entry.end)
        return false;
    // Carriage returns go first, so that a CR LF pair leaves one line break tag.
    entry.text.remove(u'\r').replace(u'\n', kLineBreakTag);
    entry.style = entry.style.isEmpty() ? kDefaultStyleName : WithoutLeadingAsterisks(entry.style);
    if (entry.readOrder < 0)
        entry.readOrder = int(entries.size());
    entries.push_back(std::move(entry));
    return true;
}

// After the splits, each segment lies wholly inside or outside the new entry. The loop walks from
// its start to its end, joins the segments inside and fills gaps with new ones. With [0, 10) and
// [20, 30), adding 5 to 25 splits both, joins [5, 10), inserts [10, 20) and joins [20, 25).
void CSimpleTextSubtitle::Add(STSEntry entry)
{
    if (!Append(std::move(entry)))
        return;
    const STSEntry& added = entries.back();
    SplitSegmentAt(added.start);
    SplitSegmentAt(added.end);

    auto segment = std::ranges::lower_bound(m_segments, added.start, {}, &STSTimeSegment::start);
    for (int time = added.start; time < added.end; time = (segment++)->end) {
        const int gapEnd = segment == m_segments.end() ? added.end : std::min(segment->start, added.end);
        if (time < gapEnd)
            segment = m_segments.insert(segment, {time, gapEnd});
        const auto readLater = [&](int index) { return entries[index].readOrder > added.readOrder; };
        // Goes behind entries of equal read order. In a full segment the last one read drops out,
        // which may be the new entry itself.
        segment->entries.insert(std::ranges::find_if(segment->entries, readLater), int(entries.size()) - 1);
        if (segment->entries.size() > STSTimeSegment::kMostEntries)
            segment->entries.pop_back();
    }
}

void CSimpleTextSubtitle::SplitSegmentAt(int time)
{
    // Finds the first segment that ends after `time`. If that one starts at `time` or later, the
    // time is a boundary already or lies in a gap, and there is nothing to split.
    const auto segment = std::ranges::upper_bound(m_segments, time, {}, &STSTimeSegment::end);
    if (segment == m_segments.end() || segment->start >= time)
        return;
    STSTimeSegment before = *segment;
    before.end = segment->start = time;
    // Inserting invalidates iterators into the segments, which is why Add looks up its place only
    // after both splits.
    m_segments.insert(segment, std::move(before));
}

// Every start and end becomes a boundary: entries 0 to 10 and 5 to 20 give [0, 5), [5, 10) and
// [10, 20). Stretches that no entry covers become segments with an empty list.
void CSimpleTextSubtitle::CreateSegments()
{
    std::vector<int> times;
    for (const STSEntry& entry : entries)
        times.insert(times.end(), {entry.start, entry.end});
    std::ranges::sort(times);

    m_segments.clear();
    for (size_t i = 1; i < times.size(); ++i) {
        if (times[i] != times[i - 1])
            m_segments.push_back({times[i - 1], times[i]});
    }
    // In read order, so that a segment that is full holds those read first. A full segment is passed over in a step
    // or two, however many entries span it.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](int index) { return entries[index].readOrder; });
    std::vector<size_t> open(m_segments.size() + 1); ///< The first segment from each on that is not full.
    std::iota(open.begin(), open.end(), 0);
    const auto firstOpen = [&](size_t at) {
        // Follows the links to a segment that has room and shortens the path as it goes. The extra
        // last element links to itself, so the walk ends even when all the later segments are
        // full.
        while (open[at] != at)
            at = open[at] = open[open[at]];
        return at;
    };
    for (const int index : order) {
        // The entry's start is itself a boundary, so this search lands exactly on its first
        // segment, if it has any length.
        const auto first = std::ranges::lower_bound(m_segments, entries[index].start, {}, &STSTimeSegment::start);
        for (size_t at = firstOpen(size_t(first - m_segments.begin()));
             at < m_segments.size() && m_segments[at].end <= entries[index].end; at = firstOpen(at + 1)) {
            m_segments[at].entries.push_back(index);
            if (m_segments[at].entries.size() == STSTimeSegment::kMostEntries)
                open[at] = at + 1;
        }
    }
    OnEntriesChanged();
}

void CSimpleTextSubtitle::Sort(bool byReadOrder)
{
    if (byReadOrder)
        std::ranges::sort(entries, {}, &STSEntry::readOrder);
    else
        std::ranges::sort(entries, {}, [](const STSEntry& e) { return std::tuple(e.start, e.layer, e.readOrder); });
    CreateSegments();
}

// Does nothing without a positive rate, or when times are milliseconds already, so a second call
// cannot scale them twice. It rounds to the nearest millisecond, whereas ToMilliseconds cuts the
// fraction off.
void CSimpleTextSubtitle::ConvertToTimeBased(double fps)
{
    if (timeMode == SubtitleTimeMode::TimeBased || !(fps > 0))
        return;
    for (STSEntry& entry : entries) {
        entry.start = FramesToMilliseconds(entry.start, fps, 0.5);
        entry.end = FramesToMilliseconds(entry.end, fps, 0.5);
    }
    timeMode = SubtitleTimeMode::TimeBased;
    CreateSegments();
}

int CSimpleTextSubtitle::ToMilliseconds(int time, double fps) const
{
    return timeMode == SubtitleTimeMode::TimeBased ? time : FramesToMilliseconds(time, fps);
}

int CSimpleTextSubtitle::EntryStartTime(int index, double fps) const
{
    return ItemAt(entries, index) ? ToMilliseconds(entries[index].start, fps) : -1;
}

int CSimpleTextSubtitle::EntryEndTime(int index, double fps) const
{
    return ItemAt(entries, index) ? ToMilliseconds(entries[index].end, fps) : -1;
}

int CSimpleTextSubtitle::SegmentStartTime(int index, double fps) const
{
    return GetSegment(index) ? ToMilliseconds(m_segments[index].start, fps) : -1;
}

int CSimpleTextSubtitle::SegmentEndTime(int index, double fps) const
{
    return GetSegment(index) ? ToMilliseconds(m_segments[index].end, fps) : -1;
}

const STSTimeSegment* CSimpleTextSubtitle::GetSegment(int index) const
{
    return ItemAt(m_segments, index);
}

// Depends on entries in order of start, as Sort leaves them by default. With starts 1000, 1000 and
// 3000, time 1000 gives 0, time 2000 gives 1 and time 500 gives -1.
int CSimpleTextSubtitle::SearchSub(int time, double fps) const
{
    const auto startOf = [&](const STSEntry& entry) { return ToMilliseconds(entry.start, fps); };
    const auto found = std::ranges::lower_bound(entries, time, {}, startOf);
    const int index = int(found - entries.begin());
    return found != entries.end() && startOf(*found) == time ? index : index - 1;
}

// With segments [0, 1000) and [2000, 3000), time 500 gives index 0 and its segment, 1500 gives
// index 0 and null, and 3000 gives index 2 and null. The pointer leads into the segment list and
// is good only until that list changes.
CSimpleTextSubtitle::SegmentSearch CSimpleTextSubtitle::SearchSegment(int time, double fps) const
{
    const auto startOf = [&](const STSTimeSegment& segment) { return ToMilliseconds(segment.start, fps); };
    const int index = int(std::ranges::upper_bound(m_segments, time, {}, startOf) - m_segments.begin()) - 1;
    if (index < 0)
        return {};
    if (time >= SegmentEndTime(index, fps))
        return {index + 1 == std::ssize(m_segments) ? index + 1 : index};
    return {index, m_segments[index].entries.empty() ? nullptr : &m_segments[index]};
}

// The newcomer takes the name. If "Default" exists and differs, the old style becomes "Default2"
// and the entries present follow it, so they look as before.
void CSimpleTextSubtitle::AddStyle(QString styleName, const STSStyle& style)
{
    if (styleName.isEmpty())
        styleName = kDefaultStyleName;
    // This reference stays valid when the new name is added below, since a std::map does not move
    // its elements.
    STSStyle& stored = styles.try_emplace(styleName, style).first->second;
    if (stored == style)
        return;

    const QString newName = NextFreeName(styles, styleName);
    styles[newName] = std::exchange(stored, style);
    for (STSEntry& entry : entries) {
        if (entry.style == styleName)
            entry.style = newName;
    }
}

// The source is taken by value, so passing this subtitle's own styles works even though they are
// cleared first.
void CSimpleTextSubtitle::CopyStylesFrom(CSTSStyleMap source, bool append)
{
    if (!append)
        styles.clear();
    for (const auto& [styleName, style] : source)
        AddStyle(styleName, style);
}

STSStyle& CSimpleTextSubtitle::CreateDefaultStyle(int charSet)
{
    const auto [style, created] = styles.try_emplace(kDefaultStyleName, STSStyle{.charSet = charSet});
    // SaveAs reads this flag and writes no style file for a default that was only generated.
    usingGeneratedDefaultStyle = created;
    return style->second;
}

STSStyle* CSimpleTextSubtitle::GetStyle(int index)
{
    auto style = styles.find(entries.at(index).style);
    if (style == styles.end())
        style = styles.find(kDefaultStyleName);
    return style == styles.end() ? nullptr : &style->second;
}

// Unlike GetStyle it always yields a style: the entry's own, else "Default", else a plain
// STSStyle.
STSStyle CSimpleTextSubtitle::GetStyleCopy(int index) const
{
    const STSStyle defaultStyle = GetDefaultStyle().value_or(STSStyle());
    const auto own = styles.find(entries.at(index).style);
    STSStyle style = own == styles.end() ? defaultStyle : own->second;
    if (style.relativeTo == STSStyle::kRelativeAsDefaultStyle)
        style.relativeTo = defaultStyle.relativeTo;
    return style;
}

bool CSimpleTextSubtitle::SetDefaultStyle(const STSStyle& style)
{
    if (!styles.contains(kDefaultStyleName))
        return false;
    styles[kDefaultStyleName] = style;
    usingGeneratedDefaultStyle = false;
    return true;
}

std::optional<STSStyle> CSimpleTextSubtitle::GetDefaultStyle() const
{
    const auto style = styles.find(kDefaultStyleName);
    return style == styles.end() ? std::nullopt : std::optional(style->second);
}

// "Default" should exist by now, as OpenFile ensures, or entries that already name it would be
// reported too. Each unknown name is reported once. After Cancel the warnings stop, but the
// renaming goes on.
void CSimpleTextSubtitle::ResetUnknownStyles()
{
    const QString warning = "Unknown style found: \"%1\", changed to \"Default\"!\n\n"
                            "Press Cancel to ignore further warnings.";
    std::set<QString> reported;
    bool warn = true;
    for (STSEntry& entry : entries) {
        if (styles.contains(entry.style))
            continue;
        if (warn && reported.insert(entry.style).second)
            warn = CurrentSubtitleMessages().showWarning("Warning", warning.arg(entry.style));
        entry.style = kDefaultStyleName;
    }
}

void CSimpleTextSubtitle::SetEntryUnicode(int index, bool unicode)
{
    STSEntry& entry = entries.at(index);
    // The conversion must come before the flag changes, because both getters read the flag to
    // learn the text's present form.
    entry.text = unicode ? GetStrW(index, true) : GetStrCodePage(index, true);
    entry.unicode = unicode;
}

QString CSimpleTextSubtitle::GetStrW(int index, bool keepTags) const
{
    const STSEntry& entry = entries.at(index);
    const QString text = entry.unicode ? entry.text : TaggedTextFromCodePage(entry.text, GetCharSet(index));
    return keepTags ? text : StripOverrideTags(text, true, kDefaultCharSet);
}

QString CSimpleTextSubtitle::GetStrCodePage(int index, bool keepTags) const
{
    const STSEntry& entry = entries.at(index);
    const int charSet = GetCharSet(index);
    const QString text = entry.unicode ? TaggedTextToCodePage(entry.text, charSet) : entry.text;
    // Stripping byte text needs the character set, as the second byte of a double-byte character
    // can look like a backslash.
    return keepTags ? text : StripOverrideTags(text, false, charSet);
}

QByteArray CSimpleTextSubtitle::GetStrA(int index, bool keepTags) const
{
    // Each unit holds one byte, and Latin-1 maps the values 0 to 255 to themselves.
    return GetStrCodePage(index, keepTags).toLatin1();
}

// Stores the text under the caller's form first, then lets SetEntryUnicode convert it back to the
// form the entry had.
void CSimpleTextSubtitle::SetStr(int index, QString text, bool unicode)
{
    STSEntry& entry = entries.at(index);
    const bool ownForm = entry.unicode;
    entry.text = text.replace(u'\n', kLineBreakTag);
    entry.unicode = unicode;
    SetEntryUnicode(index, ownForm);
}
