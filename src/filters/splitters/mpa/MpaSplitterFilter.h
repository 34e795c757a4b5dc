#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/mpa/MpaSplitterFile.h"

/// Splits MP3, MP2, MP1 and ADTS files into their frames.
class CMpaSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "0E9D4BF7-CBCB-46C7-BD80-4EF223A3DC2B"_guid;

    CMpaSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    /// Gets better while the file plays.
    Result<REFERENCE_TIME> GetDuration() override;

protected:
    CMpaSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    bool DemuxInit() override { return m_file != nullptr; }
    /// The encoder's delay comes before the time of the first sample: the decoder leaves it out. What comes before the
    /// time sought is there for the decoder, and the renderer leaves it out.
    void DemuxSeek(REFERENCE_TIME time) override { m_nextStart = m_file->SeekToTime(time) - m_file->LeadingTime(); }
    bool DemuxLoop() override;

    void PublishDuration();

    std::unique_ptr<CMpaSplitterFile> m_file;
    REFERENCE_TIME m_nextStart = 0;
};

class CMpaSourceFilter final : public CMpaSplitterFilter {
public:
    static constexpr CLSID kClsid = "59A0DB73-0287-4C9A-9D3C-8CFF39F8E5DB"_guid;

    CMpaSourceFilter() : CMpaSplitterFilter(kClsid, SplitterRole::Source) {}
};
