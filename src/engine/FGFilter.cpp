#include "engine/FGFilter.h"

#include "engine/presenters/D3D9Presenters.h"
#include "engine/presenters/DX7AllocatorPresenter.h"
#include "engine/presenters/EVRAllocatorPresenter.h"
#include "util/FilterLoading.h"

namespace {

Result<CreatedFilter> WithoutExtras(const Result<ComPtr<IBaseFilter>>& filter)
{
    return filter ? Result<CreatedFilter>(CreatedFilter{*filter}) : filter.Error();
}

bool IsFile(const CFGFilter& descriptor)
{
    return dynamic_cast<const CFGFilterFile*>(&descriptor) != nullptr;
}

bool NameOneRegisteredFilter(const CFGFilter& a, const CFGFilter& b)
{
    const auto* first = dynamic_cast<const CFGFilterRegistry*>(&a);
    const auto* second = dynamic_cast<const CFGFilterRegistry*>(&b);
    if (!first || !second)
        return false;
    if (!a.GetCLSID().IsNull() && a.GetCLSID() == b.GetCLSID())
        return true;
    return first->GetRegistration() && second->GetRegistration() &&
           first->GetRegistration()->DisplayName() == second->GetRegistration()->DisplayName();
}

} // namespace

bool CFGFilter::MatchesMediaTypes(const std::vector<MediaTypePair>& types, bool exact) const
{
    const auto match = [exact](const MediaTypePair& ours, const MediaTypePair& offered) {
        return exact ? ours == offered && !ours.major.IsNull() && !ours.sub.IsNull() : ours.Matches(offered);
    };
    return std::ranges::find_first_of(m_types, types, match) != m_types.end();
}

CFGFilterRegistry::CFGFilterRegistry(std::optional<FilterRegistration> registration, Merit64 merit)
    : CFGFilter(GUID_NULL, {}, merit), m_registration(std::move(registration))
{
    if (!m_registration)
        return;
    m_clsid = m_registration->clsid;
    m_name = m_registration->name;
    m_types = m_registration->inputTypes;
    // A class that takes no input, such as a reader, is never chosen by merit and has none to give.
    if (merit == kMeritUse && !m_types.empty())
        m_merit = ToMerit64(m_registration->merit);
}

CFGFilterRegistry::CFGFilterRegistry(const QString& displayName, Merit64 merit)
    : CFGFilterRegistry(FindByDisplayName(displayName), merit)
{}

CFGFilterRegistry::CFGFilterRegistry(const CLSID& clsid, Merit64 merit) : CFGFilterRegistry(FindClass(clsid), merit)
{
    m_clsid = clsid;
}

Result<CreatedFilter> CFGFilterRegistry::Create() const
{
    return m_registration ? WithoutExtras(m_registration->CreateFilter()) : Failure{E_FAIL};
}

Result<CreatedFilter> CFGFilterFile::Create() const
{
    return WithoutExtras(CreateFilterFromDll(m_path, m_clsid));
}

CFGFilterVideoRenderer::CFGFilterVideoRenderer(QWidget* window, const CLSID& clsid, QString name, Merit64 merit)
    : CFGFilter(clsid, std::move(name), merit), m_window(window)
{
    AddMediaType({MEDIATYPE_Video});
}

Result<CreatedFilter> CFGFilterVideoRenderer::Create() const
{
    using namespace DSObjects;
    if (m_clsid == CLSID_VMR9AllocatorPresenter || m_clsid == CLSID_DXRAllocatorPresenter ||
        m_clsid == CLSID_EVRAllocatorPresenter || m_clsid == CLSID_VMR7AllocatorPresenter) {
        // A presenter makes its renderer, and lives as long as the graph does.
        const Result<ComPtr<ISubPicAllocatorPresenter>> presenter =
            m_clsid == CLSID_EVRAllocatorPresenter    ? CreateEVRAllocatorPresenter(m_clsid, m_window)
            : m_clsid == CLSID_VMR7AllocatorPresenter ? CreateD3D7AllocatorPresenter(m_clsid, m_window)
                                                      : CreateD3D9AllocatorPresenter(m_clsid, m_window);
        if (!presenter)
            return Failure{presenter.Code()};
        const Result<ComPtr<IUnknown>> made = (*presenter)->CreateRenderer();
        const auto filter = made ? ComQuery<IBaseFilter>(made->Get()) : nullptr;
        if (!filter)
            return Failure{made ? E_FAIL : made.Code()};
        return CreatedFilter{filter, {ComPtr<IUnknown>(presenter->Get())}};
    }
    const auto renderer = CreateFilter(m_clsid);
    return renderer ? WithoutExtras(renderer) : Failure{E_FAIL};
}

void CFGFilterList::Add(DescriptorPtr descriptor, int group, bool exactMatch)
{
    const bool isListed = std::ranges::any_of(m_entries, [&](const Entry& entry) {
        return entry.descriptor == descriptor ||
               (entry.group == group && NameOneRegisteredFilter(*entry.descriptor, *descriptor));
    });
    if (!isListed)
        m_entries.push_back({std::move(descriptor), group, exactMatch});
}

std::vector<DescriptorPtr> CFGFilterList::Sorted() const
{
    std::vector<Entry> entries = m_entries;
    std::erase_if(entries, [](const Entry& entry) { return entry.descriptor->GetMerit() < kMeritUse; });
    std::ranges::stable_sort(entries, std::less(), [](const Entry& entry) {
        return std::tuple(entry.group, ~entry.descriptor->GetMerit(), !entry.exactMatch);
    });

    for (auto file = entries.begin(); file != entries.end(); ++file) {
        if (!IsFile(*file->descriptor))
            continue;
        const auto twin = std::find_if(entries.begin(), file, [&](const Entry& entry) {
            return entry.group == file->group && entry.descriptor->GetCLSID() == file->descriptor->GetCLSID() &&
                   !IsFile(*entry.descriptor);
        });
        std::rotate(twin, file, std::next(file));
    }

    std::vector<DescriptorPtr> sorted;
    for (Entry& entry : entries)
        sorted.push_back(std::move(entry.descriptor));
    return sorted;
}
