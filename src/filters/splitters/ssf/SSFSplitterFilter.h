#pragma once

#include "filters/splitters/base/BaseSplitterFile.h"
#include "filters/splitters/base/BaseSplitterFilter.h"
#include "subtitles/ssf/SubtitleFile.h"

/// Turns an ssf file into one subtitle stream: what the subtitles share is its header, and each subtitle a packet.
class CSSFSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "95C3F9F6-1E05-4C34-8122-504476EACB51"_guid;

    CSSFSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

protected:
    CSSFSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    struct Subtitle {
        const ssf::Definition* definition;
        float start;
        float stop;
    };

    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME) override {}
    bool DemuxLoop() override;

    /// Adds the definition to the subtitles, or its text to the header when it is no subtitle with a time and a text.
    void Take(const ssf::Definition& definition, ssf::TimeOffsets& offsets, ssf::WCharOutputStream& header);

    std::unique_ptr<CBaseSplitterFile> m_file;
    std::unique_ptr<ssf::SubtitleFile> m_document;
    std::vector<Subtitle> m_subtitles;
};

class CSSFSourceFilter final : public CSSFSplitterFilter {
public:
    static constexpr CLSID kClsid = "57F46A2A-6DC9-4A9F-B5FA-DFDD62B8BAFB"_guid;

    CSSFSourceFilter() : CSSFSplitterFilter(kClsid, SplitterRole::Source) {}
};

namespace ssf {

/// Reads a splitter's file, which it does not own, byte by byte.
class InputStreamBSF final : public ByteInputStream {
public:
    explicit InputStreamBSF(CBaseSplitterFile* file) : m_file(file) {}

private:
    int NextByte() override;

    CBaseSplitterFile* m_file;
};

} // namespace ssf
