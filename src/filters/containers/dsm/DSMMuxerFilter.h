#pragma once

#include "filters/containers/dsm/DsmWriting.h"
#include "filters/containers/muxer/BaseMuxerFilter.h"

/// Writes DSM files: every stream with its whole media type, the properties, attachments and chapters of the muxer and
/// of what feeds it, and an index of sync points at the end.
class CDSMMuxerFilter : public CBaseMuxerFilter {
public:
    static constexpr CLSID kClsid = "C6590B76-587E-4082-9125-680D0693A97B"_guid;

    /// With `gatherChapters` and `gatherResources`, the chapters and attachments of the filters upstream are written
    /// too; without them only the muxer's own.
    CDSMMuxerFilter(bool gatherChapters = true, bool gatherResources = true);

protected:
    HRESULT MuxInit() override;
    void MuxHeader(IBitStream& stream) override;
    void MuxPacket(IBitStream& stream, const MuxerQueuedPacket& packet) override;
    void MuxFooter(IBitStream& stream) override;

private:
    struct PendingSyncPoint {
        uint8_t stream = 0;
        REFERENCE_TIME time = 0;
        REFERENCE_TIME release = 0; ///< The stop of a subtitle, which holds until then; the end of time otherwise.
        int64_t position = 0;
    };
    struct IndexRecord {
        uint8_t stream = 0;
        REFERENCE_TIME time = 0;
        REFERENCE_TIME firstTime = 0;
        int64_t position = 0;
    };

    void WriteAttachments(IBitStream& stream);
    void RecordSyncPoint(const MuxerQueuedPacket& packet, int64_t position);

    const bool m_gatherChapters;
    const bool m_gatherResources;
    std::vector<PendingSyncPoint> m_pending;
    std::vector<IndexRecord> m_index;
};
