#pragma once

// The descriptors that the settings call for.

#include "engine/FGFilter.h"

struct AppSettings;

struct FilterTables {
    std::vector<DescriptorPtr> sources;
    std::vector<DescriptorPtr> transforms;
    std::vector<DescriptorPtr> overrides;
};

/// Our own sources, splitters and decoders.
void AddInternalFilters(FilterTables& tables, const AppSettings& settings);
/// The registered filters that are never used, the plug-ins in the codec folder, and the user's own choices.
void AddExternalFilters(FilterTables& tables, const AppSettings& settings);

/// Keeps a registered filter out of every graph.
DescriptorPtr Blocked(const CLSID& clsid);

template <class Filter>
DescriptorPtr Internal(QString name, Merit64 merit, std::vector<MediaTypePair> types)
{
    auto descriptor = std::make_shared<CFGFilterInternal<Filter>>(std::move(name), merit);
    descriptor->SetMediaTypes(std::move(types));
    return descriptor;
}
