#pragma once

// A plug-in for tests. Its one filter renders a made-up kind of video.

#include "platform/base/Paths.h"
#include "platform/graph/MediaType.h"

inline constexpr CLSID kSampleRendererClsid = "5B1B4F0C-6F0E-4B7B-9A53-0C7D6E3A9110"_guid;
inline constexpr MediaTypePair kRendererPluginType{MEDIATYPE_Video, FourCCGuid(FourCC("PLUG"))};
/// The key that it writes when it registers itself.
inline constexpr char kRendererPluginKey[] = "Software\\Sample Plug-in";

inline QString RendererPluginPath()
{
    return BinaryFolder() + "/librenderer_plugin.so";
}
