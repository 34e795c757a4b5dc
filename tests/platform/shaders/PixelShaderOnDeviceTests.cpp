// The compiled shaders run on the render device: a picture drawn through them comes back as the HLSL says.
#include "platform/gfx/Device.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/Program.h"
#include "platform/shaders/PixelShaderCompiler.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSide = 16;

// What one Draw call yields: the text serves checks and failure messages, and the pixels stay
// empty when there is no device.
struct Drawn {
    std::string glsl;
    std::vector<uint8_t> pixels; ///< RGBA, one row after another
};

/// A picture whose pixel (x, y) is (16 x, 16 y, 200, 255), drawn over the whole target through the shader.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            rgba.insert(rgba.end(), {uint8_t(16 * x), uint8_t(16 * y), 200, 255});
    return rgba;
}

// Draws the picture through the shader into a texture of the same size and reads that back into
// `out`. It needs a current GL context, so Draw calls it inside the device's Run. A program that
// does not link returns before any texture or buffer is made here, and a GL error raised on the
// way turns up in the last line.
HRESULT DrawThrough(const PixelShaderCode& code, std::span<const float> constants, std::vector<uint8_t>& out)
{
    const gfx::Program program(code.vertex, code.fragment);
    if (!program.IsLinked())
        return E_FAIL;
    GLuint texture = 0, target = 0, framebuffer = 0, block = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps, which this texture lacks, and nearest sampling
    // also keeps the texels exact.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, Picture().data());
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kSide, kSide);
    glActiveTexture(GL_TEXTURE0);
    // Making the target left it bound, so without this the shader would read the texture it draws
    // into.
    glBindTexture(GL_TEXTURE_2D, texture);
    program.Use();
    program.Set("destination", {0, 0, 1, 1});
    program.Set("source", {0, 0, 1, 1});
    if (code.constantBytes > 0) {
        GLint name = 0;
        // Use has made the program current, so GL can give its name. Block and buffer then meet at
        // binding point 0.
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        glUniformBlockBinding(GLuint(name), glGetUniformBlockIndex(GLuint(name), kPixelConstantsBlock), 0);
        glGenBuffers(1, &block);
        glBindBuffer(GL_UNIFORM_BUFFER, block);
        glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(constants.size_bytes()), constants.data(), GL_STATIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
    }
    // A core profile refuses to draw without a bound vertex array, even when no attributes are
    // read.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    out.resize(kSide * kSide * 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glDeleteVertexArrays(1, &vertexArray);
    // GL ignores the name 0, so this also holds when no constants were given.
    glDeleteBuffers(1, &block);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &texture);
    return glGetError() == GL_NO_ERROR ? S_OK : E_FAIL;
}

Drawn Draw(const char* hlsl, std::span<const float> constants = {})
{
    auto device = gfx::Device::Create();
    if (!device)
        return {};
    const CPixelShaderCompiler compiler(device->get());
    PixelShaderCode code;
    Drawn drawn;
    std::string messages;
    EXPECT_EQ(compiler.CompileShader(hlsl, "main", "ps_2_0", 0, &code, &drawn.glsl, &messages), S_OK) << messages;
    EXPECT_EQ((*device)->Run([&](gfx::Context&) { return DrawThrough(code, constants, drawn.pixels); }), S_OK)
        << code.vertex << "\n"
        << drawn.glsl;
    return drawn;
}

/// The picture's pixel (x, y): the read-back's rows are bottom-up.
const uint8_t* At(const Drawn& drawn, int x, int y)
{
    // Row y = 0 is the last of the sixteen, so pixel (0, 0) begins at byte 15 * 16 * 4 = 960.
    return &drawn.pixels[size_t(((kSide - 1 - y) * kSide + x) * 4)];
}

TEST(PixelShaderOnDevice, NegativeIsTheComplement)
{
    const Drawn drawn = Draw(R"(sampler s0 : register(s0);
float4 main(float2 tex : TEXCOORD0) : COLOR
{
    return 1 - tex2D(s0, tex);
})");
    ASSERT_EQ(drawn.pixels.size(), size_t(kSide * kSide * 4));
    for (const auto& [x, y] : {std::pair{0, 0}, {5, 3}, {15, 15}, {9, 14}}) {
        const uint8_t* pixel = At(drawn, x, y);
        // For (5, 3) the picture holds 80, 48 and 200, so 175, 207 and 55 are due, give or take
        // one for rounding.
        EXPECT_NEAR(pixel[0], 255 - 16 * x, 1) << x << "," << y;
        EXPECT_NEAR(pixel[1], 255 - 16 * y, 1) << x << "," << y;
        EXPECT_NEAR(pixel[2], 255 - 200, 1);
    }
}

TEST(PixelShaderOnDevice, ConstantRegistersReadSixteenBytesApart)
{
    // c0 at bytes 0-15, c3 at bytes 48-63; the registers between are not declared.
    const std::array<float, 16> constants = {0.25f, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0.5f, 0, 1};
    const Drawn drawn = Draw(R"(sampler s0 : register(s0);
float4 low : register(c0);
float4 high : register(c3);
float4 main(float2 tex : TEXCOORD0) : COLOR
{
    return low + high;
})",
                             constants);
    ASSERT_FALSE(drawn.pixels.empty()) << drawn.glsl;
    EXPECT_NE(drawn.glsl.find("uniform PixelConstants"), std::string::npos) << drawn.glsl;
    const uint8_t* pixel = At(drawn, 4, 4);
    // 0.25 from c0 gives 64 in red, and 0.5 from c3 gives 128 in green. If c3 were read right
    // behind c0, it would pick up the nines and saturate.
    EXPECT_NEAR(pixel[0], 64, 1) << drawn.glsl;
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 0, 1);
}

} // namespace
