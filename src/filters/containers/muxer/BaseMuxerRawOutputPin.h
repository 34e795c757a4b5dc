#pragma once

#include "filters/containers/muxer/BaseMuxerPins.h"

/// Writes the stream of its paired input alone. The multiplexer's thread calls its three stages with the input's
/// connection type; they do nothing until a format is written for it.
class CBaseMuxerRawOutputPin : public CBaseMuxerOutputPin, public CBaseMuxerRelatedPin {
public:
    CBaseMuxerRawOutputPin(const QString& name, CBaseMuxerFilter& filter);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    virtual void MuxHeader(const CMediaType& /*type*/) {}
    virtual void MuxPacket(const CMediaType& /*type*/, const MuxerQueuedPacket& /*packet*/) {}
    virtual void MuxFooter(const CMediaType& /*type*/) {}
};
