#pragma once

#include "preview/SessionGraph.h"

/// Mixes the pictures of several graphs into one; the only way for a source to enter or leave the mix. Once
/// initialised it may be called from any thread. Before that, what needs the mixer gives VFW_E_WRONG_STATE.
class CMultigraphSession {
public:
    CMultigraphSession();
    /// Stops and detaches whatever is left.
    virtual ~CMultigraphSession();

    virtual HRESULT Initialize(const MixerPreviewParams& params) = 0;

    /// Builds a graph that plays the file in a loop, once the caller has run it.
    Result<SourceId> OpenFile(SourceRecord record, const QString& path);
    /// Gives the graph a renderer named "VMR9 for <address>". Its owner connects and runs it.
    Result<SourceId> AttachGraph(SourceRecord record, IGraphBuilder& graph);
    /// For a graph whose own presenter shows its pictures and hands each to the wizard under the id given back.
    Result<SourceId> FeedGraph(SourceRecord record, IGraphBuilder& graph);

    /// An attached graph whose renderer is connected must have been stopped: VFW_E_NOT_STOPPED.
    HRESULT DetachGraphById(SourceId id);
    HRESULT DetachGraph(IGraphBuilder& graph);
    /// Also ends the mixer.
    HRESULT DetachAll();

    /// The first that matches, in the order of attachment; null or 0 when none does.
    std::shared_ptr<CSessionGraph> FindGraphById(SourceId id) const;
    std::shared_ptr<CSessionGraph> FindGraphByGraph(const IGraphBuilder& graph) const;
    SourceId FindGraphIdByKind(SourceKind kind) const;

    HRESULT SetBackgroundColor(COLORREF color);
    /// Mixes one frame, and unless `buffer` is empty copies it there: 32-bit rows of the output size, bottom-up.
    /// It never waits for a source that is being opened.
    HRESULT RenderFrame(MutableByteSpan buffer);

    /// Null before `Initialize`.
    CMultiStreamWizard* Wizard() const { return m_wizard; }

protected:
    ComPtr<CMultiStreamWizard> m_wizard;

private:
    Result<SourceId> Add(SourceRecord record, const std::function<HRESULT(CSessionGraph&)>& build);
    HRESULT Remove(const std::shared_ptr<CSessionGraph>& entry);
    std::shared_ptr<CSessionGraph> Find(const std::function<bool(const CSessionGraph&)>& test) const;

    mutable CCritSec m_lock; ///< Taken before any lock of a graph or of the mixer; guards the entries.
    std::vector<std::shared_ptr<CSessionGraph>> m_entries;
};

class CMultiPlayerSession final : public CMultigraphSession {
public:
    /// Fails on a machine without OpenGL.
    HRESULT Initialize(const MixerPreviewParams& params) override;
};
