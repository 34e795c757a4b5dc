/*
 * Gathers chapters from a filter graph into one bag. Four helpers each ask a filter for one kind
 * of chapter source and leave the bag alone when the filter lacks that interface.
 * CollectChapters() tries the kinds in order of preference and stops as soon as the bag holds
 * something, so kinds are not mixed.
 */
#include "apps/orvid/frame/ChapterSources.h"

#include "filters/splitters/base/SplitterInterfaces.h"
#include "platform/graph/FilterInterfaces.h"
#include "util/DSMChapterBag.h"
#include "util/DSMPropertyBag.h"
#include "util/Languages.h"
#include "util/OutsideFilters.h"

#include <QLocale>

namespace {

/// The country of a chapter name that any country's will do for.
constexpr QLatin1StringView kAnyCountry{"  "};

void AddOwnChapters(IBaseFilter& filter, IDSMChapterBag& bag)
{
    const auto chapters = ComQuery<IDSMChapterBag>(&filter);
    if (!chapters)
        return;
    for (int i = 0; i < chapters->GetChapterCount(); ++i)
        if (const auto chapter = chapters->GetChapter(i))
            bag.AddChapter(chapter->start, chapter->name);
}

void AddChapterTree(IBaseFilter& filter, IDSMChapterBag& bag, const QString& language)
{
    const auto tree = ComQuery<IChapterInfo>(&filter);
    if (!tree)
        return;
    // Only the top level is read; chapters nested under these are not collected.
    const int count = tree->GetChapterCount(IChapterInfo::kRootChapter);
    for (int number = 1; number <= count; ++number) {
        const uint32_t id = tree->GetChapterId(IChapterInfo::kRootChapter, number);
        if (id == 0)
            continue;
        if (const std::optional<REFERENCE_TIME> start = tree->GetChapterStart(id))
            bag.AddChapter(*start, tree->GetChapterName(id, language, kAnyCountry));
    }
}

void AddMarkers(IBaseFilter& filter, IDSMChapterBag& bag)
{
    const auto seeking = ComQuery<IAMExtendedSeeking>(&filter);
    if (!seeking)
        return;
    const int count = seeking->MarkerCount();
    for (int marker = 1; marker <= count; ++marker) {
        const std::optional<double> seconds = seeking->GetMarkerTime(marker);
        if (!seconds)
            continue;
        const QString name = seeking->GetMarkerName(marker).value_or(QString());
        // Seconds become 100 ns units, cut to a whole number: 90.5 gives 905000000.
        bag.AddChapter(REFERENCE_TIME(*seconds * kUnitsPerSecond),
                       name.isEmpty() ? QString::asprintf("Chapter %d", marker) : name);
    }
}

void AddCommentChapters(IBaseFilter& filter, IDSMChapterBag& bag)
{
    if (filter.GetClassID() != kOutsideSplitterClsid)
        return;
    for (const ComPtr<IPin>& pin : filter.EnumPins()) {
        const auto comments = ComQuery<IPropertyBag>(pin);
        if (!comments)
            continue;
        // Reads CHAPTER01 with CHAPTER01NAME, then CHAPTER02 and so on. The first time that is
        // missing or does not parse ends the pin's list, so a gap at 03 hides 04.
        for (int number = 1;; ++number) {
            const QString key = QString::asprintf("CHAPTER%02d", number);
            const Result<QVariant> time = comments->Read(key);
            const std::optional<REFERENCE_TIME> start = time ? ParseChapterCommentTime(time->toString()) : std::nullopt;
            if (!start)
                break;
            const Result<QVariant> name = comments->Read(key + QStringLiteral("NAME"));
            const QString text = name ? name->toString() : QString();
            bag.AddChapter(*start, text.isEmpty() ? QString::asprintf("Chapter %d", number) : text);
        }
    }
}

} // namespace

// "1:02:03.500" gives the fields 1, 2, 3 and 500, that is 3723.5 s or 37235000000 units. The last
// field counts milliseconds and is no decimal fraction: ".5" means 5 ms. Text after the fourth
// number is ignored.
std::optional<REFERENCE_TIME> ParseChapterCommentTime(const QString& text)
{
    // Four decimal numbers, each of the first three followed by one character, whichever it is.
    constexpr int kLongestNumber = 9;
    int64_t fields[4] = {};
    qsizetype at = 0;
    for (int field = 0; field < 4; ++field) {
        while (at < text.size() && text[at].isSpace())
            ++at;
        const bool negative = at < text.size() && text[at] == u'-';
        if (negative || (at < text.size() && text[at] == u'+'))
            ++at;
        const qsizetype digits = at;
        int64_t value = 0;
        while (at < text.size() && text[at].isDigit() && at - digits < kLongestNumber)
            value = value * 10 + text[at++].digitValue();
        // Refuses a field without digits, and one with a tenth digit, which the cap of nine left
        // unread.
        if (at == digits || (at < text.size() && text[at].isDigit()))
            return std::nullopt;
        fields[field] = negative ? -value : value;
        // Steps over the separator, and fails when the text ends before it.
        if (field < 3 && at++ >= text.size())
            return std::nullopt;
    }
    using namespace std::chrono;
    return RefDuration(hours(fields[0]) + minutes(fields[1]) + seconds(fields[2]) + milliseconds(fields[3])).count();
}

QString ChapterLanguage()
{
    const QString code = Iso6392OfIso6391(QLocale::languageToCode(QLocale::system().language(), QLocale::ISO639Part1));
    return code.size() < 3 ? QStringLiteral("eng") : code;
}

void CollectChapters(std::span<const ComPtr<IBaseFilter>> filters, IDSMChapterBag& bag, const QString& language)
{
    bag.RemoveAllChapters();
    using Source = void (*)(IBaseFilter&, IDSMChapterBag&, const QString&);
    // The order of this array is the order of preference, and it outranks the filters' order: a
    // chapter tree in the second filter wins over markers in the first.
    const Source sources[] = {
        [](IBaseFilter& filter, IDSMChapterBag& chapters, const QString&) { AddOwnChapters(filter, chapters); },
        AddChapterTree,
        [](IBaseFilter& filter, IDSMChapterBag& chapters, const QString&) { AddMarkers(filter, chapters); },
        [](IBaseFilter& filter, IDSMChapterBag& chapters, const QString&) { AddCommentChapters(filter, chapters); },
    };
    for (const Source source : sources) {
        for (const ComPtr<IBaseFilter>& filter : filters) {
            // Tested before each call, so the chapters come from a single filter. The break leaves
            // only the inner loop, but the test stays true and ends the remaining kinds at once.
            if (bag.GetChapterCount() != 0)
                break;
            source(*filter, bag, language);
        }
    }
    bag.SortChapters();
}
