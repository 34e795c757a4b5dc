#pragma once

#include "content/SourceGraphParam.h"
#include "platform/base/Sync.h"
#include "preview/MixerPreviewParams.h"

#include <thread>

class CMultiStreamWizard;

/// One source of the session: a file that it plays in a loop, or a graph that somebody else builds and runs.
class CSessionGraph {
public:
    explicit CSessionGraph(SourceRecord record) : m_record(std::move(record)) {}
    ~CSessionGraph() { StopThread(); }

    /// E_FAIL for a file without video. After a failure nothing is left attached to the wizard.
    HRESULT OpenFile(const QString& path, CMultiStreamWizard& wizard);
    /// Adds the renderer, for the graph's owner to connect.
    HRESULT AttachGraph(IGraphBuilder& graph, CMultiStreamWizard& wizard);

    /// Adds no renderer: the graph's own presenter hands its pictures to the wizard.
    HRESULT FeedGraph(IGraphBuilder& graph, CMultiStreamWizard& wizard);

    /// The name of that renderer in the graph.
    static QString RendererName(const IGraphBuilder& graph);

    /// Both give E_UNEXPECTED for an attached graph.
    HRESULT Run();
    HRESULT StopAndWait();
    /// Ends the looping.
    void StopThread();

    SourceId Id() const { return m_id; }
    SOURCE_GRAPH_PARAM& Record() const { return *m_record; }

private:
    HRESULT AddRenderer(IGraphBuilder& graph, const QString& name, CMultiStreamWizard& wizard);
    void RestartAtEachEnd();

    const SourceRecord m_record;
    SourceId m_id = 0;
    ComPtr<IGraphBuilder> m_ownGraph;
    ComPtr<IBaseFilter> m_renderer;

    CAMEvent m_wake;
    CAMEvent m_stop{CAMEvent::Reset::Manual};
    std::thread m_looper;
};
