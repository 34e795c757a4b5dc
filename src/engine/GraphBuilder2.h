#pragma once

#include "platform/graph/GraphInterfaces.h"

#include <QStringList>

/// What a graph manager offers beyond the plain graph.
struct IGraphBuilder2 : IFilterGraph2 {
    static constexpr IID kIid = "165BE9D6-0929-4363-9BA3-580D735AA0F6"_guid;

    static bool PinHasDirection(IPin& pin, PinDirection direction) { return pin.Direction() == direction; }
    static bool PinIsConnected(IPin& pin) { return pin.ConnectedTo() != nullptr; }

    /// To the first open input of the filter that will have it, through other filters if need be.
    virtual HRESULT ConnectOutputToFilter(IPin& output, IBaseFilter& filter) = 0;
    virtual HRESULT ConnectOutputToFilterDirect(IPin& output, IBaseFilter& filter, const CMediaType* type) = 0;
    /// Connects one of the filter's open outputs to `input`; with none given, renders them all. S_FALSE when it has no
    /// open output.
    virtual HRESULT ConnectFilterOutputs(IBaseFilter& filter, IPin* input) = 0;
    /// Removes every filter downstream of a filter or an output pin.
    virtual HRESULT RemoveDownstream(IUnknown& filterOrPin) = 0;
    /// The first object that came with a filter and has the interface, or null.
    virtual ComPtr<IUnknown> FindRetained(const IID& iid, bool remove) = 0;

    template <class Interface>
    ComPtr<Interface> FindRetained(bool remove = false)
    {
        return ComQuery<Interface>(FindRetained(Interface::kIid, remove));
    }
};

/// A stream that nothing would take.
struct DeadEndPath {
    QStringList steps; ///< "filter::pin", from the source on.
    std::vector<CMediaType> types;
};

struct IGraphBuilderDeadEnd : virtual IUnknown {
    static constexpr IID kIid = "43CDA93D-6A4E-4A07-BD3E-49D161073EE7"_guid;

    /// Of the last render.
    virtual size_t GetDeadEndCount() = 0;
    virtual std::optional<DeadEndPath> GetDeadEndPath(size_t index) = 0;
    /// Whether the last `RenderFile` found a source filter that loaded the file.
    virtual bool LoadedSource() = 0;
};
