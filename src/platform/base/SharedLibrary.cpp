#include "platform/base/SharedLibrary.h"

#include <QFileInfo>

#include <dlfcn.h>

Result<SharedLibrary> SharedLibrary::Load(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return Failure{STG_E_FILENOTFOUND};
    void* handle =
        dlopen(QFile::encodeName(file.absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return Failure{E_FAIL};
    return SharedLibrary(handle);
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
