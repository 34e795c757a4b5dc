#pragma once

#include "filters/containers/basesource/BaseSource.h"
#include "filters/containers/dtsac3/FrameHeader.h"
#include "platform/base/File.h"

/// Plays a file of bare DTS, AC-3 or E-AC-3 frames as samples of a few frames each: bare, or in a DVD's PES packet or
/// pack, so that decoders of DVD sound take them.
class CDTSAC3Stream final : public CBaseStream {
public:
    explicit CDTSAC3Stream(CSource& source) : CBaseStream(source) {}

    /// Bare, PES without and with a format, pack without and with a format, then the wave type of the format's tag.
    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;

private:
    HRESULT Open(const QString& path) override;
    AllocatorProperties DecideBufferSize() override;
    HRESULT FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length) override;

    CMediaType MediaType(int position) const;

    std::shared_ptr<ReadableFile> m_file;
    std::optional<dtsac3::StreamLayout> m_layout; ///< Set once by `Open`.
};

class CDTSAC3Source final : public CBaseSource<CDTSAC3Stream> {
public:
    static constexpr CLSID kClsid = "B4A7BE85-551D-4594-BDC7-832B09185041"_guid;

    CDTSAC3Source() : CBaseSource(kClsid) {}
};
