#include "platform/base/Com.h"

void* CUnknown::QueryInterface(const IID& iid)
{
    return m_outer ? m_outer->QueryInterface(iid) : NonDelegatingQueryInterface(iid);
}

void CUnknown::AddRef()
{
    if (m_outer)
        m_outer->AddRef();
    else
        m_references.fetch_add(1, std::memory_order_relaxed);
}

void CUnknown::Release()
{
    if (m_outer) {
        m_outer->Release();
    } else if (m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        // References that come and go during destruction must not bring the count to zero again.
        m_references.store(1, std::memory_order_relaxed);
        FinalRelease();
        delete this;
    }
}

void* CUnknown::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown>(this, iid);
}
