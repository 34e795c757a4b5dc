/*
 * Turns HLSL pixel shader source into GLSL by way of SPIR-V: glslang parses and links the HLSL,
 * and SPIRV-Cross writes the GLSL. In between, the stage inputs, samplers and constant block are
 * renamed to fixed names, and a matching vertex shader is generated. CompileShader drives these
 * steps, stopping at the first that fails. Errors travel back as text in one string, which is
 * rewritten from glslang's form into the editor's.
 */
#include "platform/shaders/PixelShaderCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>

namespace {

// The profile is only checked against this list and has no effect on the code made: "ps_2_0" and
// "ps_3_0" compile alike.
constexpr std::array<std::string_view, 9> kProfiles = {"ps_1_1", "ps_1_2",  "ps_1_3", "ps_1_4", "ps_2_0",
                                                       "ps_2_a", "ps_2_sw", "ps_3_0", "ps_3_sw"};
constexpr int kHlslVersion = 100;
constexpr unsigned kGlslVersion = 330;
constexpr int kRegisterBytes = 16;
constexpr char kUnexpectedError[] = "Unexpected compiler error";

constexpr EShMessages kHlslRules = EShMessages(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslOffsets |
                                               EShMsgSpvRules | EShMsgVulkanRules | EShMsgEnhanced);

// glslang must be initialised before the first TShader is made; call_once keeps this to a single
// time when several threads compile at once.
void StartGlslang()
{
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

// Lines count from 1, and a number past the end gives an empty view. The result points into the
// source.
std::string_view Line(std::string_view source, int number)
{
    for (int line = 1; line < number; ++line) {
        const auto end = source.find('\n');
        if (end == std::string_view::npos)
            return {};
        source.remove_prefix(end + 1);
    }
    return source.substr(0, source.find('\n'));
}

/// glslang names the line only; the column is where the quoted token of the message stands on it, else 1.
int Column(std::string_view line, const std::string& message)
{
    // For "'x' : undeclared identifier" and the line "return x;", x stands at index 7, giving
    // column 8. The first occurrence counts, even one inside a longer word.
    const auto open = message.find('\'');
    const auto close = open == std::string::npos ? open : message.find('\'', open + 1);
    if (close == std::string::npos || close == open + 1)
        return 1;
    const auto at = line.find(std::string_view(message).substr(open + 1, close - open - 1));
    return at == std::string_view::npos ? 1 : int(at) + 1;
}

/// glslang writes "ERROR: 0:3: 'x' : undeclared identifier"; the editor shows "(3,12): error: 'x' : ...".
std::string Messages(const char* log, std::string_view source)
{
    static const std::regex located(R"(^(ERROR|WARNING): [^:]*:(\d+): (.*)$)");
    static const std::regex unlocated(R"(^(ERROR|WARNING): (.*)$)");
    static const std::regex summary(R"(^ERROR: \d+ compilation errors.*|.*compilation terminated.*)");
    std::string text;
    std::string_view rest = log ? log : "";
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        std::smatch match;
        // Reads the match when called, so it serves both patterns but may be used only after one
        // of them has matched.
        const auto kind = [&] { return match[1] == "ERROR" ? std::string("error") : std::string("warning"); };
        // Tested first, because a summary line such as "ERROR: 2 compilation errors" would also
        // pass as a message without a location.
        if (std::regex_match(line, summary))
            continue;
        // Has to precede the unlocated pattern, which matches these lines too and would leave the
        // position inside the message. Lines that fit neither are dropped.
        if (std::regex_match(line, match, located)) {
            const int number = std::stoi(match[2].str());
            const std::string message = match[3].str();
            text += "(" + std::to_string(number) + "," + std::to_string(Column(Line(source, number), message)) +
                    "): " + kind() + ": " + message + "\n";
        } else if (std::regex_match(line, match, unlocated)) {
            text += kind() + ": " + match[2].str() + "\n";
        }
    }
    return text;
}

/// HLSL source to SPIR-V. Empty, with the messages, when it does not compile.
std::optional<std::vector<unsigned>> ToSpirv(std::string_view source, const char* entryPoint, std::string& messages)
{
    StartGlslang();
    glslang::TShader shader(EShLangFragment);
    // glslang keeps these pointers rather than copying the text, so both locals must last until
    // parsing is done. The length is passed because a string_view need not end in a null.
    const char* text = source.data();
    const int length = int(source.size());
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entryPoint);
    shader.setSourceEntryPoint(entryPoint);
    shader.setEnvInput(glslang::EShSourceHlsl, EShLangFragment, glslang::EShClientVulkan, kHlslVersion);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Gives a number to samplers and inputs that the source leaves without one. NameSamplers and
    // NameInputs read these numbers back from the SPIR-V and build names from them.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    if (!shader.parse(GetDefaultResources(), kHlslVersion, false, kHlslRules)) {
        messages = Messages(shader.getInfoLog(), source);
        return std::nullopt;
    }
    // Declared after the shader so that it is destroyed before it, as glslang requires of a
    // program and the shaders linked into it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(kHlslRules) || !program.mapIO()) {
        messages = Messages(program.getInfoLog(), source);
        return std::nullopt;
    }
    std::vector<unsigned> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(EShLangFragment), spirv, &options);
    return spirv;
}

// The context owns everything SPIRV-Cross makes from it, including the compiler, the resource
// lists and the strings, so destroying it frees them all.
struct ContextDeleter {
    void operator()(spvc_context context) const { spvc_context_destroy(context); }
};
using SpvcContext = std::unique_ptr<std::remove_pointer_t<spvc_context>, ContextDeleter>;

// The span points into the context's memory and is valid only as long as that lives. A failed
// query looks the same as having no such resources.
std::span<const spvc_reflected_resource> Resources(spvc_resources resources, spvc_resource_type type)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS)
        return {};
    return {list, count};
}

// Three unsigned integers give "uvec3", four floats "vec4" and a single int "int". Every base type
// other than the two integer ones is treated as float.
std::string GlslType(spvc_compiler compiler, spvc_type_id typeId)
{
    const spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    const unsigned size = spvc_type_get_vector_size(type);
    const char* prefix = "";
    switch (spvc_type_get_basetype(type)) {
    case SPVC_BASETYPE_INT32:
        prefix = "i";
        break;
    case SPVC_BASETYPE_UINT32:
        prefix = "u";
        break;
    default:
        break;
    }
    if (size == 1)
        return std::string(*prefix == 'i' ? "int" : *prefix == 'u' ? "uint" : "float");
    return prefix + std::string("vec") + std::to_string(size);
}

/// Each stage input gets a known name and a vertex stage that feeds it the picture's texture coordinates.
std::string NameInputs(spvc_compiler compiler, spvc_resources resources)
{
    std::string declarations;
    std::string assignments;
    for (const spvc_reflected_resource& input : Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        // The vertex and fragment stages are matched by name, so the input is renamed in the
        // fragment shader and declared under the same name here. A float2 at location 0 yields
        // "out vec2 texCoord0;" and "texCoord0 = vec2(at);".
        const unsigned location = spvc_compiler_get_decoration(compiler, input.id, SpvDecorationLocation);
        const std::string name = "texCoord" + std::to_string(location);
        spvc_compiler_set_name(compiler, input.id, name.c_str());
        const std::string type = GlslType(compiler, input.type_id);
        const unsigned size = spvc_type_get_vector_size(spvc_compiler_get_type_handle(compiler, input.type_id));
        // Indexed by the number of components: a third is filled with 0 and a fourth with 1.
        static constexpr std::array<const char*, 5> kCoordinates = {"", "at.x", "at", "vec3(at, 0.0)",
                                                                    "vec4(at, 0.0, 1.0)"};
        declarations += "out " + type + " " + name + ";\n";
        assignments += "    " + name + " = " + type + "(" + kCoordinates[std::min<size_t>(size, 4)] + ");\n";
    }
    // No vertex buffer is needed, as the corners come from the vertex number: 0 to 3 give (0,0),
    // (1,0), (0,1) and (1,1). Places run from 0 to 1 with y downwards, so place (0,0) lands at
    // (-1,1), the top left of clip space. Like the fragment text, this has no #version line.
    return "uniform vec4 destination;\nuniform vec4 source;\n" + declarations +
           "\nvoid main()\n{\n"
           "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
           "    vec2 place = mix(destination.xy, destination.zw, corner);\n"
           "    gl_Position = vec4(2.0 * place.x - 1.0, 1.0 - 2.0 * place.y, 0.0, 1.0);\n"
           "    vec2 at = mix(source.xy, source.zw, corner);\n" +
           assignments + "}\n";
}

// The bindings are listed in the order of reflection, which need not be ascending; the sampler at
// binding 1 is named "plane1".
std::vector<int> NameSamplers(spvc_compiler compiler, spvc_resources resources)
{
    std::vector<int> registers;
    for (const spvc_reflected_resource& sampler : Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
        const int binding = int(spvc_compiler_get_decoration(compiler, sampler.id, SpvDecorationBinding));
        spvc_compiler_set_name(compiler, sampler.id, ("plane" + std::to_string(binding)).c_str());
        registers.push_back(binding);
    }
    return registers;
}

/// The HLSL globals are one block; its bytes reach to the end of its last member.
int NameConstants(spvc_compiler compiler, spvc_resources resources)
{
    int bytes = 0;
    for (const spvc_reflected_resource& block : Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        // In GLSL the block's name comes from its type and the instance's name from the variable,
        // so both are set. A shader without globals has no block, and the size stays 0.
        spvc_compiler_set_name(compiler, block.base_type_id, kPixelConstantsBlock);
        spvc_compiler_set_name(compiler, block.id, "constants");
        size_t size = 0;
        if (spvc_compiler_get_declared_struct_size(
                compiler, spvc_compiler_get_type_handle(compiler, block.base_type_id), &size) == SPVC_SUCCESS)
            bytes = std::max(bytes, int(size));
    }
    return bytes;
}

struct Glsl {
    std::string text;
    PixelShaderCode code;
};

std::optional<Glsl> ToGlsl(const std::vector<unsigned>& spirv, std::string& messages)
{
    spvc_context raw = nullptr;
    // Leaves the messages empty, for which CompileShader puts in its general error text.
    if (spvc_context_create(&raw) != SPVC_SUCCESS)
        return std::nullopt;
    const SpvcContext context(raw);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    // Each call uses the handle that the one before it filled in, and the chain stops at the first
    // failure. The compiler takes over the parsed IR.
    if (spvc_context_parse_spirv(raw, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(raw, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS ||
        spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
        messages = std::string("error: ") + spvc_context_get_last_error_string(raw) + "\n";
        return std::nullopt;
    }
    // Asks for desktop OpenGL's GLSL, although the SPIR-V was made under Vulkan rules.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, kGlslVersion);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);
    Glsl glsl;
    // The renaming has to come before the compile call, which writes the names into the text.
    glsl.code.vertex = NameInputs(compiler, resources);
    glsl.code.samplers = NameSamplers(compiler, resources);
    glsl.code.constantBytes = NameConstants(compiler, resources);
    const char* text = nullptr;
    if (spvc_compiler_compile(compiler, &text) != SPVC_SUCCESS || !text) {
        messages = std::string("error: ") + spvc_context_get_last_error_string(raw) + "\n";
        return std::nullopt;
    }
    // Copied, because the text belongs to the context and goes when this function returns.
    glsl.text = text;
    const auto firstLine = glsl.text.find('\n');
    // The fragment code loses its #version line, so whoever builds the final source has to supply
    // one. The full text is kept for the disassembly.
    glsl.code.fragment = glsl.text.rfind("#version", 0) == 0 ? glsl.text.substr(firstLine + 1) : glsl.text;
    return glsl;
}

} // namespace

CPixelShaderCompiler::CPixelShaderCompiler(gfx::Device* device, bool) : m_device(device) {}

bool CPixelShaderCompiler::IsKnownProfile(std::string_view profile)
{
    return std::find(kProfiles.begin(), kProfiles.end(), profile) != kProfiles.end();
}

// The three outputs are optional, and a missing entry point means "main". The shader and
// disassembly are written only once both translations have succeeded, and messages only when one
// of them or the profile check fails.
HRESULT CPixelShaderCompiler::CompileShader(std::string_view source, const char* entryPoint, const char* profile,
                                            unsigned, PixelShaderCode* shader, std::string* disassembly,
                                            std::string* messages) const
{
    std::string log;
    const auto fail = [&](std::string text) {
        if (messages)
            *messages = text.empty() ? std::string(kUnexpectedError) : std::move(text);
        return E_FAIL;
    };
    if (!IsKnownProfile(profile ? profile : ""))
        return fail(std::string("error: unknown profile '") + (profile ? profile : "") + "'\n");
    const auto spirv = ToSpirv(source, entryPoint ? entryPoint : "main", log);
    if (!spirv)
        return fail(log);
    const auto glsl = ToGlsl(*spirv, log);
    if (!glsl)
        return fail(log);
    if (shader) {
        // Only a caller that wants the shader needs a device; without one, source can still be
        // checked or disassembled by passing a null shader.
        if (!m_device)
            return E_FAIL;
        *shader = glsl->code;
    }
    if (disassembly)
        *disassembly = glsl->text;
    return S_OK;
}
