#pragma once

#include "platform/graph/ClassRegistry.h"

/// The user's wish about one outside filter.
struct FilterOverride {
    enum class Source {
        Registered = 0, ///< Known by `displayName`.
        File = 1,       ///< Known by `path` and `clsid`.
    };
    enum class Load {
        Preferred = 0,
        Blocked = 1,
        ByMerit = 2,
    };

    bool disabled = false;
    bool temporary = false; ///< For this run only: never saved.
    Source sourceType = Source::Registered;
    QString displayName;
    QString path;
    QString name;
    CLSID clsid;
    std::vector<MediaTypePair> mediaTypes;
    /// The types as the filter registered them, to which the user can go back.
    std::vector<MediaTypePair> registeredMediaTypes;
    Load loadType = Load::Preferred;
    uint32_t merit = MERIT_DO_NOT_USE + 1;
};
