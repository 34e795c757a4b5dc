#pragma once

#include "filters/splitters/base/BaseSplitterFilter.h"
#include "filters/splitters/dsm/DSMSplitterFile.h"

/// Splits the program's own DSM files: any stream with its stored type, with the file's properties, attachments,
/// chapters and index.
class CDSMSplitterFilter : public CBaseSplitterFilter {
public:
    static constexpr CLSID kClsid = "0912B4DD-A30A-4568-B590-7179EBB420EC"_guid;

    CDSMSplitterFilter() : CBaseSplitterFilter(kClsid, SplitterRole::Splitter) {}

    /// The times of the index, as stored.
    Result<std::vector<REFERENCE_TIME>> ListKeyFrames() override;

protected:
    CDSMSplitterFilter(const CLSID& clsid, SplitterRole role) : CBaseSplitterFilter(clsid, role) {}

private:
    HRESULT CreateOutputs(IAsyncReader& reader) override;
    HRESULT DeleteOutputs() override;
    void DemuxSeek(REFERENCE_TIME time) override;
    bool DemuxLoop() override;

    void AddStream(uint8_t stream, const CMediaType& type);
    /// The packet of a sample whose body starts at the position; empty when it is cut.
    std::optional<Packet> ReadSamplePacket(const dsm::PacketHeader& header);

    std::unique_ptr<CDSMSplitterFile> m_file;
};

class CDSMSourceFilter final : public CDSMSplitterFilter {
public:
    static constexpr CLSID kClsid = "803E8280-F3CE-4201-982C-8CD8FB512004"_guid;

    CDSMSourceFilter() : CDSMSplitterFilter(kClsid, SplitterRole::Source) {}
};
