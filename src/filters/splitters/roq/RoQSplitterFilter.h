#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/base/BaseSplitterFilter.h"

inline constexpr GUID MEDIASUBTYPE_RoQ = "48B93619-A959-45D9-B5FD-E12A67A96CF1"_guid;

/// Cuts a RoQ file into its picture and sound chunks, and seeks by the codebook chunks, which start pictures.
class CRoQSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "C73DF7C1-21F2-44C7-A430-D35FB9BB298F"_guid;

    CRoQSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

protected:
    CRoQSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    /// Where a pass can start, with the times of what it delivers first.
    struct Place {
        REFERENCE_TIME videoTime = 0;
        REFERENCE_TIME audioTime = 0;
        int64_t position = 0;
    };

    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddVideoPin(int width, int height);
    void AddAudioPin(int channels);

    std::unique_ptr<CBaseSplitterFile> m_file;
    std::vector<Place> m_index; ///< A place for each codebook chunk.
    Place m_resume;             ///< The demux thread's.
};

class CRoQSourceFilter final : public CRoQSplitterFilter {
public:
    static constexpr CLSID kClsid = "02B8E5C2-4E1F-45D3-9A8E-B8F1EDE6DE09"_guid;

    CRoQSourceFilter() : CRoQSplitterFilter(kClsid, SplitterRole::Source) {}
};
