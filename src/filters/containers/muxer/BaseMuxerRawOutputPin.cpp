/*
 * Builds the raw pin on the common muxer output pin and answers for IBaseMuxerRelatedPin itself,
 * leaving other interfaces to the base class.
 */
#include "filters/containers/muxer/BaseMuxerRawOutputPin.h"

CBaseMuxerRawOutputPin::CBaseMuxerRawOutputPin(const QString& name, CBaseMuxerFilter& filter)
    : CBaseMuxerOutputPin(name, filter)
{}

void* CBaseMuxerRawOutputPin::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IBaseMuxerRelatedPin>(this, iid))
        return found;
    return CBaseMuxerOutputPin::NonDelegatingQueryInterface(iid);
}
