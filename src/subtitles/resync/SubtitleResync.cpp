/*
 * Retimes subtitles by keeping a copy of them beside lists of original and new times and of flags,
 * all sharing one row index. Edits change only the times and flags; UpdatePreview then works out
 * the times of the copied entries, segment by segment, by shifting them or by interpolating
 * between the rows that were moved. ModStart, ModEnd, SetCheck, DuplicateRow and RemoveRow do not
 * call it, so the copy shows their effect only after the caller does. Saving writes the copy.
 */
#include "subtitles/resync/SubtitleResync.h"

#include "subtitles/vobsub/VobSubResync.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// Reads as "%d" does, but a number too long for an int is no number.
std::optional<int> ReadInt(const QString& text, qsizetype& at)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    const qsizetype first = at;
    int64_t value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        value = value * 10 + (text[at++].unicode() - u'0');
        // One more than the largest int is let through here because -2147483648 is valid; without
        // a minus sign it is refused below. Stopping this early also keeps the 64-bit value from
        // overflowing.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (at == first)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

int32_t ToMs(double value)
{
    // Converting a double outside the range of the integer is undefined, so it is clamped first.
    // Fractions are dropped toward zero: -1.7 becomes -1.
    return int32_t(std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

} // namespace

void CSubtitleResync::Clear()
{
    m_copy.Clear();
    m_copy.entries.clear();
    m_copy.CreateSegments();
    m_mode = Mode::None;
    m_currentSegment = -1;
    m_times.clear();
    m_flags.clear();
}

void CSubtitleResync::LoadText(const CSimpleTextSubtitle& source, double fps)
{
    Clear();
    m_copy.Assign(source);
    // Converting and sorting come before RebuildRows, which copies the times of the entries and
    // takes their order as that of the rows.
    m_copy.ConvertToTimeBased(fps);
    m_copy.Sort(true);
    m_mode = Mode::Text;
    RebuildRows();
}

void CSubtitleResync::LoadVobSub(CVobSubFile& file)
{
    Clear();
    m_mode = Mode::VobSub;
    for (STSEntry& entry : VobSubResyncEntries(file)) {
        entry.style = kDefaultStyleName;
        m_copy.entries.push_back(std::move(entry));
    }
    m_copy.CreateDefaultStyle(kDefaultCharSet);
    m_copy.CreateSegments();
    RebuildRows();
}

void CSubtitleResync::RebuildRows()
{
    const size_t count = m_copy.entries.size();
    m_times.assign(count, {});
    m_flags.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const STSEntry& entry = m_copy.entries[i];
        // Original and new times start out equal, so no row counts as shifted.
        m_times[i] = {entry.start, entry.start, entry.end, entry.end};
        // A start earlier than that of the row before begins a new segment: with starts of 1000,
        // 5000 and 2000, the third row gets the break. Equal starts stay together.
        if (i > 0 && entry.start < m_times[i - 1].orgStart)
            m_flags[i] = kSegmentBreak;
    }
    UpdatePreview();
}

// Rebuilds the flags of a row, keeping only its segment break. A time that was set outranks one
// that merely differs from the original, and the difference is read from the row, so the times
// must be changed before this is called.
void CSubtitleResync::SetCheck(int row, bool startSet, bool endSet)
{
    if (row < 0 || row >= RowCount())
        return;
    const ResyncTimes& t = m_times[size_t(row)];
    uint32_t& flags = m_flags[size_t(row)];
    flags = (flags & kSegmentBreak) |
            (startSet                   ? kStartSet
             : t.orgStart != t.newStart ? kStartShifted
                                        : 0) |
            (endSet                 ? kEndSet
             : t.orgEnd != t.newEnd ? kEndShifted
                                    : 0);
}

int CSubtitleResync::ShownStart(int row) const
{
    const ResyncTimes& t = Times(row);
    return Flags(row) & kStartSet ? t.newStart : t.orgStart;
}

int CSubtitleResync::ShownEnd(int row) const
{
    const ResyncTimes& t = Times(row);
    return Flags(row) & kEndSet ? t.newEnd : t.orgEnd;
}

// Sets the start of a row, or with `reset` takes that setting back. An end that is not set follows
// and keeps the original duration: for a row from 1000 to 3000, a start of 1500 moves the end to
// 3500. With the end set to 4000, a reset derives the start from it, 4000 - 2000 = 2000.
bool CSubtitleResync::ModStart(int row, int time, bool reset)
{
    // at() throws for a row out of range, negative ones included, before anything is changed; the
    // unchecked access to the flags relies on it.
    ResyncTimes& t = m_times.at(size_t(row));
    const bool endSet = m_flags[size_t(row)] & kEndSet;
    const bool changed = time != t.newStart;
    t.newStart = time;
    if (!endSet)
        t.newEnd = t.orgEnd + (time - t.orgStart);
    else if (reset)
        t.newStart = t.newEnd - (t.orgEnd - t.orgStart);
    SetCheck(row, !reset, endSet);
    return changed;
}

// The mirror of ModStart. An end of 3600 for a row from 1000 to 3000 moves a start that is not set
// to 1600, and SetCheck marks it as shifted, which is enough to make the row an anchor in
// UpdatePreview.
bool CSubtitleResync::ModEnd(int row, int time, bool reset)
{
    ResyncTimes& t = m_times.at(size_t(row));
    const bool startSet = m_flags[size_t(row)] & kStartSet;
    const bool changed = time != t.newEnd;
    t.newEnd = time;
    if (!startSet)
        t.newStart = t.orgStart + (time - t.orgEnd);
    else if (reset)
        t.newEnd = t.orgEnd + (t.newStart - t.orgStart);
    SetCheck(row, startSet, !reset);
    return changed;
}

// Places the rows from `from` up to, but not including, `to` on the straight line through the
// anchors i0 and i1; rows outside the anchors are extrapolated. With anchors moved from 1000 to
// 2000 and from 5000 to 10000 the slope is 2, so a start of 3000 becomes 2000 * 2 + 2000 = 6000.
void CSubtitleResync::ComputeRows(int from, int to, int i0, int i1)
{
    const ResyncTimes& a = m_times[size_t(i0)];
    const ResyncTimes& b = m_times[size_t(i1)];
    const int32_t ti0 = a.orgStart;
    const int64_t ds = int64_t(b.orgStart) - ti0;
    const double m = ds == 0 ? 0 : double(int64_t(b.newStart) - a.newStart) / double(ds);
    for (int j = from; j < to; ++j) {
        const ResyncTimes& t = m_times[size_t(j)];
        STSEntry& entry = m_copy.entries[size_t(j)];
        const bool endSet = m_flags[size_t(j)] & kEndSet;
        if (ds == 0) {
            entry.start = ti0;
            entry.end = endSet ? t.newEnd : t.orgEnd - t.orgStart + ti0;
            continue;
        }
        // The differences are taken in 64 bits, as two 32-bit times can lie further apart than an
        // int can hold.
        entry.start = ToMs(double(int64_t(t.orgStart) - ti0) * m + a.newStart);
        if (endSet)
            entry.end = t.newEnd;
        else if (m_mode == Mode::VobSub)
            entry.end = entry.start + (t.orgEnd - t.orgStart);
        else
            entry.end = entry.start + ToMs(double(int64_t(t.orgEnd) - t.orgStart) * m);
    }
}

void CSubtitleResync::UpdatePreview()
{
    if (m_mode == Mode::None)
        return;
    const int count = RowCount();
    std::vector<int> anchors;
    for (int first = 0; first < count;) {
        // Starting after the first row keeps its own break from ending the segment at once, so
        // each pass advances by at least one row.
        int last = first + 1;
        while (last < count && !(m_flags[size_t(last)] & kSegmentBreak))
            ++last;
        anchors.clear();
        for (int j = first; j < last; ++j)
            if (m_flags[size_t(j)] & (kStartSet | kStartShifted))
                anchors.push_back(j);
        if (anchors.empty()) {
            for (int j = first; j < last; ++j) {
                m_copy.entries[size_t(j)].start = m_times[size_t(j)].orgStart;
                m_copy.entries[size_t(j)].end = m_times[size_t(j)].orgEnd;
            }
        } else if (anchors.size() == 1) {
            // A single anchor gives no slope, so the whole segment moves by its offset, except for
            // ends that were set.
            const ResyncTimes& k = m_times[size_t(anchors[0])];
            const int dt = k.newStart - k.orgStart;
            for (int j = first; j < last; ++j) {
                const ResyncTimes& t = m_times[size_t(j)];
                m_copy.entries[size_t(j)].start = t.orgStart + dt;
                m_copy.entries[size_t(j)].end = m_flags[size_t(j)] & kEndSet ? t.newEnd : t.orgEnd + dt;
            }
        } else {
            // Rows before the second anchor use the first pair, and rows from the last anchor on
            // use the last pair. With anchors 2, 5 and 9 among 12 rows, the calls cover rows 0 to
            // 4, 5 to 8 and 9 to 11.
            int next = first;
            for (size_t p = 0; p + 1 < anchors.size(); ++p) {
                ComputeRows(next, anchors[p + 1], anchors[p], anchors[p + 1]);
                next = anchors[p + 1];
            }
            ComputeRows(next, last, anchors[anchors.size() - 2], anchors.back());
        }
        first = last;
    }
    // SetTime searches these segments, which must match the new entry times.
    m_copy.CreateSegments();
}

// Takes a time in units of 100 ns, 10,000 to the millisecond, and tells whether another segment,
// or none, is now current.
bool CSubtitleResync::SetTime(int64_t rt)
{
    m_currentTime = rt;
    const auto found = m_copy.SearchSegment(int(rt / 10'000), 25.0);
    const int segment = found.segment ? found.index : -1;
    const bool changed = segment != m_currentSegment;
    m_currentSegment = segment;
    return changed;
}

int CSubtitleResync::FindNearestSub(int64_t& rt, bool forward) const
{
    // The millisecond moves a search that begins exactly on a start to a neighbouring row. With
    // starts of 1000, 2000 and 3000 and a time of 2000, forward finds row 2 and backward finds row
    // 0.
    const int32_t t = int32_t(rt / 10'000) + (forward ? 1 : -1);
    if (m_times.empty()) {
        // Without rows the time moves by five seconds, though not below zero, and -2 tells this
        // from a row.
        rt = std::max<int64_t>(rt + (forward ? 50'000'000 : -50'000'000), 0);
        return -2;
    }
    if (t < m_times[0].newStart) {
        rt = int64_t(m_times[0].newStart) * 10'000;
        return 0;
    }
    for (int j = 1; j < RowCount(); ++j) {
        if (m_times[size_t(j - 1)].newStart <= t && t < m_times[size_t(j)].newStart) {
            const int row = forward ? j : j - 1;
            rt = int64_t(m_times[size_t(row)].newStart) * 10'000;
            return row;
        }
    }
    // No pair of neighbouring starts encloses the time, as after the last start; `rt` is left as
    // it was.
    return -1;
}

bool CSubtitleResync::ShiftStartTimes(int row, int delta, int64_t& rt)
{
    if (row < 0 || row >= RowCount())
        return false;
    // The row must still start after the previous one ends. With that end at 3000 and a start of
    // 3500, a delta of -500 is refused and -499 accepted.
    if (row > 0 && int64_t(m_times[size_t(row - 1)].newEnd) >= int64_t(m_times[size_t(row)].newStart) + delta)
        return false;
    for (size_t j = size_t(row); j < m_times.size(); ++j) {
        ResyncTimes& t = m_times[j];
        // Original and new times move together, so their differences, and the flags that rest on
        // them, stay valid.
        t.orgStart += delta;
        t.newStart += delta;
        t.orgEnd += delta;
        t.newEnd += delta;
    }
    UpdatePreview();
    rt = int64_t(m_times[size_t(row)].newStart) * 10'000;
    return true;
}

void CSubtitleResync::DuplicateRow(int row)
{
    const size_t at = size_t(row);
    // at() throws for a missing row before any of the three lists is changed, which keeps them
    // equal in length.
    const STSEntry entry = m_copy.entries.at(at);
    m_copy.entries.insert(m_copy.entries.begin() + row + 1, entry);
    m_times.insert(m_times.begin() + row + 1, m_times[at]);
    m_flags.insert(m_flags.begin() + row + 1, m_flags[at]);
}

// The row must exist, since erase does not check. All three lists lose it, or later rows would
// pair with the wrong times.
void CSubtitleResync::RemoveRow(int row)
{
    m_copy.entries.erase(m_copy.entries.begin() + row);
    m_times.erase(m_times.begin() + row);
    m_flags.erase(m_flags.begin() + row);
}

bool CSubtitleResync::Save() const
{
    return SaveTo(m_copy.path);
}

bool CSubtitleResync::SaveTo(const QString& path) const
{
    const bool early = std::ranges::any_of(m_copy.entries, [](const STSEntry& e) { return e.start < 0 || e.end < 0; });
    if (!early)
        return m_copy.SaveAs(path, m_copy.formatId, -1, m_copy.encoding);
    // Shifting can move entries before zero. They are clamped in a separate copy, so the preview
    // keeps the negative times and a later shift back restores them exactly.
    CSimpleTextSubtitle clamped;
    clamped.Assign(m_copy);
    for (STSEntry& entry : clamped.entries) {
        entry.start = std::max(entry.start, 0);
        entry.end = std::max(entry.end, 0);
    }
    return clamped.SaveAs(path, clamped.formatId, -1, clamped.encoding);
}

QString CSubtitleResync::FormatTime(int64_t ms)
{
    // The sign is written apart from the fields, which would each carry it otherwise: -3725004
    // gives "-01:02:05.004".
    const int64_t t = ms < 0 ? -ms : ms;
    return QString::asprintf(ms < 0 ? "-%02lld:%02lld:%02lld.%03lld" : "%02lld:%02lld:%02lld.%03lld",
                             static_cast<long long>(t / 3'600'000), static_cast<long long>(t / 60'000 % 60),
                             static_cast<long long>(t / 1000 % 60), static_cast<long long>(t % 1000));
}

// Reads four numbers, each parted from the next by any one character; text after the fourth is
// ignored. The last is a count of milliseconds, not a fraction: "1:2:3.5" is 3723005.
std::optional<int> CSubtitleResync::ParseTime(const QString& raw)
{
    const QString text = raw.trimmed();
    // The sign is taken from the text because hours of "-00" read as 0 and would lose it:
    // "-00:00:01.500" is -1500.
    const int sign = text.startsWith(u'-') ? -1 : 1;
    qsizetype at = 0;
    int fields[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= text.size())
                return std::nullopt;
            ++at; // any one separator
        }
        const auto value = ReadInt(text, at);
        if (!value)
            return std::nullopt;
        fields[i] = *value;
    }
    const int64_t hours = std::abs(int64_t(fields[0]));
    if (hours > 23 || fields[1] < 0 || fields[1] > 59 || fields[2] < 0 || fields[2] > 59 || fields[3] < 0 ||
        fields[3] > 999)
        return std::nullopt;
    return sign * int(((hours * 60 + fields[1]) * 60 + fields[2]) * 1000 + fields[3]);
}
