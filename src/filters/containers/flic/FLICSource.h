#pragma once

#include "filters/containers/basesource/BaseSource.h"
#include "filters/containers/flic/FlicFile.h"

/// Plays an FLI or FLC animation as 32-bit RGB pictures. It decodes forward frame by frame, and a seek back starts
/// again at the last frame before it that sets the whole picture and palette.
class CFLICStream final : public CBaseStream {
public:
    explicit CFLICStream(CSource& source) : CBaseStream(source) {}

    /// RGB32 of the animation's size, top-down.
    std::vector<CMediaType> EnumMediaTypes() override;
    /// Any 32-bit RGB picture of the video-info kinds, either way up.
    HRESULT CheckMediaType(const CMediaType& type) override;

private:
    HRESULT Open(const QString& path) override;
    AllocatorProperties DecideBufferSize() override;
    /// The picture of frame `index` in the connected type, or in the one that rides on the sample.
    HRESULT FillFrame(IMediaSample& sample, int64_t index, MutableByteSpan data, size_t& length) override;

    /// Brings the picture to frame `target`.
    void DecodeUpTo(int64_t target);
    /// S_FALSE for a type of another kind.
    HRESULT WritePicture(const CMediaType& type, MutableByteSpan data, size_t& length) const;

    std::shared_ptr<ReadableFile> m_file;
    std::optional<flic::FileHeader> m_header;
    std::vector<flic::FrameEntry> m_frames;
    std::optional<flic::Picture> m_picture;
    int64_t m_lastDecoded = -1;
};

class CFLICSource final : public CBaseSource<CFLICStream> {
public:
    static constexpr CLSID kClsid = "17DB5CF6-39BB-4D5B-B0AA-BEBA44673AD4"_guid;

    CFLICSource() : CBaseSource(kClsid) {}
};
