#pragma once

#include "engine/FGFilter.h"

/// The file that a name or a "file://" URL stands for; empty for any other URL.
std::optional<QString> LocalPathOf(const QString& name);

/// The filters that might read a file or URL, the most likely first: those of `sources` that its protocol, first
/// bytes or extension speak for, then those that plug-ins have entered in the key store, then the stock readers.
/// VFW_E_NOT_FOUND for a local file that cannot be opened.
Result<std::vector<DescriptorPtr>> FindSourceCandidates(const QString& name, const std::vector<DescriptorPtr>& sources);
