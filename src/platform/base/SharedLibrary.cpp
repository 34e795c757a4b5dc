#include "platform/base/SharedLibrary.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <mutex>

Result<SharedLibrary> SharedLibrary::Load(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return Failure{STG_E_FILENOTFOUND};
    // Nothing is unloaded, so the libraries are kept by their file. Each load would also make a thread-checked build
    // list every loaded module again, in memory that it keeps.
    static std::mutex lock;
    static auto* const loaded = new std::map<QString, SharedLibrary>;
    const QString name = file.canonicalFilePath();
    const std::scoped_lock hold(lock);
    if (const auto found = loaded->find(name); found != loaded->end())
        return found->second;
    void* handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return Failure{E_FAIL};
    return loaded->emplace(name, SharedLibrary(handle)).first->second;
}

SharedLibrary::SharedLibrary(void* handle) : m_handle(handle, [](void* open) { dlclose(open); }) {}

void* SharedLibrary::FindSymbol(const char* name) const
{
    return dlsym(m_handle.get(), name);
}

QString SharedLibrary::PathOf(const void* address)
{
    Dl_info library{};
    return dladdr(address, &library) ? QFileInfo(QFile::decodeName(library.dli_fname)).canonicalFilePath() : QString();
}
