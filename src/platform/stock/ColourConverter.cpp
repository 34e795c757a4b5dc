/*
 * Converts uncompressed pictures from one pixel layout to another of the same size. The connection
 * checks accept types that PictureFormat can read, while Transform reads the current types again
 * with each sample and so follows a change in mid-stream.
 */
#include "platform/stock/ColourConverter.h"

#include "platform/graph/ClassIds.h"

using ffmpeg::PictureFormat;

CColourConverter::CColourConverter() : CTransformFilter(CLSID_Colour) {}

HRESULT CColourConverter::CheckInputType(const CMediaType& type)
{
    return PictureFormat::Of(type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CColourConverter::CheckTransform(const CMediaType& input, const CMediaType& output)
{
    const auto from = PictureFormat::Of(input);
    const auto to = PictureFormat::Of(output);
    return from && to && from->size == to->size ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<CMediaType> CColourConverter::GetOutputTypes()
{
    const auto from = PictureFormat::Of(m_input->ConnectionMediaType().value_or(CMediaType()));
    return from ? from->AllMediaTypes() : std::vector<CMediaType>();
}

HRESULT CColourConverter::Transform(IMediaSample& input, IMediaSample& output)
{
    const PictureFormat from = *PictureFormat::Of(m_input->CurrentMediaType());
    // A shorter sample would have the view below reach beyond its bytes.
    if (input.Data().size() < from.ByteCount())
        return S_FALSE;
    const auto outputFormat = [this] { return *PictureFormat::Of(m_output->CurrentMediaType()); };
    // When the input's size or aspect has changed, the output type changes first. The format is a
    // function because the conversion must see the type as it is after that change.
    if (const auto changed = outputFormat().ChangedTo(from.size, from.aspect))
        ChangeOutputType(*changed, output);
    return m_converter.Convert(from.ViewOf(input.Data()), outputFormat(), output);
}
