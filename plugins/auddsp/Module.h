#pragma once

// What the objects of one loaded plug-in share.

#include "platform/base/Com.h"

/// All that the two libraries differ in.
struct Edition {
    const char* name;
    const char* pluginName;
    CLSID objectClsid;
    CLSID pageClsid;
    IID settingsIid;
    bool takesFloat;
    bool registersOutOfProcess;
};

#ifdef QUELVO_FIRST_EDITION
inline constexpr Edition kEdition{
    .name = "QuelvoAud",
    .pluginName = "QuelvoAud Plugin",
    .objectClsid = "41B9A02D-BF84-41D0-A5F0-DE32267C0226"_guid,
    .pageClsid = "5A53818C-39C9-4896-908B-0AFDDC043F59"_guid,
    .settingsIid = "9A24B5AA-859A-4886-96C1-791D83038E12"_guid,
    .takesFloat = false,
    .registersOutOfProcess = false,
};
#else
inline constexpr Edition kEdition{
    .name = "QuelvoAud2",
    .pluginName = "QuelvoAud2 plugin",
    .objectClsid = "4BA5F79D-114D-4818-87FD-D6B29E8366AE"_guid,
    .pageClsid = "7618FF6E-99DF-4B83-82DE-3A0148A60F70"_guid,
    .settingsIid = "AF60881F-4AE1-4746-A9A7-639414B36E64"_guid,
    .takesFloat = true,
    .registersOutOfProcess = true,
};
#endif

/// The numbers of `DSPSetCH`. Any higher one removes the centre too.
enum class DspMode { Unchanged, RightChannel, LeftChannel, RemoveCentre };

DspMode CurrentDspMode();

/// 1 when none is stored.
double LoadScaleFactor();
void SaveScaleFactor(double factor);

/// A member of every object: the library is in use while one lives.
class ModuleUse {
public:
    ModuleUse();
    ModuleUse(const ModuleUse&) = delete;
    ~ModuleUse();
};
