/*
 * Holds a container's attached resources and keeps a process-wide map from each living resource's
 * address to the object. Constructors enter a resource in the map and the destructor takes it out,
 * so `Find` can turn a bare number into a copy without ever dereferencing an unknown address. One
 * lock covers the map, assignment and the copying in `Find`; the bag's own deque has no lock.
 */
#include "util/DSMResourceBag.h"

#include "platform/base/Sync.h"

#include <map>

namespace {

struct LivingResources {
    CCritSec lock; ///< Innermost. Taken again by the copy that `Find` makes.
    std::map<uintptr_t, const CDSMResource*> byIdentity;
};

LivingResources& Living()
{
    // Made on first use, within the first resource's constructor, so it also outlives resources of
    // static duration.
    static LivingResources living;
    return living;
}

void Register(const CDSMResource& resource)
{
    CAutoLock lock(Living().lock);
    Living().byIdentity[resource.Identity()] = &resource;
}

} // namespace

CDSMResource::CDSMResource()
{
    Register(*this);
}

CDSMResource::CDSMResource(QString name, QString desc, QString mime, Bytes data, uintptr_t tag)
    : tag(tag), name(std::move(name)), desc(std::move(desc)), mime(std::move(mime)), data(std::move(data))
{
    Register(*this);
}

// Delegates so that the copy is registered under its own address; the identity is not carried
// over.
CDSMResource::CDSMResource(const CDSMResource& other)
    : CDSMResource(other.name, other.desc, other.mime, other.data, other.tag)
{}

CDSMResource& CDSMResource::operator=(const CDSMResource& other)
{
    CAutoLock lock(Living().lock);
    std::tie(tag, name, desc, mime, data) = std::tie(other.tag, other.name, other.desc, other.mime, other.data);
    return *this;
}

CDSMResource::~CDSMResource()
{
    // Taken before the members are destroyed: a `Find` in progress finishes its copy first, and a
    // later one finds nothing.
    CAutoLock lock(Living().lock);
    Living().byIdentity.erase(Identity());
}

std::optional<CDSMResource> DSMResourceRegistry::Find(uintptr_t identity)
{
    CAutoLock lock(Living().lock);
    const auto found = Living().byIdentity.find(identity);
    // The copy is made while the lock is held, or the resource could die halfway through.
    return found != Living().byIdentity.end() ? std::optional(*found->second) : std::nullopt;
}

Result<CDSMResource> IDSMResourceBagImpl::GetResource(int index) const
{
    // A negative index becomes a huge `size_t`, so one comparison rejects both ends.
    if (size_t(index) >= m_resources.size())
        return Failure{E_INVALIDARG};
    return m_resources[size_t(index)];
}

HRESULT IDSMResourceBagImpl::SetResource(int index, OptionalText name, OptionalText desc, OptionalText mime,
                                         std::optional<ByteSpan> data, uintptr_t tag)
{
    if (size_t(index) >= m_resources.size())
        return E_INVALIDARG;
    CDSMResource& resource = m_resources[size_t(index)];
    // A complete temporary is built from new and current values before the assignment, so `data`
    // may view the resource's own bytes. The tag is replaced in every case.
    resource = {name.value_or(resource.name), desc.value_or(resource.desc), mime.value_or(resource.mime),
                ToBytes(data.value_or(resource.data)), tag};
    return S_OK;
}

void IDSMResourceBagImpl::AddResource(const QString& name, const QString& desc, OptionalText mime, ByteSpan data,
                                      uintptr_t tag)
{
    // Starts from a default resource, so a missing `mime` leaves the default type standing.
    // Growing a deque at its end does not move the other elements, which keeps their identities
    // valid.
    m_resources.emplace_back();
    SetResource(GetResourceCount() - 1, name, desc, std::move(mime), data, tag);
}

HRESULT IDSMResourceBagImpl::RemoveResourceAt(int index)
{
    if (size_t(index) >= m_resources.size())
        return E_INVALIDARG;
    m_resources.erase(m_resources.begin() + index);
    return S_OK;
}

void IDSMResourceBagImpl::RemoveResources(uintptr_t tag)
{
    std::erase_if(m_resources, [&](const CDSMResource& resource) { return tag == 0 || resource.tag == tag; });
}
