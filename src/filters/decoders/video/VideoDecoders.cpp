/*
 * Registers the two video decoder filters, each with its class id, name and factory.
 */
#include "filters/decoders/video/VideoDecoders.h"

#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/decoders/video/ORVVideoDecFilter.h"
#include "platform/graph/ClassRegistry.h"

void RegisterVideoDecoders()
{
    SystemFilterMapper().RegisterFilter({.clsid = CMpeg2DecFilter::kClsid,
                                         .name = Mpeg2DecSettings::kFilterName,
                                         .factory = MakeObject<CMpeg2DecFilter>});
    // One above MERIT_NORMAL puts this filter just ahead of those of normal merit for the same
    // input types. The MPEG entry names neither merit nor types and keeps the defaults.
    SystemFilterMapper().RegisterFilter({.clsid = CORVVideoDecFilter::kClsid,
                                         .name = ORVVideoDecSettings::kFilterName,
                                         .merit = MERIT_NORMAL + 1,
                                         .inputTypes = CORVVideoDecFilter::InputTypes(),
                                         .factory = MakeObject<CORVVideoDecFilter>});
}
