#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/mp4/MP4SplitterFile.h"

inline constexpr GUID MEDIASUBTYPE_MP4 = "08E22ADA-B715-45ED-9D20-7B87750301D4"_guid;

/// Splits MP4, 3GP and QuickTime files. Edit lists and fragments are not read.
class CMP4SplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "61F47056-E400-43D3-AF1E-AB7DFFD4C4AD"_guid;

    CMP4SplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    /// E_FAIL when no video track has a table of them.
    Result<std::vector<REFERENCE_TIME>> ListKeyFrames() override;

protected:
    CMP4SplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    /// How far a track has been delivered. Only the demux thread moves it.
    struct TrackPosition {
        const mp4::Track* track = nullptr;
        uint32_t index = 0;
        REFERENCE_TIME time = 0; ///< The earliest goes next.

        void MoveTo(uint32_t sample);
    };

    /// The number of the pin that offers a timed-text track without its styles.
    static uint32_t PlainTextTwinOf(uint32_t track) { return track ^ 0x80402010; }

    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddTrack(const mp4::Track& track);
    void AddPin(uint32_t number, const mp4::Track& track, const QString& suffix, std::vector<CMediaType> types);
    void SetTags(const mp4::Tags& tags);

    HRESULT DeliverNext(TrackPosition& position);
    HRESULT DeliverJoinedSound(TrackPosition& position, uint32_t leastSize);
    HRESULT DeliverText(const mp4::Track& track, const mp4::Sample& sample, ByteSpan data);

    std::unique_ptr<CMP4SplitterFile> m_file;
    std::vector<TrackPosition> m_positions; ///< In the order that decides between equal times.
    QSize m_frameSize;
};

class CMP4SourceFilter final : public CMP4SplitterFilter {
public:
    static constexpr CLSID kClsid = "3CCC052E-BDEE-408A-BEA7-90914EF2964B"_guid;

    CMP4SourceFilter() : CMP4SplitterFilter(kClsid, SplitterRole::Source) {}
};
