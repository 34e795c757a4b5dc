#pragma once

// Descriptors: what a graph manager knows of a filter before it makes one.

#include "platform/graph/ClassRegistry.h"

#include <QStringList>

#include <memory>

class QWidget;

/// A registry merit in bits 16 to 47. The bits below order equals, and the bits above outrank the whole registry.
using Merit64 = uint64_t;

constexpr Merit64 ToMerit64(uint32_t merit)
{
    return Merit64(merit) << 16;
}

inline constexpr Merit64 kMeritBlocked = ToMerit64(MERIT_DO_NOT_USE);
/// The lowest merit that is still tried.
inline constexpr Merit64 kMeritUse = ToMerit64(MERIT_DO_NOT_USE + 1);
inline constexpr Merit64 kMeritAboveRegistry = Merit64(1) << 48;

struct CreatedFilter {
    ComPtr<IBaseFilter> filter;
    /// Objects that must live as long as the graph, such as a renderer's presenter.
    std::vector<ComPtr<IUnknown>> extras;
};

/// What makes a source a candidate for a name. With nothing given, it is one for every name.
struct SourceCriteria {
    QStringList protocols;  ///< Lower case.
    QStringList checkBytes; ///< See `MatchesCheckBytes`.
    QStringList extensions; ///< Lower case, with the dot.

    bool IsEmpty() const { return protocols.isEmpty() && checkBytes.isEmpty() && extensions.isEmpty(); }
};

class CFGFilter {
public:
    CFGFilter(const CLSID& clsid, QString name, Merit64 merit) : m_clsid(clsid), m_name(std::move(name)), m_merit(merit)
    {}
    virtual ~CFGFilter() = default;

    const CLSID& GetCLSID() const { return m_clsid; }
    const QString& GetName() const { return m_name; }
    Merit64 GetMerit() const { return m_merit; }
    const std::vector<MediaTypePair>& GetTypes() const { return m_types; }
    void SetMediaTypes(std::vector<MediaTypePair> types) { m_types = std::move(types); }
    void AddMediaType(const MediaTypePair& type) { m_types.push_back(type); }
    /// An exact match has no null identifier on either side.
    bool MatchesMediaTypes(const std::vector<MediaTypePair>& types, bool exact) const;

    virtual Result<CreatedFilter> Create() const = 0;

    SourceCriteria criteria;

protected:
    CLSID m_clsid;
    QString m_name;
    Merit64 m_merit;
    std::vector<MediaTypePair> m_types;
};

using DescriptorPtr = std::shared_ptr<CFGFilter>;

/// One of our own filters.
template <class Filter>
class CFGFilterInternal final : public CFGFilter {
public:
    explicit CFGFilterInternal(QString name = {}, Merit64 merit = kMeritUse)
        : CFGFilter(Filter::kClsid, std::move(name), merit)
    {}

    Result<CreatedFilter> Create() const override { return CreatedFilter{MakeCom<Filter>()}; }
};

/// A filter or device of the registry. With `kMeritUse` it takes its registered merit. One that is not registered can
/// be listed, and fails to be created.
class CFGFilterRegistry final : public CFGFilter {
public:
    explicit CFGFilterRegistry(std::optional<FilterRegistration> registration, Merit64 merit = kMeritUse);
    explicit CFGFilterRegistry(const QString& displayName, Merit64 merit = kMeritUse);
    explicit CFGFilterRegistry(const CLSID& clsid, Merit64 merit = kMeritUse);

    const std::optional<FilterRegistration>& GetRegistration() const { return m_registration; }
    Result<CreatedFilter> Create() const override;

private:
    std::optional<FilterRegistration> m_registration;
};

/// A filter in a plug-in that need not be registered.
class CFGFilterFile final : public CFGFilter {
public:
    CFGFilterFile(const CLSID& clsid, QString path, QString name, Merit64 merit)
        : CFGFilter(clsid, std::move(name), merit), m_path(std::move(path))
    {}

    Result<CreatedFilter> Create() const override;

private:
    QString m_path;
};

/// The video renderer that the user has chosen.
class CFGFilterVideoRenderer final : public CFGFilter {
public:
    CFGFilterVideoRenderer(QWidget* window, const CLSID& clsid, QString name, Merit64 merit);

    QWidget* Window() const { return m_window; }
    Result<CreatedFilter> Create() const override;

private:
    QWidget* m_window;
};

/// The candidates for one decision.
class CFGFilterList {
public:
    /// A registry descriptor is dropped when the group has one for the same filter already: so a blocked entry, added
    /// first, shadows the registered one.
    void Add(DescriptorPtr descriptor, int group, bool exactMatch = false);

    /// Those of at least `kMeritUse`: by group, then merit, then exact matches, then the order of adding; except that
    /// a plug-in's file goes ahead of another descriptor of its class.
    std::vector<DescriptorPtr> Sorted() const;

private:
    struct Entry {
        DescriptorPtr descriptor;
        int group;
        bool exactMatch;
    };

    std::vector<Entry> m_entries;
};
