/*
 * Compiles two GLSL texts, links them and sets the uniforms of the result. The constructor leaves
 * a linked program in use with its plane samplers set, or an unlinked one that `IsLinked` reports.
 * The setters write to whichever program is current, so `Use` comes before them;
 * `BindSamplersByName` makes that call itself.
 */
#include "platform/gfx/Program.h"

#include "platform/gfx/Gl.h"

namespace gfx {
namespace {

void AttachShader(GLuint program, GLenum stage, const std::string& text, bool versioned)
{
    const char* const pieces[] = {versioned ? "" : "#version 330 core\n", text.c_str()};
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, std::size(pieces), pieces, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // The shader is only marked for deletion while it is attached, and goes when the program does.
    glDeleteShader(shader);
}

} // namespace

Program::Program(const std::string& vertexShader, const std::string& fragmentShader, bool versioned)
    : m_name(glCreateProgram())
{
    AttachShader(m_name, GL_VERTEX_SHADER, vertexShader, versioned);
    AttachShader(m_name, GL_FRAGMENT_SHADER, fragmentShader, versioned);
    glLinkProgram(m_name);
    if (!IsLinked())
        return;
    Use();
    // A shader without one of these samplers gets location -1, which `glUniform1i` ignores.
    for (GLint unit = 0; const char* sampler : {"plane0", "plane1"})
        glUniform1i(glGetUniformLocation(m_name, sampler), unit++);
}

Program::~Program()
{
    glDeleteProgram(m_name);
}

bool Program::IsLinked() const
{
    GLint linked = GL_FALSE;
    glGetProgramiv(m_name, GL_LINK_STATUS, &linked);
    return linked;
}

void Program::Use() const
{
    glUseProgram(m_name);
}

void Program::BindSamplersByName() const
{
    Use();
    GLint count = 0;
    glGetProgramiv(m_name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint index = 0, place = 0; index < count; ++index) {
        std::array<char, 256> name{};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_name, GLuint(index), GLsizei(name.size()), nullptr, &size, &type, name.data());
        if (type != GL_SAMPLER_2D)
            continue;
        const std::string text(name.data());
        const size_t end = text.find_last_of("0123456789");
        // The place advances for numbered samplers too: `s2` followed by `mask` gives units 2 and
        // 1.
        int unit = place++;
        if (end != std::string::npos) {
            // In `tex12a` the last digit is at 4 and the last non-digit before it at 2, so the
            // number starts at 3 and gives 12. A name made of digits alone starts at 0, because
            // `npos + 1` wraps round.
            const size_t start = text.find_last_not_of("0123456789", end) + 1;
            unit = std::stoi(text.substr(start, end - start + 1));
        }
        glUniform1i(glGetUniformLocation(m_name, name.data()), unit);
    }
    GLint blocks = 0;
    glGetProgramiv(m_name, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    if (blocks > 0)
        glUniformBlockBinding(m_name, 0, 0);
}

void Program::SetArray(const char* uniform, const float* values, int components, int count) const
{
    const GLint location = glGetUniformLocation(m_name, uniform);
    if (components == 2)
        glUniform2fv(location, count, values);
    else
        glUniform4fv(location, count, values);
}

void Program::Set(const char* uniform, const std::array<float, 4>& value) const
{
    glUniform4fv(glGetUniformLocation(m_name, uniform), 1, value.data());
}

} // namespace gfx
