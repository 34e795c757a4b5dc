#pragma once

// Files attached to a container, such as fonts and cover pictures.

#include "platform/base/Bytes.h"
#include "platform/base/Com.h"

#include <deque>

/// Every one, copies too, can be found in `DSMResourceRegistry` for as long as it lives.
class CDSMResource final {
public:
    CDSMResource();
    CDSMResource(QString name, QString desc, QString mime, Bytes data, uintptr_t tag = 0);
    CDSMResource(const CDSMResource& other);
    /// Readers of the registry see the old contents or the new ones; a change to a single field is not guarded.
    CDSMResource& operator=(const CDSMResource& other);
    ~CDSMResource();

    uintptr_t Identity() const { return reinterpret_cast<uintptr_t>(this); }

    uintptr_t tag = 0; ///< Groups resources for their owner; 0 for none.
    QString name;
    QString desc;
    QString mime = QStringLiteral("application/octet-stream");
    Bytes data;
};

struct DSMResourceRegistry {
    /// A copy of the living resource with that identity. From any thread, with any number.
    static std::optional<CDSMResource> Find(uintptr_t identity);
};

/// A bad index gives E_INVALIDARG.
struct IDSMResourceBag : virtual IUnknown {
    static constexpr IID kIid = "EBAFBCBE-BDE0-489A-9789-05D5692E3A93"_guid;

    using OptionalText = std::optional<QString>;

    virtual int GetResourceCount() const = 0;
    virtual Result<CDSMResource> GetResource(int index) const = 0;
    /// What is not given stays.
    virtual HRESULT SetResource(int index, OptionalText name, OptionalText desc, OptionalText mime,
                                std::optional<ByteSpan> data, uintptr_t tag) = 0;
    virtual void AddResource(const QString& name, const QString& desc, OptionalText mime, ByteSpan data,
                             uintptr_t tag = 0) = 0;
    virtual HRESULT RemoveResourceAt(int index) = 0;
    /// The tag 0 removes all.
    virtual void RemoveResources(uintptr_t tag) = 0;
};

/// A base for filters, which answer for its interface and serialise access to it.
class IDSMResourceBagImpl : public IDSMResourceBag {
public:
    virtual ~IDSMResourceBagImpl() = default;

    int GetResourceCount() const override { return int(m_resources.size()); }
    Result<CDSMResource> GetResource(int index) const override;
    HRESULT SetResource(int index, OptionalText name, OptionalText desc, OptionalText mime,
                        std::optional<ByteSpan> data, uintptr_t tag) override;
    void AddResource(const QString& name, const QString& desc, OptionalText mime, ByteSpan data,
                     uintptr_t tag = 0) override;
    HRESULT RemoveResourceAt(int index) override;
    void RemoveResources(uintptr_t tag) override;

    /// Without copies.
    const std::deque<CDSMResource>& Resources() const { return m_resources; }

private:
    std::deque<CDSMResource> m_resources;
};
