#pragma once

// The small graphs of the product's own sources, each attached to the mixing session as one layer.

#include "content/SourceGraphParam.h"
#include "filters/product/sources/ScreenCaptureSourceFilter.h"
#include "platform/graph/GraphInterfaces.h"

#include <memory>

/// A product source, the session's renderer and what lies between, in a graph of their own.
class CSourceGraph {
public:
    ~CSourceGraph();

    SOURCE_GRAPH_PARAM& Record() const { return *m_record; }
    IGraphBuilder& Graph() const { return *m_graph; }

private:
    friend std::unique_ptr<CSourceGraph> CreateKtvTitleSourceGraph();
    friend std::unique_ptr<CSourceGraph> CreateScreenCaptureSourceGraph(ScreenFrameGrabber grab);
    friend std::unique_ptr<CSourceGraph> CreateEffectSourceGraph(SourceRecord record);
    friend std::unique_ptr<CSourceGraph> CreateSlideShowSourceGraph(SourceRecord record);

    CSourceGraph(ComPtr<IGraphBuilder> graph, SourceRecord record);

    const ComPtr<IGraphBuilder> m_graph;
    const SourceRecord m_record;
};

/// The layer of the song's lyrics in the two title modes, running. Null when the session has one already, or none
/// is open.
std::unique_ptr<CSourceGraph> CreateKtvTitleSourceGraph();

/// The layer of the captured screen, at the camera's size and rate, running; `grab` fills each of its frames. Null
/// when the session has one already, or none is open.
std::unique_ptr<CSourceGraph> CreateScreenCaptureSourceGraph(ScreenFrameGrabber grab);

/// A layer of a slide show, running, for the record that the slide show's panel made: a slide or its mask. Null when
/// the picture's layer cannot be built or attached.
std::unique_ptr<CSourceGraph> CreateSlideShowSourceGraph(SourceRecord record);
