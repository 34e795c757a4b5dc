#pragma once

#include <array>
#include <string>

namespace gfx {

/// A linked pair of GLSL shaders. It lives on the device's thread.
class Program {
public:
    /// The texts come without a version line. The samplers `plane0` and `plane1` read the texture units of that number.
    Program(const std::string& vertexShader, const std::string& fragmentShader);
    Program(const Program&) = delete;
    ~Program();

    bool IsLinked() const;
    void Use() const;
    /// While in use.
    void Set(const char* uniform, const std::array<float, 4>& value) const;

private:
    const unsigned m_name;
};

} // namespace gfx
