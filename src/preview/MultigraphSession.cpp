#include "preview/MultigraphSession.h"

#include "preview/RunningGraphs.h"
#include "preview/mixer/MultiStreamWizard.h"

CMultigraphSession::CMultigraphSession() = default;

CMultigraphSession::~CMultigraphSession()
{
    // A graph that still ran could not be detached, and would go on presenting to a mixer without a session.
    for (const auto& entry : m_entries) {
        if (const auto control = ComQuery<IMediaControl>(entry->Record().pAttachedGraph))
            control->Stop();
    }
    DetachAll();
}

HRESULT CMultiPlayerSession::Initialize(const MixerPreviewParams& params)
{
    if (m_wizard)
        return VFW_E_WRONG_STATE;
    const auto wizard = MakeCom<CMultiStreamWizard>();
    RETURN_IF_FAILED(wizard->Initialize(params));
    m_wizard = wizard;
    return S_OK;
}

Result<SourceId> CMultigraphSession::Add(SourceRecord record, const std::function<HRESULT(CSessionGraph&)>& build)
{
    if (!m_wizard)
        return Failure{VFW_E_WRONG_STATE};
    // Opening a file can take long, and the look-ups must not wait for it; the entry is listed once it is whole.
    const auto entry = std::make_shared<CSessionGraph>(std::move(record));
    if (const HRESULT result = build(*entry); Failed(result))
        return Failure{result};
    CAutoLock lock(m_lock);
    m_entries.push_back(entry);
    return entry->Id();
}

Result<SourceId> CMultigraphSession::OpenFile(SourceRecord record, const QString& path)
{
    return Add(std::move(record), [&](CSessionGraph& entry) { return entry.OpenFile(path, *m_wizard); });
}

Result<SourceId> CMultigraphSession::AttachGraph(SourceRecord record, IGraphBuilder& graph)
{
    return Add(std::move(record), [&](CSessionGraph& entry) { return entry.AttachGraph(graph, *m_wizard); });
}

Result<SourceId> CMultigraphSession::FeedGraph(SourceRecord record, IGraphBuilder& graph)
{
    return Add(std::move(record), [&](CSessionGraph& entry) { return entry.FeedGraph(graph, *m_wizard); });
}

HRESULT CMultigraphSession::Remove(const std::shared_ptr<CSessionGraph>& entry)
{
    if (!m_wizard)
        return VFW_E_WRONG_STATE;
    if (!entry)
        return VFW_E_NOT_FOUND;
    entry->StopThread();
    entry->StopAndWait();
    RETURN_IF_FAILED(m_wizard->Detach(entry->Id()));
    RevokeGraphFromRot(std::exchange(entry->Record().rotCookie, 0));
    std::erase(m_entries, entry);
    return S_OK;
}

HRESULT CMultigraphSession::DetachGraphById(SourceId id)
{
    CAutoLock lock(m_lock);
    return Remove(FindGraphById(id));
}

HRESULT CMultigraphSession::DetachGraph(IGraphBuilder& graph)
{
    CAutoLock lock(m_lock);
    return Remove(FindGraphByGraph(graph));
}

HRESULT CMultigraphSession::DetachAll()
{
    CAutoLock lock(m_lock);
    while (!m_entries.empty())
        RETURN_IF_FAILED(DetachGraphById(m_entries.front()->Id()));
    return m_wizard ? m_wizard->Terminate() : S_OK;
}

std::shared_ptr<CSessionGraph> CMultigraphSession::Find(const std::function<bool(const CSessionGraph&)>& test) const
{
    CAutoLock lock(m_lock);
    const auto found = std::ranges::find_if(m_entries, [&](const auto& entry) { return test(*entry); });
    return found != m_entries.end() ? *found : nullptr;
}

std::shared_ptr<CSessionGraph> CMultigraphSession::FindGraphById(SourceId id) const
{
    return Find([id](const CSessionGraph& entry) { return entry.Id() == id; });
}

std::shared_ptr<CSessionGraph> CMultigraphSession::FindGraphByGraph(const IGraphBuilder& graph) const
{
    return Find([&](const CSessionGraph& entry) { return entry.Record().pAttachedGraph == &graph; });
}

SourceId CMultigraphSession::FindGraphIdByKind(SourceKind kind) const
{
    const auto entry = Find([kind](const CSessionGraph& entry) { return entry.Record().nKind == kind; });
    return entry ? entry->Id() : 0;
}

HRESULT CMultigraphSession::SetBackgroundColor(COLORREF color)
{
    const auto engine = m_wizard ? m_wizard->GetRenderEngine() : nullptr;
    if (!engine)
        return E_FAIL;
    engine->GetMixerControl().SetBackgroundColor(color);
    return S_OK;
}

HRESULT CMultigraphSession::RenderFrame(MutableByteSpan buffer)
{
    return m_wizard ? m_wizard->RenderFrame(buffer) : VFW_E_WRONG_STATE;
}
