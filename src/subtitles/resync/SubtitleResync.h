#pragma once

#include "subtitles/text/SimpleTextSubtitle.h"

#include <cstdint>
#include <optional>
#include <vector>

class CVobSubFile;

/// The times of one row, in milliseconds: as loaded (or shifted) and as set or following from what was set.
struct ResyncTimes {
    int32_t orgStart = 0;
    int32_t newStart = 0;
    int32_t orgEnd = 0;
    int32_t newEnd = 0;
};

/// A working copy of a subtitle being re-timed: the user pins the right start on a few rows (anchors), and every
/// other row moves with them, by a shift for one anchor and piecewise linearly between two or more. Rows whose
/// original start goes back in time begin an independent segment. Plain data, for the UI thread.
class CSubtitleResync {
public:
    enum class Mode { None = 0, VobSub = 1, Text = 2 };

    static constexpr uint32_t kStartSet = 1;
    static constexpr uint32_t kEndSet = 2;
    static constexpr uint32_t kStartShifted = 4;
    static constexpr uint32_t kEndShifted = 8;
    static constexpr uint32_t kSegmentBreak = 0x80000000u;

    /// Empties the copy; the mode becomes None.
    void Clear();
    /// A text subtitle: its frame-based times become milliseconds at `fps`, its entries go in the file's order.
    void LoadText(const CSimpleTextSubtitle& source, double fps);
    /// The subpictures of the file's current language; forced-only is turned off.
    void LoadVobSub(CVobSubFile& file);

    Mode GetMode() const { return m_mode; }
    int RowCount() const { return int(m_times.size()); }
    const ResyncTimes& Times(int row) const { return m_times.at(size_t(row)); }
    uint32_t Flags(int row) const { return m_flags.at(size_t(row)); }
    void ToggleSegmentBreak(int row) { m_flags.at(size_t(row)) ^= kSegmentBreak; }
    /// The working copy: its entries' times are the preview.
    CSimpleTextSubtitle& Copy() { return m_copy; }
    const CSimpleTextSubtitle& Copy() const { return m_copy; }

    /// Sets the row's start: true when it changed. `reset` takes the row back from being an anchor.
    bool ModStart(int row, int time, bool reset);
    bool ModEnd(int row, int time, bool reset);
    void SetCheck(int row, bool startSet, bool endSet);
    /// The texts of the row's Time and End cells: set times where set, else the originals.
    int ShownStart(int row) const;
    int ShownEnd(int row) const;

    /// Recomputes every row's times from the anchors into the working copy and rebuilds its segments.
    void UpdatePreview();

    /// The segment playing at `rt` (100 ns); true when it is another than before.
    bool SetTime(int64_t rt);
    int64_t CurrentTimeMs() const { return m_currentTime / 10'000; }
    int CurrentSegment() const { return m_currentSegment; }

    /// The row to go to from `rt` (100 ns, moved to its start), -1 for none (rt kept), -2 with no rows (rt moved 5 s).
    int FindNearestSub(int64_t& rt, bool forward) const;
    /// Moves the row and all after it by `delta` ms, originals too; false when the row would reach back under the
    /// one before it. `rt` becomes the row's new start.
    bool ShiftStartTimes(int row, int delta, int64_t& rt);

    /// Copies of a row inserted after it, and rows removed; the working copy follows.
    void DuplicateRow(int row);
    void RemoveRow(int row);

    /// Writes the working copy over the file it came from, in its format and its own encoding; times before 0 are
    /// written as 0, which every format can hold.
    bool Save() const;
    bool SaveTo(const QString& path) const;

    /// "hh:mm:ss.mmm", hours unwrapped, "-" before a negative time.
    static QString FormatTime(int64_t ms);
    /// "[-]hh:mm:ss.mmm" with any separators; empty when it is no such time.
    static std::optional<int> ParseTime(const QString& text);

private:
    void RebuildRows();
    /// The rows [from, to) on the line through the anchors i0 and i1.
    void ComputeRows(int from, int to, int i0, int i1);

    Mode m_mode = Mode::None;
    CSimpleTextSubtitle m_copy;
    std::vector<ResyncTimes> m_times;
    std::vector<uint32_t> m_flags;
    int64_t m_currentTime = 0;
    int m_currentSegment = -1;
};
