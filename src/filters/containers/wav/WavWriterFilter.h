#pragma once

#include "platform/graph/TransformFilter.h"

/// Turns an audio stream described by a wave format into a WAVE file. Each output sample is stamped with the byte
/// range that it takes in the file, after a header of the right size; when the stream stops, the final header goes
/// to the start of the file through the `IStream` of the file writer downstream.
class CWavWriterFilter final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = "8685214E-4D32-4058-BE04-D01104F00B0C"_guid;

    CWavWriterFilter();

    /// The header for a format block and a count of audio bytes: RIFF, WAVE, "fmt " with the block unchanged, and
    /// "data".
    static Bytes MakeHeader(ByteSpan format, uint32_t dataBytes);

protected:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT StartStreaming() override;
    void StopStreaming() override;
    HRESULT Receive(IMediaSample& sample) override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

private:
    class OutputPin;

    uint32_t m_headerSize = 0;
    uint32_t m_writtenBytes = 0;
};
