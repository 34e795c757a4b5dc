#include "engine/FilterMapper2.h"
#include "engine/FilterTables.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "settings/Settings.h"
#include "util/Files.h"
#include "util/OutsideFilters.h"

namespace {

/// Filters that claim streams and then fail to play them.
constexpr CLSID kBlockedClasses[] = {
    "00A95963-3BE5-48C0-AD9F-3356D67EA09D"_guid,
    kScriptRendererClsid,
    "99EC0C72-4D1B-411B-AB1F-D561EE049D94"_guid,
    "9F711C60-0668-11D0-94D4-0000C02BA972"_guid,
    "BE2CF8A7-08CE-4A2C-9A25-FD726A999196"_guid,
    "690FD747-9E46-4B00-8887-10B321032CEB"_guid,
    "272D77A0-A852-4851-ADA4-9091FEAD4C86"_guid,
    kAutoLoadingSubtitleFilterClsid,
    "2E187353-10EB-4505-A686-6D35BF205B22"_guid,
    "46898486-07D8-4084-A555-34419FD9D8FE"_guid,
    "F683B0C4-AF99-4B62-87B1-947C1075EF4F"_guid,
    "95F57653-71ED-42BA-9131-986CA0C6514F"_guid,
    "ED3110F8-5211-11DF-94AF-0026B977EEAA"_guid,
    "8B2DAB43-30B6-4945-A4C5-6A5D33725F6A"_guid,
    "D982C99A-D224-45DC-AC21-8A4FA99162CA"_guid,
    "A753A1EC-973E-4718-AF8E-A3F554D45C44"_guid,
    CMpaDecFilter::kClsid, // A separately registered copy of our audio decoder.
};

constexpr CLSID kBlockedWhenOld = "B38C58A0-1809-11D6-A458-EDAE78F1DF12"_guid;
constexpr uint64_t kFirstGoodVersion = 0x0001'0000'0003'0000;
constexpr Merit64 kCodecFileMerit = kMeritAboveRegistry + 10;

struct CodecFile {
    const char* name;
    /// Given for the files whose filters are sources.
    SourceCriteria criteria;
};

const CodecFile kCodecFiles[] = {
    {"AVSplitter/AVSplitter.ax"},
    {"LAV/LAVSplitter.ax"},
    {"FLVSplitter.ax"},
    {"MP4Splitter.ax"},
    {"MatroskaSplitter.ax"},
    {"ffdshow/ffdshow.ax"},
    {"CoreAVCDecoder.ax"},
    {"PMPSplitter.ax"},
    {"RadGtSplitter.ax", {.checkBytes = {"0,3,,534D4B", "0,3,,42494B"}, .extensions = {".smk", ".bik"}}},
    {"rlapedec.ax", {.extensions = {".ape"}}},
    {"DCBassSource.ax"},
    {"OggSplitter.ax"},
    {"vp6dec.ax"},
    {"vp7dec.ax"},
};

void AddBlocked(FilterTables& tables)
{
    for (const CLSID& clsid : kBlockedClasses)
        tables.transforms.push_back(Blocked(clsid));
    if (const auto registered = FindClass(kBlockedWhenOld);
        registered && QueryFileVersion(registered->library) < kFirstGoodVersion)
        tables.transforms.push_back(Blocked(kBlockedWhenOld));
}

void AddCodecFile(FilterTables& tables, const QString& path, const SourceCriteria& criteria)
{
    CFilterMapper2 mapper;
    mapper.Register(path);
    for (const FilterOverride& filter : mapper.Filters()) {
        if (filter.name == "RealAudio Decoder")
            continue;
        auto descriptor = std::make_shared<CFGFilterFile>(filter.clsid, path, filter.name, kCodecFileMerit);
        descriptor->criteria = criteria;
        if (criteria.IsEmpty())
            descriptor->SetMediaTypes(filter.mediaTypes);
        (criteria.IsEmpty() ? tables.transforms : tables.sources).push_back(std::move(descriptor));
    }
}

void AddCodecFolder(FilterTables& tables)
{
    // Each name is looked up in the program's folders, which lists them to match its case: without the folder, none is.
    if (!QFileInfo::exists(ResolveProgramPath("Codec")))
        return;
    for (const CodecFile& file : kCodecFiles) {
        if (const QString path = ResolveProgramPath(QString("Codec/") + file.name); QFileInfo(path).size() > 0)
            AddCodecFile(tables, path, file.criteria);
    }
}

Merit64 BaseMerit(const FilterOverride& filter)
{
    switch (filter.loadType) {
    case FilterOverride::Load::Preferred:
        return kMeritAboveRegistry;
    case FilterOverride::Load::ByMerit:
        return ToMerit64(filter.merit);
    case FilterOverride::Load::Blocked:
        break;
    }
    return kMeritBlocked;
}

/// Of two entries that are otherwise equal, the later one is tried first.
void AddOverrides(FilterTables& tables, const std::vector<FilterOverride>& filters)
{
    uint16_t rank = 0;
    for (const FilterOverride& filter : filters) {
        const bool isFile = filter.sourceType == FilterOverride::Source::File;
        if (filter.disabled || (isFile && !QFileInfo::exists(ResolveProgramPath(filter.path))))
            continue;
        const Merit64 merit = BaseMerit(filter) + ++rank;
        if (isFile)
            tables.overrides.push_back(std::make_shared<CFGFilterFile>(filter.clsid, filter.path, filter.name, merit));
        else if (filter.sourceType == FilterOverride::Source::Registered)
            tables.overrides.push_back(std::make_shared<CFGFilterRegistry>(filter.displayName, merit));
        else
            continue;
        tables.overrides.back()->SetMediaTypes(filter.mediaTypes);
    }
}

} // namespace

DescriptorPtr Blocked(const CLSID& clsid)
{
    return std::make_shared<CFGFilterRegistry>(clsid, kMeritBlocked);
}

void AddExternalFilters(FilterTables& tables, const AppSettings& settings)
{
    AddBlocked(tables);
    AddCodecFolder(tables);
    AddOverrides(tables, settings.FilterOverrides);
}
