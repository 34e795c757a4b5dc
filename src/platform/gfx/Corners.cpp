/*
 * Draws textures on four freely placed corners, with a fragment shader of the caller's or a plain
 * copy, and moves pixels in and out of parts of the target. MakeCornerProgram writes a vertex
 * shader to fit the fragment shader's inputs, and DrawCorners fills the uniforms which that shader
 * declares. Rows lie top-down in memory here, unlike those that Context::Draw leaves, so targets
 * should come from MakeSurface. DrawCorners, ReadBack and Write all work on the target chosen
 * last.
 */
#include "platform/gfx/Context.h"

#include "platform/gfx/Gl.h"

#include <regex>
#include <sstream>

namespace gfx {
namespace {

/// The room that the constants' block has, in registers of 16 bytes.
constexpr size_t kConstantRegisters = 32;
// Has to agree with the coordinate sets in Vertex and with the 20 elements, 5 sets of 4 corners,
// in the generated shader.
constexpr int kCoordinateSets = 5;

constexpr char kCopyFragmentShader[] = R"(
uniform sampler2D s0;
in vec2 t0;
out vec4 colour;

void main()
{
    colour = texture(s0, t0);
})";

/// The number that a name ends in, if any.
std::optional<int> LastNumber(const std::string& name)
{
    // Finds the last run of digits, wherever it stands: "uv12" gives 12, and "t3_in" gives 3.
    const size_t end = name.find_last_of("0123456789");
    if (end == std::string::npos)
        return std::nullopt;
    const size_t start = name.find_last_not_of("0123456789", end) + 1;
    return std::stoi(name.substr(start, end - start + 1));
}

// Leaves the last plane bound to the active unit, so the caller has to choose the unit first.
void SetFilter(Filter filter, std::span<const unsigned> planes)
{
    const GLint mode = filter == Filter::Point ? GL_NEAREST : GL_LINEAR;
    for (const unsigned plane : planes) {
        glBindTexture(GL_TEXTURE_2D, plane);
        for (const GLenum which : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            glTexParameteri(GL_TEXTURE_2D, which, mode);
    }
}

} // namespace

std::unique_ptr<Program> MakeCornerProgram(const std::string& fragmentShader)
{
    std::istringstream lines(fragmentShader);
    std::string header;
    std::string outputs;
    std::string assignments;
    // Inputs are recognised line by line: each declaration has to start its line and be of one of
    // these four types. Others get no matching output.
    const std::regex input(R"(^\s*(layout\s*\([^)]*\)\s*)?in\s+(float|vec2|vec3|vec4)\s+(\w+)\s*;)");
    int place = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#version")) {
            // The vertex shader takes over the version line, since both shaders are linked into
            // one program and GLSL wants that line first.
            header += line + '\n';
            continue;
        }
        std::smatch match;
        if (!std::regex_search(line, match, input))
            continue;
        const std::string type = match[2];
        const std::string name = match[3];
        // A second input named "uv" has no number and takes set 1, its place; "t7" is held to set
        // 4, the last.
        const int set = std::clamp(LastNumber(name).value_or(place), 0, kCoordinateSets - 1);
        ++place;
        // A layout qualifier is carried over, so that output and input keep the same location.
        outputs += std::string(match[1]) + "out " + type + ' ' + name + ";\n";
        // Each set holds four corners in a row: set 2 starts at element 8, and corner 3 reads
        // element 11.
        const std::string value = "coordinates[" + std::to_string(set * 4) + " + gl_VertexID]";
        if (type == "float")
            assignments += name + " = " + value + ".x;\n";
        else if (type == "vec2")
            assignments += name + " = " + value + ";\n";
        else if (type == "vec3")
            assignments += name + " = vec3(" + value + ", 0.0);\n";
        else
            assignments += name + " = vec4(" + value + ", 0.0, 1.0);\n";
    }
    // In the shader below, x = -0.5 maps to -1 and, on a target 640 wide, x = 639.5 maps to +1.
    // Place and depth are multiplied by w because GL divides by it again; what remains is the same
    // place, with coordinates interpolated in perspective. Depth 0 to 1 becomes -1 to 1.
    const bool versioned = !header.empty();
    // Pixel centres lie on whole numbers, and rows run top-down in the target's memory.
    const std::string vertex = header + R"(
uniform vec4 corners[4];
uniform vec2 coordinates[20];
uniform vec4 targetSize;
)" + outputs + R"(
void main()
{
    vec4 corner = corners[gl_VertexID];
    float w = 1.0 / corner.w;
    vec2 place = (corner.xy + 0.5) / targetSize.xy * 2.0 - 1.0;
    gl_Position = vec4(place * w, (2.0 * corner.z - 1.0) * w, w);
)" + assignments + "}\n";
    auto program = std::make_unique<Program>(vertex, fragmentShader, versioned);
    // Null tells the caller that the shader didn't compile or link. Handed on to DrawCorners, null
    // selects the plain copy.
    if (!program->IsLinked())
        return nullptr;
    program->BindSamplersByName();
    return program;
}

HRESULT Context::MakeSurface(Texture& texture, QSize size)
{
    RETURN_IF_FAILED(MakeTarget(texture, size));
    // DrawCorners puts the top row into row 0, so Draw must not turn this texture. MakeTarget has
    // already selected and cleared it.
    texture.m_bottomUp = false;
    return S_OK;
}

void Context::DrawCorners(const Program* program, std::span<const Texture* const> textures, const Corners& corners,
                          Filter filter, Blend blend)
{
    if (!program) {
        if (!m_cornerProgram)
            m_cornerProgram = MakeCornerProgram(kCopyFragmentShader);
        if (!m_cornerProgram)
            return;
        program = m_cornerProgram.get();
    }
    program->Use();
    std::array<float, 16> places{};
    std::array<float, 2 * 4 * kCoordinateSets> coordinates{};
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vertex& corner = corners[i];
        places[4 * i] = corner.x;
        places[4 * i + 1] = corner.y;
        places[4 * i + 2] = corner.z;
        // The shader divides by this value, so zero is replaced by one, which means no
        // perspective.
        places[4 * i + 3] = corner.rhw != 0 ? corner.rhw : 1;
        for (size_t set = 0; set < size_t(kCoordinateSets); ++set) {
            coordinates[2 * (set * 4 + i)] = corner.coordinates[set][0];
            coordinates[2 * (set * 4 + i) + 1] = corner.coordinates[set][1];
        }
    }
    program->SetArray("corners", places.data(), 4, 4);
    program->SetArray("coordinates", coordinates.data(), 2, 4 * kCoordinateSets);
    program->Set("targetSize", {float(m_targetSize.width()), float(m_targetSize.height()), 0, 0});
    for (size_t unit = 0; unit < textures.size(); ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (!textures[unit]) {
            // Unbinds what an earlier draw left on the unit, so that the program can't sample it.
            glBindTexture(GL_TEXTURE_2D, 0);
            continue;
        }
        const Texture& texture = *textures[unit];
        // Only the first plane takes part, which is the whole picture for the layouts of a single
        // texture.
        SetFilter(filter, std::span(texture.m_planes.data(), 1));
        // Keeps the flag in step with the filter just set, since Draw skips setting filters when
        // the flag already agrees.
        texture.m_nearest = filter == Filter::Point;
        glBindTexture(GL_TEXTURE_2D, texture.m_planes[0]);
    }
    SetBlend(blend);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glActiveTexture(GL_TEXTURE0);
}

void Context::SetConstants(std::span<const std::array<float, 4>> constants)
{
    // Registers that the caller leaves out read as zero, and those past the 32nd are dropped. The
    // whole block is replaced at each call, so no constant survives from the last one.
    std::array<std::array<float, 4>, kConstantRegisters> block{};
    std::copy_n(constants.begin(), std::min(constants.size(), block.size()), block.begin());
    if (m_constants == 0)
        glGenBuffers(1, &m_constants);
    glBindBuffer(GL_UNIFORM_BUFFER, m_constants);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(block), block.data(), GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_constants);
}

HRESULT Context::ReadBack(const QRect& area, uint8_t* pixels, int pitch)
{
    // GL counts the row length in pixels of 4 bytes, so the pitch has to divide by 4. A pitch of
    // zero or below fails for any area that has a width.
    if (!QRect(QPoint(), m_targetSize).contains(area) || pitch < 4 * area.width() || pitch % 4 != 0)
        return E_INVALIDARG;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
    glReadPixels(area.x(), area.y(), area.width(), area.height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    // The other ReadBack sets no row length and relies on this zero for its packed rows.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return Check();
}

HRESULT Context::Write(const QRect& area, const uint8_t* pixels, int pitch)
{
    if (!QRect(QPoint(), m_targetSize).contains(area) || pitch < 4 * area.width() || pitch % 4 != 0)
        return E_INVALIDARG;
    // Goes straight into the target's texture, past blending and shaders. It replaces the texture
    // bound to the active unit; the draws bind their own again.
    glBindTexture(GL_TEXTURE_2D, m_targetPlane);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, area.x(), area.y(), area.width(), area.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return Check();
}

} // namespace gfx
