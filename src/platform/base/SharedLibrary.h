#pragma once

#include "platform/base/Result.h"

#include <memory>

/// A loadable library. Its code stays mapped once loaded, so that no object made by it can outlive its methods.
class SharedLibrary {
public:
    /// `path` names a file; the system's library folders are not searched. A file is loaded once for the whole
    /// program: a later load of it gives the same library.
    static Result<SharedLibrary> Load(const QString& path);

    /// The path of the library that holds `address`, such as that of one of its static variables.
    static QString PathOf(const void* address);

    /// Null when the library has no such export.
    template <class Function>
    Function* Find(const char* name) const
    {
        return reinterpret_cast<Function*>(FindSymbol(name));
    }

private:
    explicit SharedLibrary(void* handle);
    void* FindSymbol(const char* name) const;

    std::shared_ptr<void> m_handle;
};
