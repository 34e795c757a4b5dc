#pragma once

#include "filters/containers/muxer/BaseMuxerPins.h"
#include "subtitles/ssf/SubtitleFile.h"

/// Writes the stream of its paired input alone. The multiplexer's thread calls its three stages with the input's
/// connection type; they do nothing until a format is written for it.
class CBaseMuxerRawOutputPin : public CBaseMuxerOutputPin, public CBaseMuxerRelatedPin {
public:
    CBaseMuxerRawOutputPin(const QString& name, CBaseMuxerFilter& filter);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    // In the most directly usable file form of the type; see RawOutputWriting.cpp.
    virtual void MuxHeader(const CMediaType& type);
    virtual void MuxPacket(const CMediaType& type, const MuxerQueuedPacket& packet);
    virtual void MuxFooter(const CMediaType& type);

private:
    struct IndexEntry {
        REFERENCE_TIME start = 0;
        int64_t position = 0;
    };

    void WriteVobSubIndex(const CMediaType& type);

    std::vector<IndexEntry> m_index;                ///< Of the VobSub packs.
    std::unique_ptr<ssf::SubtitleFile> m_subtitles; ///< Of an SSF stream.
};
