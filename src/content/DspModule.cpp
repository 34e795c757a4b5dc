/*
 * Looks up an export of the plug-in by name at each call and runs it; a library that does not load
 * or a name it lacks gives a null pointer, and the call is skipped silently.
 */
#include "content/DspModule.h"

#include "platform/base/Paths.h"
#include "platform/base/SharedLibrary.h"

namespace {

template <class Function>
Function* FindDspExport(const char* name)
{
    const Result<SharedLibrary> library = SharedLibrary::Load(BinaryFolder() + "/libQuelvoAud2.so");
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
