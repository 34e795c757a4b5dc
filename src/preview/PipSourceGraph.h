#pragma once

// The picture in picture's own graph: a film or a camera through the picture-in-picture filter into the mixing
// session. On the UI thread; every function accepts a null graph and then does nothing.

#include "content/PipConfigs.h"
#include "platform/graph/GraphInterfaces.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class CPIPTransformFilter;
struct IPIPTransformFilter;

/// -1 when there is no graph.
enum class PipGraphState { None = -1, Stopped = 0, Paused = 1, Running = 2 };

class CPipSourceGraph {
public:
    ~CPipSourceGraph();

    SOURCE_GRAPH_PARAM& Record() const { return *m_record; }
    IGraphBuilder* Graph() const { return m_graph.Get(); }
    /// Whether the source was a camera that would not run.
    bool CameraFailed() const { return m_cameraFailed; }

private:
    friend std::unique_ptr<CPipSourceGraph> CreatePipSourceGraph(std::shared_ptr<PipSettings>, std::function<void()>);
    friend HRESULT ResetPipBackground(CPipSourceGraph*);
    friend HRESULT SetPipMaskFile(CPipSourceGraph*, const QString*);
    friend PipGraphState GetSourceGraphState(CPipSourceGraph*);
    friend HRESULT RunSourceGraph(CPipSourceGraph*);
    friend HRESULT ToggleSourceGraphPause(CPipSourceGraph*);
    friend HRESULT SetSourceGraphVolume(CPipSourceGraph*, int);

    CPipSourceGraph() = default;
    /// The transform that takes the source's pictures into the record, added to the graph; null when it cannot be.
    ComPtr<CPIPTransformFilter> AddTransform();
    bool BuildFromFile(const QString& path);
    bool BuildFromCamera(const QString& name);
    void StartLooping();
    void Loop();

    std::atomic<bool> m_stop = false;
    std::thread m_worker;
    SourceRecord m_record;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
    ComPtr<IMediaSeeking> m_seeking;
    ComPtr<IMediaEventEx> m_events;
    ComPtr<IBasicAudio> m_audio;
    ComPtr<IPIPTransformFilter> m_filter;
    bool m_cameraFailed = false;
    /// Posted by the worker when the film breaks off.
    std::function<void()> m_onAborted;
};

/// A graph for the settings' source: a file that exists is played in a loop, any other name is taken as a camera's.
/// `onAborted` runs on the worker thread, and may only post, when a film's graph aborts: it is then stopped. Null only
/// when the object cannot be made; a graph that could not be built shows nothing.
std::unique_ptr<CPipSourceGraph> CreatePipSourceGraph(std::shared_ptr<PipSettings> settings,
                                                      std::function<void()> onAborted = {});
/// Stops the worker and the graph, and takes it out of the session.
void DeletePipSourceGraph(std::unique_ptr<CPipSourceGraph> graph);

PipGraphState GetSourceGraphState(CPipSourceGraph* graph);
HRESULT RunSourceGraph(CPipSourceGraph* graph);
/// Pauses a running graph, and runs any other.
HRESULT ToggleSourceGraphPause(CPipSourceGraph* graph);
/// From 0 to 100, on a logarithmic scale: 100 is full, 10 is 50 dB down, 1 and 0 are silence.
HRESULT SetSourceGraphVolume(CPipSourceGraph* graph, int volume);
/// The level in hundredths of a decibel that a volume gives.
int PipVolumeLevel(int volume);
HRESULT ResetPipBackground(CPipSourceGraph* graph);
/// A null path only makes the filter load its mask again.
HRESULT SetPipMaskFile(CPipSourceGraph* graph, const QString* path);
