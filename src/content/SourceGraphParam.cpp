#include "content/SourceGraphParam.h"

LayerPlacement SOURCE_GRAPH_PARAM::Placement() const
{
    return pKindData ? pKindData->Placement() : LayerPlacement();
}
