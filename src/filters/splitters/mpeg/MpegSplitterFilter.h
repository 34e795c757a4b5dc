#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/mpeg/MpegSplitterFile.h"
#include "util/HdmvClipInfo.h"

/// Splits program streams, transport streams and PVA. It has one output for each kind of stream; `IAMStreamSelect`
/// chooses what feeds it.
class CMpegSplitterFilter : public CBaseSplitterFilter, public IAMStreamSelect {
public:
    static constexpr CLSID kClsid = "DC257063-045F-4BE2-BD5B-E12279C464F0"_guid;

    CMpegSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    void* NonDelegatingQueryInterface(const IID& iid) override;
    /// Also reads the clip information of a file that lies on a Blu-ray disc.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;

    int Count() override { return int(Streams().size()); }
    std::optional<StreamInfo> Info(int index) override;
    HRESULT Enable(int index, uint32_t flags) override;

protected:
    CMpegSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    /// The payload of one PES packet, while its pieces arrive.
    struct Unit {
        Packet packet;
        size_t size = 0; ///< At which it is delivered.
        bool isWanted = false;
    };

    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    bool DemuxInit() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    std::vector<MpegStream> Streams() const { return m_file ? m_file->Streams() : std::vector<MpegStream>(); }
    /// The stream that feeds the output of that kind.
    std::optional<MpegStream> SelectedStream(MpegStreamKind kind) const;
    HRESULT Select(const MpegStream& stream);
    void FollowProgram(const MpegProgram& program);

    std::optional<REFERENCE_TIME> NextTimestamp(uint16_t track);
    std::optional<int64_t> FindPositionByTimes(REFERENCE_TIME time);
    std::optional<int64_t> FindPositionInTrack(uint16_t track, REFERENCE_TIME time);
    int64_t EstimatedSize(REFERENCE_TIME span) { return MulDiv(m_file->GetLength(), span, Duration()); }

    HRESULT Gather(const MpegStreamPacket& piece);
    /// Adds a piece that continues the unit.
    HRESULT Continue(Unit& unit, ByteSpan payload);
    HRESULT DeliverUnit(Unit& unit);
    Packet BeginPacket(const MpegStreamPacket& piece, size_t size);

    CHdmvClipInfoFile m_clipInfo;
    std::unique_ptr<CMpegSplitterFile> m_file;

    // The demux thread's.
    /// The time stamp that stands for media time 0, where it is not the file's first.
    std::optional<REFERENCE_TIME> m_startOffset;
    /// The media time that the next time stamp stands for, when that is still to set the offset.
    std::optional<REFERENCE_TIME> m_anchor;
    std::map<uint16_t, Unit> m_units;
};

class CMpegSourceFilter final : public CMpegSplitterFilter {
public:
    static constexpr CLSID kClsid = "1365BE7A-C86A-473C-9A41-C0A6E82C9FA3"_guid;

    CMpegSourceFilter() : CMpegSplitterFilter(kClsid, SplitterRole::Source) {}
};
