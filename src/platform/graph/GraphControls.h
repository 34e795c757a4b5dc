#pragma once

#include "platform/graph/GraphInterfaces.h"

/// A graph's sound and picture controls. They can be had before any stream is rendered, and pass each call to the
/// renderers that are there at the time; E_NOINTERFACE when there is none.
class GraphControls final : public CUnknown, public IBasicAudio, public IBasicVideo {
public:
    explicit GraphControls(IFilterGraph& graph) : CUnknown(&graph), m_graph(graph) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT SetVolume(int volume) override { return SetOnAll(&IBasicAudio::SetVolume, volume); }
    Result<int> GetVolume() override;
    HRESULT SetBalance(int balance) override { return SetOnAll(&IBasicAudio::SetBalance, balance); }
    Result<int> GetBalance() override;

    Result<QSize> GetVideoSize() override;
    Result<QSize> GetPreferredAspectRatio() override;
    Result<Bytes> GetCurrentImage() override;

private:
    HRESULT SetOnAll(HRESULT (IBasicAudio::*setter)(int), int value);

    IFilterGraph& m_graph;
};
