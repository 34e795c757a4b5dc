#include "platform/gfx/Program.h"

#include "platform/gfx/Gl.h"

namespace gfx {
namespace {

void AttachShader(GLuint program, GLenum stage, const std::string& text)
{
    const char* const pieces[] = {"#version 330 core\n", text.c_str()};
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, std::size(pieces), pieces, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
}

} // namespace

Program::Program(const std::string& vertexShader, const std::string& fragmentShader) : m_name(glCreateProgram())
{
    AttachShader(m_name, GL_VERTEX_SHADER, vertexShader);
    AttachShader(m_name, GL_FRAGMENT_SHADER, fragmentShader);
    glLinkProgram(m_name);
    if (!IsLinked())
        return;
    Use();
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

void Program::Set(const char* uniform, const std::array<float, 4>& value) const
{
    glUniform4fv(glGetUniformLocation(m_name, uniform), 1, value.data());
}

} // namespace gfx
