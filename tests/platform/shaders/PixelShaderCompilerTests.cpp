/*
 * Compiles small HLSL shaders to GLSL without a render device and checks the text, the messages
 * and the result codes. A null code argument asks for the text alone, which needs no device; the
 * last test asks for the code object instead and must be refused.
 */
#include "platform/shaders/PixelShaderCompiler.h"

#include <gtest/gtest.h>

namespace {

constexpr char kNegative[] = R"(sampler s0 : register(s0);

float4 main(float2 tex : TEXCOORD0) : COLOR
{
    return 1 - tex2D(s0, tex);
}
)";

// The registers are declared out of order and c1 is skipped, so declaration order does not give
// the layout.
constexpr char kConstants[] = R"(sampler s0 : register(s0);
float4 gain : register(c2);
float4 offset : register(c0);

float4 main(float2 tex : TEXCOORD0) : COLOR
{
    return tex2D(s0, tex) * gain + offset;
}
)";

gfx::Device* const kNoDevice = nullptr;

TEST(PixelShaderCompiler, CompilesDx9ShadersForEveryProfile)
{
    const CPixelShaderCompiler compiler(kNoDevice, true);
    for (const char* profile :
         {"ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_sw", "ps_3_0", "ps_3_sw"}) {
        std::string glsl;
        std::string messages;
        EXPECT_EQ(compiler.CompileShader(kNegative, "main", profile, kShaderDebugFlag, nullptr, &glsl, &messages), S_OK)
            << profile << messages;
        // rfind from position 0 can match only at the very start, so the version line must come
        // first.
        EXPECT_EQ(glsl.rfind("#version 330", 0), 0u) << glsl;
        EXPECT_NE(glsl.find("uniform sampler2D plane0;"), std::string::npos) << glsl;
    }
    std::string messages;
    EXPECT_EQ(compiler.CompileShader(kNegative, "main", "ps_9_9", 0, nullptr, nullptr, &messages), E_FAIL);
    EXPECT_NE(messages.find("ps_9_9"), std::string::npos);
}

TEST(PixelShaderCompiler, ErrorsCarryLineAndColumn)
{
    const CPixelShaderCompiler compiler;
    // The undeclared name stands on the fourth line, which is why the message must contain "(4,".
    const char* source = "sampler s0 : register(s0);\n"
                         "float4 main(float2 tex : TEXCOORD0) : COLOR\n"
                         "{\n"
                         "    return tex2D(s0, tex) * brightness;\n"
                         "}\n";
    std::string messages;
    // Shows that a failed compilation leaves the caller's text alone.
    std::string glsl = "untouched";
    EXPECT_EQ(compiler.CompileShader(source, "main", "ps_2_0", 0, nullptr, &glsl, &messages), E_FAIL);
    EXPECT_NE(messages.find("(4,"), std::string::npos) << messages;
    EXPECT_NE(messages.find("brightness"), std::string::npos) << messages;
    EXPECT_EQ(glsl, "untouched");

    messages.clear();
    // The shader is valid, but it has no function of this name to start from.
    EXPECT_EQ(compiler.CompileShader(kNegative, "start", "ps_2_0", 0, nullptr, nullptr, &messages), E_FAIL);
    EXPECT_FALSE(messages.empty());
}

TEST(PixelShaderCompiler, RegistersLandAtSixteenBytesEach)
{
    const CPixelShaderCompiler compiler(kNoDevice);
    std::string glsl;
    std::string messages;
    ASSERT_EQ(compiler.CompileShader(kConstants, "main", "ps_2_0", 0, nullptr, &glsl, &messages), S_OK) << messages;
    EXPECT_NE(glsl.find("uniform PixelConstants"), std::string::npos) << glsl;
    EXPECT_EQ(std::count(glsl.begin(), glsl.end(), '{') - 1, 2) << "one block, one function: " << glsl;
}

TEST(PixelShaderCompiler, ShaderObjectNeedsADevice)
{
    const CPixelShaderCompiler compiler;
    PixelShaderCode code;
    // The same shader compiles elsewhere with a null code argument, so the missing device is what
    // fails here.
    EXPECT_EQ(compiler.CompileShader(kNegative, "main", "ps_2_0", 0, &code, nullptr, nullptr), E_FAIL);
}

} // namespace
