#include "platform/stock/MediaObjectFilter.h"

#include "platform/graph/ClassRegistry.h"

namespace {

using Side = IMediaObject::Side;

/// Media objects know samples of more than 16 bits only by the extensible block.
CMediaType ObjectTypeOf(const PcmFormat& format)
{
    return format.bitsPerSample > 16 ? format.ToExtensibleMediaType() : format.ToMediaType();
}

} // namespace

std::vector<ComPtr<CMediaObjectFilter>> CMediaObjectFilter::ForRegisteredPlugins()
{
    std::vector<FilterRegistration> plugins = EnumCategory(WMP_PLUGINTYPE_DSP);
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
    const Result<CMediaType> output = m_object->GetCurrentType(Side::Output);
    m_object->ClearType(Side::Output);
    const bool accepted = m_object->AcceptsType(Side::Input, ObjectTypeOf(*format));
    if (output)
        m_object->SetType(Side::Output, *output);
    return accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CMediaObjectFilter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    return input == output ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CMediaObjectFilter::GetOutputTypes()
{
    return {m_input->ConnectionMediaType().value_or(CMediaType())};
}

HRESULT CMediaObjectFilter::SetMediaType(PinDirection direction, const CMediaType& type)
{
    if (direction == PinDirection::Output)
        return S_OK;
    CAutoLock lock(ReceiveLock());
    const CMediaType objectType = ObjectTypeOf(*PcmFormat::Of(type));
    m_object->ClearType(Side::Output);
    RETURN_IF_FAILED(m_object->SetType(Side::Input, objectType));
    return m_object->SetType(Side::Output, objectType);
}

HRESULT CMediaObjectFilter::Transform(IMediaSample& input, IMediaSample& output)
{
    RETURN_IF_FAILED(ChangeOutputType(m_input->CurrentMediaType(), output));
    RETURN_IF_FAILED(m_object->ProcessInput(input));
    const auto produced = m_object->ProcessOutput(output.Resize(input.Data().size()));
    if (!m_object->AcceptsInput())
        m_object->Flush();
    if (produced)
        output.Resize(produced->length);
    return produced.Code();
}
