#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/realmedia/RMFile.h"

/// Splits RealMedia files: a pin for each RealVideo and RealAudio stream and for each embedded text. A stream's
/// number is its track; the text streams have the complements of their indexes.
class CRealMediaSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "E21BE468-5C18-43EB-B0CC-DB93A847D769"_guid;

    CRealMediaSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    /// The main stream's key frames, from the file's index or the one built when it had none.
    Result<std::vector<REFERENCE_TIME>> ListKeyFrames() override;

protected:
    CRealMediaSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    bool DemuxInit() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddStreamPins();
    void AddTextPins();
    void AddProperties();
    void BuildIndex();
    void SeekToFirstChunk();
    HRESULT DeliverTexts();

    std::unique_ptr<CRMFile> m_file;
    mutable std::mutex m_indexMutex; ///< Guards the file's index, which `ListKeyFrames` reads from any thread.

    // The demux thread's: where the next pass begins. No chunk when the file has no data.
    std::optional<size_t> m_seekChunk;
    uint32_t m_seekPacket = 0;
    int64_t m_seekPosition = 0; ///< 0 for the chunk's first packet.
};

class CRealMediaSourceFilter final : public CRealMediaSplitterFilter {
public:
    static constexpr CLSID kClsid = "765035B3-5944-4A94-806B-20EE3415F26F"_guid;

    CRealMediaSourceFilter() : CRealMediaSplitterFilter(kClsid, SplitterRole::Source) {}
};
