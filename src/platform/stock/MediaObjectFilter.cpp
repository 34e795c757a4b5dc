/*
 * Runs PCM sound through a media object wrapped as a transform filter. Setting the input type
 * settles which form the object takes: the stream's own, 32-bit float or 16-bit integers. That
 * form becomes the object's type on both sides and decides the filter's output type. Transform
 * then converts each sample where the two forms differ, hands it to the object and collects the
 * result.
 */
#include "platform/stock/MediaObjectFilter.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/graph/MemAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Side = IMediaObject::Side;

/// Media objects know samples of more than 16 bits only by the extensible block.
CMediaType ObjectTypeOf(const PcmFormat& format)
{
    return format.bitsPerSample > 16 ? format.ToExtensibleMediaType() : format.ToMediaType();
}

template <class Value>
Value Load(const uint8_t* at)
{
    // Copied, because a sample in a byte buffer need not be aligned for its type.
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

/// One sample at `at`, full scale 1.
double ReadSample(const uint8_t* at, const PcmFormat& format)
{
    if (format.isFloat)
        return format.bitsPerSample == 64 ? Load<double>(at) : Load<float>(at);
    // Samples of 8 bits are unsigned around 128: 0 gives -1 and 128 gives 0.
    if (format.bitsPerSample == 8)
        return (at[0] - 128) / 128.0;
    // Integer samples above 8 bits are signed and little-endian; the top byte carries the sign.
    const int bytes = format.bitsPerSample / 8;
    // The 24-bit bytes 00 00 C0 start with -64 from the top byte, become -4194304, and give -0.5
    // after division by 8388608.
    int64_t value = int8_t(at[bytes - 1]);
    for (int i = bytes - 2; i >= 0; --i)
        value = value * 256 + at[i];
    return double(value) / double(int64_t(1) << (format.bitsPerSample - 1));
}

// Writes only 32-bit float and 16-bit integers, the two forms that ObjectFormatFor offers besides
// the stream's own.
void WriteSample(double value, uint8_t* at, const PcmFormat& format)
{
    if (format.isFloat) {
        const auto single = float(value);
        std::memcpy(at, &single, sizeof single);
        return;
    }
    // Full scale 1.0 would become 32768, one more than 16 bits hold, so it is limited to 32767
    // before the cast.
    const auto word = int16_t(std::lrint(std::clamp(value * 32768.0, -32768.0, 32767.0)));
    std::memcpy(at, &word, sizeof word);
}

/// The form that the object takes a stream of `format` in: as it is, else as 32-bit float, else as 16-bit integers,
/// which the filter converts to.
std::optional<PcmFormat> ObjectFormatFor(const IMediaObject& object, const PcmFormat& format)
{
    const PcmFormat single{format.sampleRate, format.channels, 32, true, format.channelMask};
    const PcmFormat words{format.sampleRate, format.channels, 16, false, format.channelMask};
    // The order is the preference: no conversion first, then float, which keeps more precision
    // than 16 bits.
    for (const PcmFormat& candidate : {format, single, words})
        if (object.AcceptsType(Side::Input, ObjectTypeOf(candidate)))
            return candidate;
    return std::nullopt;
}

} // namespace

std::vector<ComPtr<CMediaObjectFilter>> CMediaObjectFilter::ForRegisteredPlugins()
{
    std::vector<FilterRegistration> plugins = EnumCategory(WMP_PLUGINTYPE_DSP);
    // Higher merit comes first, and plug-ins of equal merit keep the order in which they were
    // listed.
    std::ranges::stable_sort(plugins, std::greater(), &FilterRegistration::merit);
    std::vector<ComPtr<CMediaObjectFilter>> filters;
    for (const FilterRegistration& plugin : plugins) {
        if (auto object = ComQuery<IMediaObject>(plugin.Create().ValueOr(nullptr)))
            filters.push_back(MakeCom<CMediaObjectFilter>(std::move(object)));
    }
    return filters;
}

HRESULT CMediaObjectFilter::CheckInputType(const CMediaType& type)
{
    const std::optional<PcmFormat> format = PcmFormat::Of(type);
    if (!format)
        return VFW_E_TYPE_NOT_ACCEPTED;

    // The output follows the input here, so its present type must not decide.
    CAutoLock lock(ReceiveLock());
    // The output type is taken away for the question and put back under the same lock, so that a
    // mere check does not change a connected object.
    const Result<CMediaType> output = m_object->GetCurrentType(Side::Output);
    m_object->ClearType(Side::Output);
    const bool accepted = ObjectFormatFor(*m_object, *format).has_value();
    if (output)
        m_object->SetType(Side::Output, *output);
    return accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

CMediaType CMediaObjectFilter::OutputTypeFor(const CMediaType& input) const
{
    // A stream that the object takes as it is keeps its type to the letter.
    if (!m_objectFormat || m_objectFormat == PcmFormat::Of(input))
        return input;
    return m_objectFormat->ToMediaType();
}

HRESULT CMediaObjectFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    return output == OutputTypeFor(input) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CMediaObjectFilter::GetOutputTypes()
{
    return {OutputTypeFor(m_input->ConnectionMediaType().value_or(CMediaType()))};
}

HRESULT CMediaObjectFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    // The output type follows from the input's, which has already set both sides of the object.
    if (direction == PinDirection::Output)
        return S_OK;
    CAutoLock lock(ReceiveLock());
    const PcmFormat stream = *PcmFormat::Of(type);
    // The output type of an earlier stream could make the object refuse the new input.
    m_object->ClearType(Side::Output);
    const std::optional<PcmFormat> taken = ObjectFormatFor(*m_object, stream);
    if (!taken)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const CMediaType objectType = ObjectTypeOf(*taken);
    RETURN_IF_FAILED(m_object->SetType(Side::Input, objectType));
    RETURN_IF_FAILED(m_object->SetType(Side::Output, objectType));
    // Kept only once the object has taken both types, as Transform converts by these two formats.
    m_streamFormat = stream;
    m_objectFormat = taken;
    return S_OK;
}

ComPtr<IMediaSample> CMediaObjectFilter::Converted(IMediaSample& input) const
{
    const PcmFormat& from = *m_streamFormat;
    const PcmFormat& to = *m_objectFormat;
    // Counts the values of all channels together, since each is converted alone: 4800 bytes of 24
    // bits are 1600 values, which take 6400 bytes as float.
    const size_t samples = input.Data().size() / (from.bitsPerSample / 8);
    Bytes data(samples * (to.bitsPerSample / 8));
    for (size_t i = 0; i < samples; ++i)
        WriteSample(ReadSample(input.Data().data() + i * (from.bitsPerSample / 8), from),
                    data.data() + i * (to.bitsPerSample / 8), to);
    SampleProperties properties = input.Properties();
    // A type attached to the input describes the stream's form, which the converted bytes no
    // longer have.
    properties.mediaType.reset();
    return MakeSample(data, properties);
}

HRESULT CMediaObjectFilter::Transform(IMediaSample& input, IMediaSample& output)
{
    RETURN_IF_FAILED(ChangeOutputType(OutputTypeFor(m_input->CurrentMediaType()), output));
    // The object holds the sample that it is given until all of it is out.
    const ComPtr<IMediaSample> given =
        m_streamFormat == m_objectFormat ? ComPtr<IMediaSample>(&input) : Converted(input);
    RETURN_IF_FAILED(m_object->ProcessInput(*given));
    // Input and output share one format, so the output gets as much room as the input took, and is
    // cut below to what was produced.
    const auto produced = m_object->ProcessOutput(output.Resize(given->Data().size()));
    // An object that still holds part of its input would refuse the next sample. The flush makes
    // room for it and gives up the rest.
    if (!m_object->AcceptsInput())
        m_object->Flush();
    if (produced)
        output.Resize(produced->length);
    return produced.Code();
}
