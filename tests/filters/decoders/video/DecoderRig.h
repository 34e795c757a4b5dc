#pragma once

#include "platform/graph/FilterGraph.h"
#include "support/CaptureSink.h"

inline constexpr REFERENCE_TIME kFrameTime = kUnitsPerSecond / 25;

/// A video decoder between a source that the test pushes samples from, on its own thread, and a sink.
class DecoderRig {
public:
    explicit DecoderRig(ComPtr<IBaseFilter> decoder, const CLSID& sourceClass = {});

    /// Connects a new pin of the source to the decoder's pin of that index. Throws when the type is refused.
    CBaseOutputPin& AddInput(const CMediaType& type, size_t index = 0);
    HRESULT AddOutput(IBaseFilter& filter, size_t index = 1);
    /// Connects a sink that takes the subtype, and runs.
    void Start(const GUID& subtype = MEDIASUBTYPE_I420);
    void Run();

    /// Sends through the first input.
    HRESULT Send(ByteSpan data, const SampleProperties& properties = {});
    /// Ends the stream and gives all that has come out.
    std::vector<CapturedSample> Finish();

    CBaseOutputPin& Input();
    IPin& Pin(size_t index) { return *m_decoder->EnumPins()[index]; }
    CCaptureSink& Sink() { return *m_sink; }

private:
    class Source;

    ComPtr<CFilterGraph> m_graph = MakeCom<CFilterGraph>();
    Source* m_source;
    ComPtr<IBaseFilter> m_decoder;
    ComPtr<CCaptureSink> m_sink;
};

/// A type with a plain block, at 25 frames a second.
CMediaType VideoType(const MediaTypePair& kind, QSize size, ByteSpan privateData = {});

std::vector<Bytes> PicturesOf(const std::vector<CapturedSample>& samples);
std::vector<REFERENCE_TIME> StartsOf(const std::vector<CapturedSample>& samples);
/// 0, `step`, 2 x `step`...
std::vector<REFERENCE_TIME> EvenTimes(size_t count, REFERENCE_TIME step = kFrameTime);
