#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/flv/Tag.h"

inline constexpr GUID MEDIASUBTYPE_FLV = "F2FAC0F1-3852-4670-AAC0-9051D400AC54"_guid;

/// Splits Flash Video files into one sound and one picture stream at most.
class CFLVSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "47E792CF-0BBE-4F7A-859C-194B0768650A"_guid;

    CFLVSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

protected:
    CFLVSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddStreams();
    REFERENCE_TIME FindDuration();

    /// Empty when the tag would pass the end of the file.
    std::optional<flv::Tag> ReadTagHeader(int64_t position);
    std::optional<flv::Frame> ReadFrameHeader(const flv::Tag& tag);
    /// The first audio or video tag from about that position on.
    std::optional<flv::Tag> Resync(int64_t position);
    bool IsConfirmedByNext(const flv::Tag& tag);

    bool HasPin(flv::TagKind kind) const { return GetOutputPin(uint32_t(kind)); }
    /// Whether the tag's stream can be decoded from this tag on, without missing `time`.
    bool CanStartAt(const flv::Tag& tag, REFERENCE_TIME time);
    // These give the position of the tag to go on from.
    int64_t SeekByIndex(int64_t estimate, REFERENCE_TIME time);
    int64_t SeekByScanning(int64_t estimate, REFERENCE_TIME time);

    std::unique_ptr<CBaseSplitterFile> m_file;
    int64_t m_dataOffset = 0;
    bool m_ignorePreviousTagSizes = false;
    int64_t m_startPosition = 0; ///< The demux thread's.
};

class CFLVSourceFilter final : public CFLVSplitterFilter {
public:
    static constexpr CLSID kClsid = "C9ECE7B3-1D8E-41F5-9F24-B255DF16C087"_guid;

    CFLVSourceFilter() : CFLVSplitterFilter(kClsid, SplitterRole::Source) {}
};
