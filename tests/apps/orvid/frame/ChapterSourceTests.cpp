/*
 * Checks how chapters are gathered from a set of filters and how a chapter time written in a
 * comment is parsed. Each case describes its fake filters as plain data; Collect builds one filter
 * per description, runs CollectChapters over them and returns the bag's contents as pairs of start
 * and name. A fake filter answers for a chapter interface only when its description asks for it,
 * so the data alone decides which kinds of source can be found. The expected lists are compared in
 * order, which makes the sorting part of each check.
 */
#include "apps/orvid/frame/ChapterSources.h"
#include "filters/splitters/base/SplitterInterfaces.h"
#include "platform/graph/BaseFilter.h"
#include "platform/graph/BasePin.h"
#include "util/DSMChapterBag.h"
#include "util/DSMPropertyBag.h"
#include "util/OutsideFilters.h"

#include <gtest/gtest.h>

namespace {

using Chapters = std::vector<std::pair<REFERENCE_TIME, QString>>;

/// A stream that carries comments.
class CCommentPin final : public CBasePin, public IDSMPropertyBagImpl {
public:
    CCommentPin(CBaseFilter& filter, const std::map<QString, QString>& comments)
        : CBasePin(filter, PinDirection::Output, "Out")
    {
        for (const auto& [key, value] : comments)
            SetProperty(key, value);
    }
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        // The bag's interfaces are tried first, and what it doesn't know goes on to the pin's base
        // class, so the pin still works as an ordinary one.
        if (void* found = FindInterface<IPropertyBag, IPropertyBag2, IDSMPropertyBag>(this, iid))
            return found;
        return CBasePin::NonDelegatingQueryInterface(iid);
    }
    HRESULT CheckMediaType(const CMediaType&) override { return S_FALSE; }
};

/// Offers chapters each way that a filter can: its own bag, a tree, markers and comments on its pin.
class CChapterFilter final : public CBaseFilter,
                             public IDSMChapterBagImpl,
                             public IChapterInfo,
                             public IAMExtendedSeeking {
public:
    struct Offers {
        bool bag = false;
        Chapters own, tree, markers;
        std::map<QString, QString> comments;
        CLSID clsid{};
    };

    // The base class reads the class id before the member initialiser moves the description away.
    // From then on only m_offers may be read, as the parameter has been moved from.
    explicit CChapterFilter(Offers offers) : CBaseFilter(offers.clsid), m_offers(std::move(offers))
    {
        if (!m_offers.comments.empty())
            m_pin.emplace(*this, m_offers.comments);
        for (const auto& [start, name] : m_offers.own)
            AddChapter(start, name);
    }
    std::vector<CBasePin*> Pins() override
    {
        return m_pin ? std::vector<CBasePin*>{&*m_pin} : std::vector<CBasePin*>{};
    }
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        // The flag, not the presence of chapters, decides here, so a case can offer a bag that is
        // empty. The tree and the markers are offered only when they hold something.
        if (m_offers.bag)
            if (void* found = FindInterface<IDSMChapterBag>(this, iid))
                return found;
        if (!m_offers.tree.empty())
            if (void* found = FindInterface<IChapterInfo>(this, iid))
                return found;
        if (!m_offers.markers.empty())
            if (void* found = FindInterface<IAMExtendedSeeking>(this, iid))
                return found;
        return CBaseFilter::NonDelegatingQueryInterface(iid);
    }

    // The tree: ids are 100 + the number; chapter 2 cannot be read.
    int GetChapterCount(uint32_t parent) override { return parent == kRootChapter ? int(m_offers.tree.size()) : 0; }
    uint32_t GetChapterId(uint32_t, int number) override { return 100 + uint32_t(number); }
    std::optional<REFERENCE_TIME> GetChapterStart(uint32_t id) override
    {
        // The subtraction is unsigned: an id below 101 wraps to a huge number and is refused by
        // the same comparison as one past the end. With three entries, 101 and 103 can be read.
        if (id == 102 || id - 101 >= m_offers.tree.size())
            return std::nullopt;
        return m_offers.tree[id - 101].first;
    }
    QString GetChapterName(uint32_t id, const QString& language, const QString& country) override
    {
        // The language and country are written into the name so that a case sees what was asked
        // for: "A/fre/  " means "fre" with a country of two spaces.
        return m_offers.tree[id - 101].second + '/' + language + '/' + country;
    }

    // Markers, in seconds; one without a name.
    uint32_t ExSeekCapabilities() override { return AM_EXSEEK_MARKERSEEK; }
    int MarkerCount() override { return int(m_offers.markers.size()); }
    std::optional<int> CurrentMarker() override { return std::nullopt; }
    std::optional<double> GetMarkerTime(int marker) override
    {
        // Markers count from 1. A start of half a second, 5'000'000 units, comes back as 0.5.
        return double(m_offers.markers[size_t(marker - 1)].first) / kUnitsPerSecond;
    }
    std::optional<QString> GetMarkerName(int marker) override
    {
        const QString& name = m_offers.markers[size_t(marker - 1)].second;
        // An empty name is reported as none at all, which leaves the naming to the collector.
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }

private:
    Offers m_offers;
    std::optional<CCommentPin> m_pin;
};

Chapters Collect(std::vector<CChapterFilter::Offers> offers)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    for (CChapterFilter::Offers& offer : offers)
        filters.push_back(MakeCom<CChapterFilter>(std::move(offer)));
    const auto bag = MakeCom<CDSMChapterBag>();
    // This chapter must be gone from each result; were the bag not emptied first, it would show up
    // in the comparisons.
    bag->AddChapter(1, "left over");
    CollectChapters(filters, *bag, "fre");
    Chapters chapters;
    for (int i = 0; i < bag->GetChapterCount(); ++i)
        chapters.emplace_back(bag->GetChapter(i)->start, bag->GetChapter(i)->name);
    return chapters;
}

constexpr REFERENCE_TIME kSecond = kUnitsPerSecond;

} // namespace

TEST(ChapterSources, TakesTheFirstKindThatHasAnyAndSortsByTime)
{
    // An empty bag of its own does not hide the other kinds.
    EXPECT_EQ(Collect({{.bag = true}, {.tree = {{20 * kSecond, "B"}, {5 * kSecond, "lost"}, {10 * kSecond, "A"}}}}),
              (Chapters{{10 * kSecond, "A/fre/  "}, {20 * kSecond, "B/fre/  "}}))
        << "a chapter that cannot be read is left out";
    EXPECT_EQ(Collect({{.markers = {{30 * kSecond, "Two"}}},
                       {.bag = true, .own = {{7 * kSecond, "Own"}}, .markers = {{kSecond, "Marker"}}}}),
              (Chapters{{7 * kSecond, "Own"}}))
        << "a chapter bag wins over markers, whichever filter comes first";
    // The nameless marker is the filter's second but the earliest in time. It is expected as
    // "Chapter 2", so the number comes from the marker and not from its place after sorting.
    EXPECT_EQ(Collect({{.markers = {{90 * kSecond, "End"}, {kSecond / 2, ""}}}}),
              (Chapters{{kSecond / 2, "Chapter 2"}, {90 * kSecond, "End"}}));
    EXPECT_EQ(Collect({}), Chapters{}) << "the bag is emptied first";
}

TEST(ChapterSources, ReadsTheCommentsOfTheSplitterThatWritesThem)
{
    const std::map<QString, QString> comments = {{"CHAPTER01", "00:00:10.500"},
                                                 {"CHAPTER01NAME", "Intro"},
                                                 {"CHAPTER02", "1:02:03.004"},
                                                 {"CHAPTER04", "00:09:00.000"}};
    // 1:02:03.004 is 3723 seconds and 4 milliseconds. CHAPTER02 has no name and gets one from its
    // number; CHAPTER04 is dropped because there is no CHAPTER03.
    EXPECT_EQ(Collect({{.comments = comments, .clsid = kOutsideSplitterClsid}}),
              (Chapters{{105'000'000, "Intro"}, {(3723 * 1000 + 4) * REFERENCE_TIME(10'000), "Chapter 2"}}))
        << "the numbers end at the first that is missing";
    EXPECT_EQ(Collect({{.comments = comments}}), Chapters{}) << "another splitter's comments are not chapters";
}

TEST(ChapterSources, ReadsACommentsTimeAsFourNumbers)
{
    // The separators don't matter, but four numbers must be there. The last one counts
    // milliseconds: "1-2-3-4" is 3723 seconds and 4 ms, not 3723.4 seconds.
    const std::pair<QString, std::optional<REFERENCE_TIME>> cases[] = {
        {"00:01:02.500", 625'000'000},
        {"1-2-3-4", (3'723'004) * REFERENCE_TIME(10'000)},
        {"00:01:02", std::nullopt},
        {"00:01:02.", std::nullopt},
        {"aa:01:02.500", std::nullopt},
        {"", std::nullopt},
        {"99999999999:00:00.000", std::nullopt},
    };
    for (const auto& [text, time] : cases)
        EXPECT_EQ(ParseChapterCommentTime(text), time) << text.toStdString();
}
