#pragma once

// Short questions about pins and filters that can be chained: each takes null and then answers "nothing". The pins and
// filters that they give are borrowed from their graph.

#include "platform/graph/GraphInterfaces.h"

IBaseFilter* PinOwnerFilter(IPin* pin);
CLSID QueryFilterClsid(IBaseFilter* filter);
CLSID QueryPinOwnerClsid(IPin* pin);
QString QueryFilterName(IBaseFilter* filter);
QString QueryPinName(IPin* pin);

struct PinTally {
    int inputs = 0;
    int outputs = 0;
    int connectedInputs = 0;
    int connectedOutputs = 0;
};

PinTally TallyPins(IBaseFilter* filter);
bool HasSeveralOutputs(IBaseFilter* filter, bool connectedOnly);
bool HasNoOutputs(IBaseFilter* filter);
/// Whether the filter ends an audio stream with a volume of its own, or is one of the known audio renderers.
bool IsAudioSinkFilter(IBaseFilter* filter);

/// The pin that feeds the given input of the filter, or its first connected one.
IPin* PeerOfInputPin(IBaseFilter* filter, IPin* input = nullptr);
IBaseFilter* UpstreamFilterOf(IBaseFilter* filter, IPin* input = nullptr);
IPin* FindPinByDirection(IBaseFilter* filter, PinDirection direction);
/// The first pin that is not connected.
IPin* FindFreePin(IBaseFilter* filter, PinDirection direction);

IBaseFilter* FindGraphFilterByClsid(const CLSID& clsid, IFilterGraph* graph);
IBaseFilter* FindGraphFilterByClsidString(const QString& clsid, IFilterGraph* graph);

/// The distinct kinds of type that the pin proposes, in its order.
std::vector<MediaTypePair> CollectPinMediaTypes(IPin* pin);
