#include "platform/base/DeferredLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

[[noreturn]] void Missing(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

void DeferredLibrary::Open()
{
    std::call_once(m_opening, [this] {
        // Never closed: the functions that it gave out must stay callable.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle)
            Missing(dlerror());
    });
}

void* DeferredLibrary::Find(const char* name)
{
    void* const function = FindOptional(name);
    if (!function)
        Missing(dlerror());
    return function;
}

void* DeferredLibrary::FindOptional(const char* name)
{
    Open();
    // Searches the library and those that it depends on.
    return dlsym(m_handle, name);
}
