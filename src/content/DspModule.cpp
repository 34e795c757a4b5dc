#include "content/DspModule.h"

#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"

#include <mutex>
#include <optional>

namespace {

/// The plug-in, kept once it is found: it is never unloaded, and each load of it makes a thread-checked build list
/// every loaded module again, in memory that it keeps. Null while it cannot be loaded.
const SharedLibrary* DspLibrary()
{
    static std::mutex lock;
    static std::optional<SharedLibrary> library;
    const std::scoped_lock hold(lock);
    if (!library) {
        if (Result<SharedLibrary> loaded = SharedLibrary::Load(BinaryFolder() + "/libQuelvoAud2.so"))
            library.emplace(*std::move(loaded));
    }
    return library ? &*library : nullptr;
}

template <class Function>
Function* FindDspExport(const char* name)
{
    const SharedLibrary* library = DspLibrary();
    return library ? library->Find<Function>(name) : nullptr;
}

} // namespace

void LoadDspModuleRegister()
{
    if (const auto registerServer = FindDspExport<HRESULT()>("AudRegisterServer"))
        registerServer();
}

void LoadDspModuleSetChannel(int mode)
{
    if (const auto setChannel = FindDspExport<int(int)>("DSPSetCH"))
        setChannel(mode);
}
