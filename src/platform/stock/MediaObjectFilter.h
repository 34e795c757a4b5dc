#pragma once

#include "platform/graph/ClassIds.h"
#include "platform/graph/MediaObject.h"
#include "platform/graph/TransformFilter.h"

/// Hosts a media object that changes uncompressed sound and keeps its type, or, for a stream that the object refuses,
/// converts it to 32-bit float or 16-bit integers that the object takes. The object's settings interfaces are not the
/// filter's: `Object` leads to them.
class CMediaObjectFilter final : public CTransformFilter {
public:
    static constexpr CLSID kClsid = CLSID_DMOWrapperFilter;

    explicit CMediaObjectFilter(ComPtr<IMediaObject> object) : CTransformFilter(kClsid), m_object(std::move(object)) {}

    /// A filter for each registered DSP plug-in that can be loaded, the highest priority first.
    static std::vector<ComPtr<CMediaObjectFilter>> ForRegisteredPlugins();

    IMediaObject& Object() const { return *m_object; }

private:
    HRESULT CheckInputType(const CMediaType& type) override;
    HRESULT CheckTransform(const CMediaType& input, const CMediaType& output) override;
    std::vector<CMediaType> GetOutputTypes() override;
    AllocatorProperties DecideBufferSize() override { return {.bufferCount = 4}; }
    HRESULT SetMediaType(PinDirection direction, const CMediaType& type) override;
    HRESULT Transform(IMediaSample& input, IMediaSample& output) override;

    /// The type that the filter puts out for an input of `input`'s.
    CMediaType OutputTypeFor(const CMediaType& input) const;
    /// The input's samples in the form that the object takes.
    ComPtr<IMediaSample> Converted(IMediaSample& input) const;

    /// Used under the receive lock.
    const ComPtr<IMediaObject> m_object;
    /// The input's form and the form that the object takes it in, once the input has a type.
    std::optional<PcmFormat> m_streamFormat;
    std::optional<PcmFormat> m_objectFormat;
};
