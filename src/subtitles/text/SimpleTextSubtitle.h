#pragma once

#include "subtitles/text/SubtitleFormat.h"
#include "subtitles/text/TextFile.h"
#include "util/SubtitleStyle.h"

#include <QSize>

#include <map>
#include <vector>

inline const QString kDefaultStyleName = QStringLiteral("Default");
/// For scripts that give none.
inline constexpr QSize kUsualPlayResolution(384, 288);

enum class SubtitleTimeMode { TimeBased, FrameBased };

/// One subtitle line.
struct STSEntry {
    QString text;        ///< With override tags in braces, and "\N" for a line break.
    bool unicode = true; ///< Otherwise each unit of `text` is one byte of the code page of its style.
    int start = 0;       ///< Milliseconds, or a frame number.
    int end = 0;
    QString style = kDefaultStyleName;
    QString actor;
    QString effect;
    QMargins margins; ///< A margin of 0 takes the style's.
    int layer = 0;
    int readOrder = -1; ///< Its place in its source. When negative, adding the entry numbers it.

    bool operator==(const STSEntry&) const = default;
};

/// The slice of time [start, end), and the indices of the entries that are visible during all of it.
struct STSTimeSegment {
    /// A segment lists at most this many entries, those read first: no picture has room for more that can be read, and
    /// it keeps entries that overlap by the thousand from taking memory and time by the square of their number.
    static constexpr size_t kMostEntries = 256;

    int start = 0;
    int end = 0;
    std::vector<int> entries; ///< In read order.

    bool operator==(const STSTimeSegment&) const = default;
};

using CSTSStyleMap = std::map<QString, STSStyle>;

/// Everything that a subtitle file says, and where it came from.
struct SubtitleScript {
    /// After changing times or the list itself, call `CreateSegments` or `Sort`.
    std::vector<STSEntry> entries;
    CSTSStyleMap styles;
    QString name; ///< The stream name shown to the user.
    SubtitleFormatId formatId = SubtitleFormatId::Srt;
    SubtitleTimeMode timeMode = SubtitleTimeMode::TimeBased;
    TextEncoding encoding = TextEncoding::Plain;
    QString path;
    QSize screenSize{0, 0}; ///< The play resolution.
    int defaultWrapStyle = 0;
    int collisions = 0; ///< 0 normal, 1 reverse.
    bool scaledBorderAndShadow = false;
    bool usingGeneratedDefaultStyle = false; ///< The "Default" style was made here, not read or chosen.
};

/// A text subtitle: its script, and the segments that tell what is visible at a time. It has no lock of its own.
/// An entry index out of range throws `std::out_of_range`, except in the functions that give times.
class CSimpleTextSubtitle : public SubtitleScript {
public:
    struct SegmentSearch {
        /// Of the last segment that has begun: -1 before the first, and the number of segments after the last.
        int index = -1;
        const STSTimeSegment* segment = nullptr; ///< Null when nothing is visible.
    };

    CSimpleTextSubtitle() = default;
    CSimpleTextSubtitle(const CSimpleTextSubtitle&) = delete;
    CSimpleTextSubtitle& operator=(const CSimpleTextSubtitle&) = delete;
    virtual ~CSimpleTextSubtitle() = default;

    /// Copies the script and the segments.
    virtual void Assign(const CSimpleTextSubtitle& other);
    /// Drops the entries, the styles and the play resolution.
    virtual void Clear();

    /// Opens a path or URL in whichever format it has. An empty `streamName` is taken from the file's name.
    bool Open(const QString& pathOrUrl, int charSet = kDefaultCharSet, const QString& streamName = {});
    bool OpenFile(CTextFile& file, int charSet, const QString& streamName);
    bool OpenFromMemory(ByteSpan contents, int charSet, const QString& streamName);
    /// Writes one of the formats up to `Ass`, adding its extension when the path lacks it. `fps` must be positive
    /// where times are turned into frames or back.
    bool SaveAs(QString filePath, SubtitleFormatId format, double fps = -1,
                TextEncoding textEncoding = TextEncoding::Plain) const;

    /// Adds an entry and keeps the segments current. One with no text, or that ends before it starts, is dropped.
    void Add(STSEntry entry);
    /// The same for loading in bulk, which `CreateSegments` must follow. False when the entry is dropped.
    bool Append(STSEntry entry);
    void CreateSegments();
    /// By start, layer and read order, or by read order alone.
    void Sort(bool byReadOrder = false);
    void ConvertToTimeBased(double fps);

    /// In milliseconds; -1 for an index out of range.
    int EntryStartTime(int index, double fps) const;
    int EntryEndTime(int index, double fps) const;
    int SegmentStartTime(int index, double fps) const;
    int SegmentEndTime(int index, double fps) const;

    /// Among sorted entries, the first that starts at `time`, else the last that starts before it, else -1.
    int SearchSub(int time, double fps) const;
    SegmentSearch SearchSegment(int time, double fps) const;
    /// Null for an index out of range.
    const STSTimeSegment* GetSegment(int index) const;
    const std::vector<STSTimeSegment>& Segments() const { return m_segments; }

    /// A different style that has the name already moves to a numbered name, and its entries with it.
    void AddStyle(QString styleName, const STSStyle& style);
    void CopyStylesFrom(CSTSStyleMap source, bool append);
    /// The "Default" style, which is made when it is missing.
    STSStyle& CreateDefaultStyle(int charSet);
    /// The entry's style, else "Default", else null.
    STSStyle* GetStyle(int index);
    /// The style that an entry is drawn with, `relativeTo` resolved.
    STSStyle GetStyleCopy(int index) const;
    int GetCharSet(int index) const { return GetStyleCopy(index).charSet; }
    /// False when there is no "Default" style to replace.
    bool SetDefaultStyle(const STSStyle& style);
    std::optional<STSStyle> GetDefaultStyle() const;
    /// Gives "Default" to entries that name no style, and warns the user.
    void ResetUnknownStyles();

    bool IsEntryUnicode(int index) const { return entries.at(index).unicode; }
    void SetEntryUnicode(int index, bool unicode);
    /// The text as UTF-16, as one code-page byte in each unit, and as those bytes.
    QString GetStrW(int index, bool keepTags) const;
    QString GetStrCodePage(int index, bool keepTags) const;
    QByteArray GetStrA(int index, bool keepTags) const;
    /// `unicode` describes `text`; the entry keeps its own form.
    void SetStr(int index, QString text, bool unicode);

    uint32_t languageId = 0;
    int aspectCompensationKind = 0; ///< 0 none; 1 to 3 say how the renderer makes up for non-square pixels.
    double aspectCompensationFactor = 1;

protected:
    /// The segments were rebuilt: whatever was derived from the entries is stale.
    virtual void OnEntriesChanged() {}

private:
    int ToMilliseconds(int time, double fps) const;
    void SplitSegmentAt(int time);

    std::vector<STSTimeSegment> m_segments;
};
