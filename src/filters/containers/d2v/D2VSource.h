#pragma once

#include "filters/containers/basesource/BaseSource.h"
#include "filters/containers/d2v/D2VDecoder.h"

/// Plays a D2V project as YUY2 pictures at the project's frame rate, one for each frame of its index, so that any
/// frame is reached by number.
class CD2VStream final : public CBaseStream {
public:
    explicit CD2VStream(CSource& source) : CBaseStream(source) {}
    ~CD2VStream() override;

    std::vector<CMediaType> EnumMediaTypes() override;
    /// Video, YUY2, video info.
    HRESULT CheckMediaType(const CMediaType& type) override;
    HRESULT SetMediaType(const CMediaType& type) override;
    /// Skips the frames that are already late, up to 10 s of them.
    HRESULT Notify(const Quality& quality) override;

private:
    HRESULT Open(const QString& path) override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length) override;

    std::unique_ptr<d2v::CD2VDecoder> m_decoder;
    std::vector<uint8_t> m_frame;
};

class CD2VSource final : public CBaseSource<CD2VStream> {
public:
    static constexpr CLSID kClsid = "47CE0591-C4D5-4B41-BED7-28F59AD76228"_guid;

    CD2VSource() : CBaseSource(kClsid) {}
};
