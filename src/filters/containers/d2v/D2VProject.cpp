/*
 * Turns the text of a project into a Project and works out which coded frames supply the two
 * fields of each output frame. ReadProject moves one Text cursor through the file names, the
 * settings and the index, in that order, because each reader starts where the one before it
 * stopped. The index yields GOP entries and one flag byte per coded frame, from which
 * BuildFrameTable derives the frame entries. A reader that refuses its part makes the whole result
 * empty. GopsFitFiles is a separate check for a caller that knows the file sizes.
 */
#include "filters/containers/d2v/D2VProject.h"

#include <QDir>

#include <charconv>
#include <string_view>

namespace d2v {
namespace {

constexpr std::string_view kMagic = "DVD2AVIProjectFile";
constexpr int kMaxLineLength = 255;
constexpr uint64_t kSectorBytes = 2048;
constexpr int kGopMarker = 7;
constexpr int kLastFlagValue = 8;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

/// The project's text, read as the C library's formatted input reads it.
class Text {
public:
    explicit Text(ByteSpan bytes) : m_text(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

    bool AtEnd() const { return m_at >= m_text.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    bool Take(std::string_view expected)
    {
        if (m_text.substr(m_at, expected.size()) != expected)
            return false;
        m_at += expected.size();
        return true;
    }

    /// A decimal or hexadecimal number after optional blanks.
    std::optional<int64_t> Number(int base = 10)
    {
        SkipBlanks();
        size_t at = m_at;
        bool negative = false;
        // from_chars accepts no plus sign, so the sign is taken by hand and applied to the result.
        if (at < m_text.size() && (m_text[at] == '-' || m_text[at] == '+'))
            negative = m_text[at++] == '-';
        int64_t value = 0;
        const auto [end, error] = std::from_chars(m_text.data() + at, m_text.data() + m_text.size(), value, base);
        if (error != std::errc{})
            return std::nullopt;
        m_at = size_t(end - m_text.data());
        return negative ? -value : value;
    }

    std::optional<std::string_view> Characters(size_t count)
    {
        if (m_text.size() - m_at < count)
            return std::nullopt;
        const std::string_view taken = m_text.substr(m_at, count);
        m_at += count;
        return taken;
    }

    /// The next line that is not blank, without its leading blanks; empty at the end or for a line that is too long.
    std::optional<Text> Line()
    {
        SkipBlanks();
        if (AtEnd())
            return std::nullopt;
        const size_t end = std::min(m_text.find('\n', m_at), m_text.size());
        const std::string_view line = m_text.substr(m_at, end - m_at);
        m_at = end;
        if (line.size() > kMaxLineLength)
            return std::nullopt;
        return Text(line);
    }

private:
    explicit Text(std::string_view text) : m_text(text) {}

    std::string_view m_text;
    size_t m_at = 0;
};

/// Reads "NAME=" and then numbers separated by commas, each in its base.
std::optional<std::vector<int64_t>> KeywordLine(Text& text, std::string_view name, std::initializer_list<int> bases)
{
    std::optional<Text> line = text.Line();
    if (!line || !line->Take(name) || !line->Take("="))
        return std::nullopt;
    std::vector<int64_t> values;
    for (const int base : bases) {
        // A comma must directly follow the number before it, while blanks before a number are
        // allowed, and text after the last number is ignored. Read with bases 10 and 16, "1,1F"
        // gives 1 and 31.
        if (!values.empty() && !line->Take(","))
            return std::nullopt;
        const std::optional<int64_t> value = line->Number(base);
        if (!value || *value < INT32_MIN || *value > UINT32_MAX)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::vector<QString>> ReadFileNames(Text& text, const QString& folder)
{
    if (!text.Take(kMagic))
        return std::nullopt;
    const std::optional<int64_t> count = text.Number();
    if (!count || *count < 1 || *count > kMaxFiles)
        return std::nullopt;
    std::vector<QString> files;
    for (int64_t i = 0; i < *count; ++i) {
        const std::optional<int64_t> length = text.Number();
        if (!length || *length < 1 || *length > kMaxNameLength || text.AtEnd())
            return std::nullopt;
        // Takes a single separator only, so a name that starts with a blank of its own keeps it.
        // The length counts bytes before the conversion from the local encoding.
        text.Take(" ") || text.Take("\t");
        const std::optional<std::string_view> name = text.Characters(size_t(*length));
        if (!name)
            return std::nullopt;
        const QString path = QString::fromLocal8Bit(name->data(), qsizetype(name->size()));
        files.push_back(QDir::isRelativePath(path) ? QDir(folder).filePath(path) : path);
    }
    return files;
}

bool ReadSettings(Text& text, Project& project)
{
    const auto stream = KeywordLine(text, "Stream_Type", {10, 16, 16});
    const auto idct = KeywordLine(text, "iDCT_Algorithm", {10});
    const auto scale = KeywordLine(text, "YUVRGB_Scale", {10});
    if (!stream || !idct || !scale)
        return false;
    project.programStream = (*stream)[0] != 0;
    project.idctAlgorithm = int((*idct)[0]);

    std::optional<Text> line = text.Line();
    if (!line)
        return false;
    const bool isFilter = line->Take("Luminance_Filter=");
    if (!isFilter && !line->Take("Luminance="))
        return false;
    const std::optional<int64_t> gain = line->Number();
    const bool comma = line->Take(",");
    const std::optional<int64_t> offset = line->Number();
    if (!gain || !comma || !offset)
        return false;
    // Gain 128 with offset 0 leaves the picture as it is, so no filter is stored. After
    // "Luminance_Filter=" the two numbers must be present, but they are not stored either.
    if (!isFilter && (*gain != 128 || *offset != 0)) {
        // A gain beyond 256 would wrap the product of the filter, and an offset beyond a sample's range means nothing.
        if (*gain < 0 || *gain > 256 || *offset < -255 || *offset > 255)
            return false;
        project.luminance = LuminanceFilter{int(*gain), int(*offset)};
    }

    const auto size = KeywordLine(text, "Picture_Size", {10, 10, 10, 10, 10, 10});
    const auto field = KeywordLine(text, "Field_Operation", {10});
    const auto rate = KeywordLine(text, "Frame_Rate", {10});
    const auto location = KeywordLine(text, "Location", {10, 16, 10, 16});
    if (!size || !field || !rate || !location)
        return false;
    project.crops = {int((*size)[0]), int((*size)[1]), int((*size)[2]), int((*size)[3])};
    if ((*field)[0] < 0 || (*field)[0] > 2 || (*rate)[0] < 1 || (*rate)[0] > kMaxFrameRate)
        return false;
    project.fieldOperation = FieldOperation((*field)[0]);
    project.frameRate = int((*rate)[0]);
    return true;
}

/// Reads GOP markers and frame flags until a value above 8, the end, or a marker without its values.
bool ReadIndex(Text& text, Project& project, std::vector<uint8_t>& flags)
{
    while (true) {
        const std::optional<int64_t> token = text.Number();
        if (!token || *token < 0 || *token > kLastFlagValue)
            return true;
        if (*token != kGopMarker) {
            // A frame needs a GOP to belong to, so a flag before the first marker refuses the
            // project.
            if (project.gops.empty())
                return false;
            flags.push_back(uint8_t(*token));
        } else {
            const std::optional<int64_t> file = text.Number();
            const std::optional<int64_t> sector = text.Number(16);
            if (!file || !sector)
                return true;
            // The GOP is added only when its first flag is there as well, so each stored GOP has
            // at least one frame.
            const std::optional<int64_t> first = text.Number();
            if (!first || *first < 0 || *first > kLastFlagValue)
                return true;
            if (*file < 0 || *file >= int64_t(project.files.size()) || *sector < 0 ||
                uint64_t(*sector) > UINT64_MAX / kSectorBytes || project.gops.size() >= kMaxTableEntries)
                return false;
            // The first frame is the number of flags so far. The text "7 0 0 2 2 2 7 0 1F 3" gives
            // GOPs at frames 0 and 3, the second at 31 * 2048 = 63488 bytes into file 0, and the
            // flags 2, 2, 2, 3.
            project.gops.push_back({uint32_t(flags.size()), int32_t(*file), uint64_t(*sector) * kSectorBytes});
            flags.push_back(uint8_t(*first));
        }
        if (flags.size() > kMaxTableEntries)
            return false;
    }
}

// Needs codedFrameCount, so BuildFrameTable has to run first. With one slot for the frame after
// it, a GOP may hold up to 1023 coded frames.
bool GopsFitCache(const Project& project)
{
    for (size_t i = 0; i < project.gops.size(); ++i) {
        const uint32_t next = i + 1 < project.gops.size() ? project.gops[i + 1].firstFrame : project.codedFrameCount;
        if (next - project.gops[i].firstFrame + 1 > kMaxCacheSlots)
            return false;
    }
    return true;
}

bool RepeatsFirstField(uint8_t flag)
{
    return flag & 1;
}

// Every value from 2 up counts as top field first, so 4 is handled like 2 and 5 like 3.
bool IsTopFieldFirst(uint8_t flag)
{
    return flag >> 1 != 0;
}

// Leaves out or doubles whole coded frames. Film alternates frames with and without a repeated
// field, so the two counts stay close; when the plain ones lead, a frame is left out, and when the
// repeated ones lead, one is doubled. The lead needed is 3 up to the first correction and 5 after
// it. With plain flags throughout, frames 2, 7 and 12 are left out, that is one in five.
void BuildForcedFilm(Project& project, const std::vector<uint8_t>& flags)
{
    int plain = 0;
    int repeated = 0;
    bool locked = false;
    for (uint32_t i = 0; i < flags.size(); ++i) {
        ++(RepeatsFirstField(flags[i]) ? repeated : plain);
        const int threshold = locked ? 5 : 3;
        if (plain - repeated == threshold) {
            plain = repeated = 0;
            locked = true;
        } else {
            project.frames.push_back({i, i});
        }
        if (repeated - plain == threshold) {
            locked = true;
            plain = repeated = 0;
            project.frames.push_back({i, i});
        }
    }
}

// Lays the fields out in display order. A repeated field opens a slot that lacks its other field,
// and later frames are split over two slots until a repeated field of the other parity closes the
// gap. The flags 3, 0, 1, 2 give the pairs (0,0), (0,1), (1,2), (2,2), (3,3) of top and bottom:
// five output frames from four coded ones.
void BuildFieldPairs(Project& project, const std::vector<uint8_t>& flags)
{
    std::vector<FrameEntry>& slots = project.frames;
    size_t current = 0;
    bool topPending = false;
    bool bottomPending = false;
    const auto slot = [&](size_t at) -> FrameEntry& {
        if (slots.size() <= at)
            slots.resize(at + 1);
        return slots[at];
    };
    for (uint32_t i = 0; i < flags.size(); ++i) {
        if (topPending) {
            slot(current).bottom = i;
            // Both fields are set at first; the waiting one is overwritten by the next coded
            // frame.
            slot(current + 1) = {i, i};
        } else if (bottomPending) {
            slot(current).top = i;
            slot(current + 1) = {i, i};
        } else {
            slot(current) = {i, i};
        }
        if (!RepeatsFirstField(flags[i])) {
            ++current;
            continue;
        }
        // Read before the pending states change below. A repeat of the parity that is already
        // pending opens no second gap; one of the other parity completes the slot and moves on by
        // two.
        const bool otherWasSet = IsTopFieldFirst(flags[i]) ? bottomPending : topPending;
        if (!topPending && !bottomPending)
            slot(current + 1) = {i, i};
        if (IsTopFieldFirst(flags[i])) {
            slot(current + 1).top = i;
            topPending = true;
        } else {
            slot(current + 1).bottom = i;
            bottomPending = true;
        }
        if (otherWasSet) {
            topPending = bottomPending = false;
            current += 2;
        } else {
            current += 1;
        }
    }
    // A slot that still waits for a field uses the last coded frame, which trimming removes.
    slots.resize(std::min(slots.size(), current + (topPending || bottomPending ? 1 : 0)));
}

void ShiftFieldOrder(Project& project)
{
    project.firstTopFieldFirst = !project.firstTopFieldFirst;
    std::vector<FrameEntry>& frames = project.frames;
    // Going upwards in place reads each neighbour before it changes. If the top field came first,
    // (0,0), (1,1), (2,2) becomes (1,0), (2,1), (2,2); the last entry has no neighbour and stays.
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (!project.firstTopFieldFirst)
            frames[i].top = frames[i + 1].top;
        else
            frames[i].bottom = frames[i + 1].bottom;
    }
}

void Trim(Project& project)
{
    // With 10 coded frames the last entry may use frame 7 at most. With fewer than 3 the limit is
    // 0 and the table is emptied, which ReadProject refuses.
    const uint32_t last = project.codedFrameCount >= 2 ? project.codedFrameCount - 2 : 0;
    const bool topOnly = project.fieldOperation == FieldOperation::ForcedFilm;
    while (!project.frames.empty()) {
        const FrameEntry& entry = project.frames.back();
        if (entry.top < last && (topOnly || entry.bottom < last))
            break;
        project.frames.pop_back();
    }
}

void MarkSharing(Project& project)
{
    std::vector<FrameEntry>& frames = project.frames;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const FrameEntry& a = frames[i];
        const FrameEntry& b = frames[i + 1];
        if (a.top == b.top || a.top == b.bottom || a.bottom == b.top || a.bottom == b.bottom) {
            frames[i].sharesNext = true;
            frames[i + 1].sharesPrevious = true;
        }
    }
}

} // namespace

void BuildFrameTable(Project& project, const std::vector<uint8_t>& flags)
{
    project.frames.clear();
    // Trim uses this count, and the field-order shift inverts the value set next, so both are set
    // before the table is built.
    project.codedFrameCount = uint32_t(flags.size());
    project.firstTopFieldFirst = !flags.empty() && IsTopFieldFirst(flags[0]);
    if (project.fieldOperation == FieldOperation::ForcedFilm) {
        BuildForcedFilm(project, flags);
    } else {
        BuildFieldPairs(project, flags);
        if (project.fieldOperation == FieldOperation::ShiftFieldOrder)
            ShiftFieldOrder(project);
    }
    Trim(project);
    // Marked after trimming, so that no mark refers to a removed neighbour. ForcedFilm entries
    // stay unmarked even where a frame is doubled.
    if (project.fieldOperation != FieldOperation::ForcedFilm)
        MarkSharing(project);
    project.singleFrameEntries =
        std::ranges::all_of(project.frames, [](const FrameEntry& entry) { return entry.top == entry.bottom; });
}

std::optional<Project> ReadProject(ByteSpan bytes, const QString& folder)
{
    Text text(bytes);
    Project project;
    std::optional<std::vector<QString>> files = ReadFileNames(text, folder);
    if (!files)
        return std::nullopt;
    project.files = *std::move(files);
    if (!ReadSettings(text, project))
        return std::nullopt;
    std::vector<uint8_t> flags;
    if (!ReadIndex(text, project, flags) || flags.empty())
        return std::nullopt;
    BuildFrameTable(project, flags);
    // Repeated fields can make more output frames than coded ones, so the limit is tested again on
    // the result.
    if (project.frames.empty() || project.frames.size() > kMaxTableEntries || !GopsFitCache(project))
        return std::nullopt;
    return project;
}

bool GopsFitFiles(const Project& project, const std::vector<int64_t>& fileSizes)
{
    return std::ranges::all_of(project.gops, [&](const GopEntry& gop) {
        // An offset equal to the size is refused, as no byte would follow it.
        return gop.file >= 0 && size_t(gop.file) < fileSizes.size() &&
               gop.offset < uint64_t(fileSizes[size_t(gop.file)]);
    });
}

} // namespace d2v
