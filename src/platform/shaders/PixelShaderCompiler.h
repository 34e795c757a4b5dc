#pragma once

#include "platform/base/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace gfx {
class Device;
}

/// A user's pixel shader made ready for the render device: GLSL 330 without its version line, as `gfx::Program` takes
/// it. A sampler of register sN is `planeN`, the constants of register cN are the vec4 at byte 16 N of the uniform
/// block `PixelConstants`, and the texture coordinates of TEXCOORDn arrive in `texCoordN`, which `vertex` feeds from
/// the same `destination` and `source` rectangles as the device's own quads.
struct PixelShaderCode {
    std::string vertex;
    std::string fragment;
    /// The registers sN that the shader samples.
    std::vector<int> samplers;
    /// Bytes of the constant block; 0 when the shader has none.
    int constantBytes = 0;
};

inline constexpr unsigned kShaderDebugFlag = 1;
inline constexpr char kPixelConstantsBlock[] = "PixelConstants";

/// Compiles HLSL pixel shaders of the profiles ps_1_1 to ps_3_sw. Safe to use from any thread, one call at a time
/// for each object.
class CPixelShaderCompiler {
public:
    /// `device` may be null; then no shader object can be made. `stayQuiet` is kept for callers that pass it: the
    /// compiler is linked in, so there is never anything to tell.
    explicit CPixelShaderCompiler(gfx::Device* device = nullptr, bool stayQuiet = false);

    /// Compiles `source` from its function `entryPoint` for `profile`. On failure `messages` receives the compiler's
    /// text, each line with its line and column in the source. `disassembly` receives the whole GLSL made. `shader`
    /// needs a device (E_FAIL without one) and receives the code that the device links.
    HRESULT CompileShader(std::string_view source, const char* entryPoint, const char* profile, unsigned flags,
                          PixelShaderCode* shader, std::string* disassembly, std::string* messages) const;

    static bool IsKnownProfile(std::string_view profile);

private:
    gfx::Device* const m_device;
};
