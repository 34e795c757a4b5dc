#pragma once

#include <array>
#include <string>

namespace gfx {

/// A linked pair of GLSL shaders. It lives on the device's thread.
class Program {
public:
    /// The texts come without a version line, unless `versioned`. The samplers `plane0` and `plane1` read the texture
    /// units of that number.
    Program(const std::string& vertexShader, const std::string& fragmentShader, bool versioned = false);
    Program(const Program&) = delete;
    ~Program();

    bool IsLinked() const;
    void Use() const;
    /// While in use.
    void Set(const char* uniform, const std::array<float, 4>& value) const;
    /// Gives each sampler the texture unit of the last number in its name (`s2` reads unit 2), or else of its place
    /// among them, and the first uniform block the binding 0.
    void BindSamplersByName() const;
    /// `count` vectors of `components` floats.
    void SetArray(const char* uniform, const float* values, int components, int count) const;

private:
    const unsigned m_name;
};

} // namespace gfx
