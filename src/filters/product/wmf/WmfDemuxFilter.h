#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"

namespace ffmpeg {
class Container;
}

inline constexpr GUID MEDIASUBTYPE_WindowsMedia = "6B6D0801-9ADA-11D0-A520-00A0D10129C0"_guid;

/// Splits a Windows Media file, with libavformat as its reader. No graph manager chooses it: whoever opens such a file
/// connects it to a reader by hand. It offers every audio stream, and the best of the video streams.
class WMFDemuxFilter final : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "02027E32-D8E3-4C25-9DFC-CC2E508F44CF"_guid;

    WMFDemuxFilter();
    ~WMFDemuxFilter() override;

    /// The input, then the outputs from the highest stream number down.
    std::vector<CBasePin*> Pins() override;
    Result<REFERENCE_TIME> GetStopPosition() override;

private:
    std::optional<MediaTypePair> InputType() const override;
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    std::unique_ptr<ffmpeg::Container> m_container;
};

/// Adds a file reader and the demultiplexer to a graph and connects them. A failure leaves the graph as it was.
Result<ComPtr<IBaseFilter>> AddWindowsMediaSource(IFilterGraph& graph, const QString& path);
/// The same with a reader of the caller's, such as a stream that is still downloading, under its name in the graph.
Result<ComPtr<IBaseFilter>> AddWindowsMediaSource(IFilterGraph& graph, const QString& path, IBaseFilter& reader,
                                                  const QString& readerName);
