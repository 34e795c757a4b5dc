/*
 * Turns a stream with a wave format into a WAV file without changing its bytes. Each output sample
 * is stamped with the byte range it takes in the file, starting after the space kept for the
 * header. The header depends on the final byte count, so StopStreaming writes it last, through the
 * IStream of the connected pin.
 */
#include "filters/containers/wav/WavWriterFilter.h"

#include "platform/base/ByteWriter.h"
#include "platform/graph/FileSink.h"

namespace {

/// The chunk headers around the wave format: RIFF and its size, WAVE, "fmt " and its size, "data" and its size.
constexpr uint32_t kChunkHeaders = 28;

CMediaType WaveStreamType()
{
    CMediaType type{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE};
    type.formattype = FORMAT_None;
    return type;
}

bool IsWaveStream(const CMediaType& type)
{
    return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_WAVE;
}

} // namespace

/// Takes only the WAVE byte stream.
class CWavWriterFilter::OutputPin final : public CTransformOutputPin {
public:
    explicit OutputPin(CWavWriterFilter& filter) : CTransformOutputPin(filter, "Out") {}

    HRESULT CheckMediaType(const CMediaType& type) override
    {
        return IsWaveStream(type) ? CTransformOutputPin::CheckMediaType(type) : S_FALSE;
    }
};

CWavWriterFilter::CWavWriterFilter() : CTransformFilter(kClsid)
{
    m_output = std::make_unique<OutputPin>(*this);
}

Bytes CWavWriterFilter::MakeHeader(ByteSpan format, uint32_t dataBytes)
{
    const auto formatSize = uint32_t(format.size());
    Bytes header;
    ByteWriter out(header);
    out.Put(AsBytes(std::string_view("RIFF")));
    // The RIFF size leaves out its own 8 bytes: an 18-byte format with 1000 data bytes gives 1038.
    out.U32LE(formatSize + kChunkHeaders + dataBytes - 8);
    out.Put(AsBytes(std::string_view("WAVEfmt ")));
    out.U32LE(formatSize);
    out.Put(format);
    out.Put(AsBytes(std::string_view("data")));
    out.U32LE(dataBytes);
    return header;
}

HRESULT CWavWriterFilter::CheckInputType(const CMediaType& type)
{
    return type.formattype == FORMAT_WaveFormatEx ? S_OK : S_FALSE;
}

HRESULT CWavWriterFilter::CheckTransform(const CMediaType& input, const CMediaType&)
{
    return CheckInputType(input);
}

std::vector<CMediaType> CWavWriterFilter::GetOutputTypes()
{
    return {WaveStreamType()};
}

AllocatorProperties CWavWriterFilter::DecideBufferSize()
{
    IMemAllocator* upstream = m_input->IsConnected() ? m_input->Allocator() : nullptr;
    // The bytes pass through unchanged, so buffers as large as the upstream ones are enough.
    // Without an upstream allocator the size is 0.
    return {1, upstream ? upstream->GetProperties().bufferSize : 0};
}

HRESULT CWavWriterFilter::StartStreaming()
{
    // Data starts right after the header, at 46 for an 18-byte format. Resetting the count makes
    // each run begin there again.
    m_headerSize = uint32_t(m_input->CurrentMediaType().format.size()) + kChunkHeaders;
    m_writtenBytes = 0;
    return S_OK;
}

HRESULT CWavWriterFilter::Receive(IMediaSample& sample)
{
    // Transform counts the bytes before the sample is delivered. If the base class then returns
    // anything but S_OK, the count goes back, so the next sample takes the same place and the
    // header does not include the lost one.
    const uint32_t before = m_writtenBytes;
    const HRESULT result = CTransformFilter::Receive(sample);
    if (result != S_OK)
        m_writtenBytes = before;
    return result;
}

// The sample times are byte offsets, not clock times.
HRESULT CWavWriterFilter::Transform(IMediaSample& input, IMediaSample& output)
{
    output.SetData(input.Data());
    const uint64_t start = uint64_t(m_headerSize) + m_writtenBytes;
    const uint64_t stop = start + input.Data().size();
    // WAV sizes are 32-bit fields, so a sample that would end beyond that range is refused before
    // the count changes.
    if (stop > UINT32_MAX)
        return E_FAIL;
    output.Properties().SetTime(REFERENCE_TIME(start), REFERENCE_TIME(stop));
    m_writtenBytes = uint32_t(stop - m_headerSize);
    return S_OK;
}

void CWavWriterFilter::StopStreaming()
{
    const ComPtr<IPin> downstream = m_output->ConnectedTo();
    const auto stream = ComQuery<IStream>(downstream.Get());
    // No connection and a connected pin without IStream both count as failures, since the file
    // would be left without its header.
    HRESULT result = !downstream ? E_FAIL : stream ? S_OK : E_NOINTERFACE;
    if (stream) {
        result = stream->Seek(0);
        if (Succeeded(result))
            result = stream->Write(MakeHeader(m_input->CurrentMediaType().format, m_writtenBytes));
    }
    if (Failed(result))
        NotifyEvent(EC_ERRORABORT, result);
}
