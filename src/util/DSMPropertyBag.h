#pragma once

// Named texts of a container or a stream, such as "TITL" and "LANG".

#include "platform/base/Com.h"

#include <QStringList>
#include <QVariant>

#include <span>
#include <vector>

struct IPropertyBag : virtual IUnknown {
    static constexpr IID kIid = "55272A00-42CB-11CE-8135-00AA004BB851"_guid;

    /// E_FAIL for a property that is missing or empty.
    virtual Result<QVariant> Read(const QString& name) const = 0;
    virtual HRESULT Write(const QString& name, const QVariant& value) = 0;
};

struct IPropertyBag2 : virtual IUnknown {
    static constexpr IID kIid = "22F55882-280B-11D0-A8A9-00A0C90C2004"_guid;

    using NamedValue = std::pair<QString, QVariant>;

    /// A value for each name; an empty text for a missing one.
    virtual QVariantList Read(const QStringList& names) const = 0;
    /// Passes over values that the bag cannot hold.
    virtual void Write(std::span<const NamedValue> values) = 0;
    virtual int CountProperties() const = 0;
    /// The names of those properties in the range that exist, in order of insertion.
    virtual QStringList GetPropertyInfo(int first, int count) const = 0;
};

/// Keys are case-sensitive.
struct IDSMPropertyBag : IPropertyBag2 {
    static constexpr IID kIid = "232FD5D2-4954-41E7-BF9B-09E1257B1A95"_guid;

    /// E_INVALIDARG unless the value is a `QString`.
    virtual HRESULT SetPropertyVariant(const QString& key, const QVariant& value) = 0;
    virtual void SetProperty(const QString& key, const QString& value) = 0;
    virtual std::optional<QString> GetProperty(const QString& key) const = 0;
    virtual void RemoveAllProperties() = 0;
    /// S_FALSE when there was none.
    virtual HRESULT RemoveProperty(const QString& key) = 0;
};

/// A base for filters and pins, which answer for its three interfaces and serialise access to it.
class IDSMPropertyBagImpl : public IDSMPropertyBag, public IPropertyBag {
public:
    virtual ~IDSMPropertyBagImpl() = default;

    Result<QVariant> Read(const QString& name) const override;
    HRESULT Write(const QString& name, const QVariant& value) override { return SetPropertyVariant(name, value); }

    QVariantList Read(const QStringList& names) const override;
    void Write(std::span<const NamedValue> values) override;
    int CountProperties() const override { return int(m_properties.size()); }
    QStringList GetPropertyInfo(int first, int count) const override;

    HRESULT SetPropertyVariant(const QString& key, const QVariant& value) override;
    void SetProperty(const QString& key, const QString& value) override;
    std::optional<QString> GetProperty(const QString& key) const override;
    void RemoveAllProperties() override { m_properties.clear(); }
    HRESULT RemoveProperty(const QString& key) override;

private:
    struct Property {
        QString key;
        QString value;
    };

    std::vector<Property> m_properties;
};
