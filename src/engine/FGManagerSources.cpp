// How a graph manager loads a source filter.

#include "engine/FGManager.h"
#include "engine/SourceCandidates.h"
#include "settings/MediaContainer.h"
#include "util/OutsideFilters.h"

namespace {

struct OutsideDecoder {
    CLSID clsid;
    const char* name;
};

// Filters of other makers that are preferred to our own wherever the user has registered them.
constexpr CLSID kOutsideQuickTimeSource = "E206E4DE-A7EE-4A62-B3E9-4FBC8FE84C73"_guid;
constexpr OutsideDecoder kOutsideVideoDecoder{"EE30215D-164F-4A92-A4EB-9D4C13390F9F"_guid, "LAV Video Decoder"};
constexpr OutsideDecoder kOutsideAudioDecoder{"E8E73B6B-4CB3-44A4-BE99-4F7BCB96E491"_guid, "LAV Audio Decoder"};

// A reader that finds one of these kinds of network stream hands over to the source made for them.
constexpr CLSID kNetworkStreamSource = "6B6D0800-9ADA-11D0-A520-00A0D10129C0"_guid;
constexpr GUID kNetworkStreamSubtypes[] = {
    "640999A0-A946-11D0-A520-000000000000"_guid,
    "640999A1-A946-11D0-A520-000000000000"_guid,
    "D51BD5AE-7548-11CF-A520-0080C77EF58A"_guid,
};

bool OffersNetworkStream(IBaseFilter& source)
{
    const auto outputs = PinsOf(source, PinDirection::Output);
    return !outputs.empty() && std::ranges::any_of(outputs.front()->EnumMediaTypes(), [](const CMediaType& type) {
        return std::ranges::count(kNetworkStreamSubtypes, type.subtype) != 0;
    });
}

/// What a descriptor says its file is.
std::optional<CMediaType> TypeToLoad(const CFGFilter& descriptor)
{
    const std::vector<MediaTypePair>& types = descriptor.GetTypes();
    if (types.size() != 1 || types.front() == MediaTypePair())
        return std::nullopt;
    return CMediaType{types.front().major, types.front().sub};
}

} // namespace

Result<ComPtr<IBaseFilter>> CFGManager::AddSourceFilter(const QString& fileName, const QString& filterName)
{
    CAutoLock lock(m_lock);
    const auto candidates = FindSourceCandidates(fileName, m_tables.sources);
    if (!candidates)
        return candidates.Error();
    for (const DescriptorPtr& candidate : *candidates) {
        if (auto source = AddSourceFilterInternal(*candidate, fileName, filterName))
            return source;
    }
    return Failure{ShouldOperationContinue() ? VFW_E_CANNOT_LOAD_SOURCE_FILTER : E_ABORT};
}

Result<ComPtr<IBaseFilter>> CFGManager::AddSourceFilterInternal(const CFGFilter& descriptor, const QString& fileName,
                                                                const QString& filterName)
{
    if (auto outside = TryOutsideSource(fileName, filterName))
        return outside;

    const Result<CreatedFilter> created = descriptor.Create();
    if (!created)
        return created.Error();
    const std::optional<CMediaType> type = TypeToLoad(descriptor);
    if (const HRESULT result = AddAndLoad(*created->filter, fileName, filterName, type ? &*type : nullptr);
        Failed(result))
        return Failure{result};

    if (descriptor.GetCLSID() != kNetworkStreamSource && OffersNetworkStream(*created->filter)) {
        RemoveFilter(*created->filter);
        return AddSourceFilterInternal(CFGFilterRegistry(kNetworkStreamSource), fileName, filterName);
    }
    std::ranges::copy(created->extras, std::back_inserter(m_retained));
    return created->filter;
}

HRESULT CFGManager::AddAndLoad(IBaseFilter& filter, const QString& fileName, const QString& filterName,
                               const CMediaType* type)
{
    const auto source = ComQuery<IFileSourceFilter>(&filter);
    if (!source)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(AddFilter(filter, filterName));
    const HRESULT result =
        ShouldOperationContinue() ? source->Load(LocalPathOf(fileName).value_or(fileName), type) : E_ABORT;
    if (Failed(result))
        RemoveFilter(filter);
    return result;
}

ComPtr<IBaseFilter> CFGManager::TryOutsideSource(const QString& fileName, const QString& filterName)
{
    const MediaContainerKind container = SniffMediaContainer(fileName);
    if (container == MediaContainerKind::Unknown || container == MediaContainerKind::Asf ||
        container == MediaContainerKind::Wave)
        return nullptr;

    const auto addDecoder = [this](const OutsideDecoder& decoder) {
        if (const auto filter = CreateFilter(decoder.clsid); filter && !FindFilterByName(decoder.name))
            AddFilter(**filter, decoder.name);
    };
    const bool isQuickTime = container == MediaContainerKind::QuickTime;
    const ComPtr<IBaseFilter> source =
        CreateFilter(isQuickTime ? kOutsideQuickTimeSource : kOutsideSourceClsid).ValueOr({});
    if (isQuickTime)
        addDecoder(kOutsideAudioDecoder);
    if (isQuickTime || ComQuery<IFileSourceFilter>(source))
        addDecoder(kOutsideVideoDecoder);
    return source && Succeeded(AddAndLoad(*source, fileName, filterName, nullptr)) ? source : nullptr;
}
