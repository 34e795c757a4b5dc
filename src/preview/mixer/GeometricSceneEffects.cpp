/*
 * Draws the picture as moving scenes: a cube in a lit room, a waving sheet, flowing water, a
 * wandering lens and a tilted quad, and also a plain frame border. Corners are transformed on the
 * CPU, from world space through the camera into target pixels with a reciprocal w, and a fragment
 * shader colours the strips. Coordinate set 0 addresses the picture; sets 1 to 3 carry other
 * values that the shader needs at each pixel. The effects work out their motion from the time
 * since construction, so a dropped frame does not slow them. Without a program, an effect's render
 * call leaves the target as it was.
 */
#include "preview/mixer/GeometricSceneEffects.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace scene {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments matters: x cross y gives z, and swapping them turns the result round,
// which would mirror the camera's axes.
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector comes back unchanged instead of turning into NaNs.
Vec3 Normalized(Vec3 v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1 / length) : v;
}

/// A left-handed camera: x to the right, y up, z into the picture.
struct Camera {
    Vec3 eye, xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};
    float xScale = 1, yScale = 1, near = 1, far = 100;

    // `fov` is the vertical angle in radians. `at` must differ from `eye`, and `up` must not lie
    // along the line between them, or the cross product is zero and the x and y axes collapse.
    static Camera LookAt(Vec3 eye, Vec3 at, Vec3 up, float fov, float aspect, float near, float far)
    {
        Camera camera;
        camera.eye = eye;
        camera.zAxis = Normalized(at - eye);
        camera.xAxis = Normalized(Cross(up, camera.zAxis));
        camera.yAxis = Cross(camera.zAxis, camera.xAxis);
        // A field of a quarter of pi gives a scale of 1 / tan(pi / 8), about 2.414.
        camera.yScale = 1 / std::tan(fov / 2);
        camera.xScale = camera.yScale / aspect;
        camera.near = near;
        camera.far = far;
        return camera;
    }

    // The eye is subtracted, so this suits points. A direction needs the difference from the
    // transformed origin, as the cube's normals take it.
    Vec3 ToView(Vec3 p) const
    {
        const Vec3 d = p - eye;
        return {Dot(d, xAxis), Dot(d, yAxis), Dot(d, zAxis)};
    }

    /// A corner of a bottom-up target of that size. A point behind the eye keeps its negative w, so that the device
    /// clips the primitive where it crosses the near plane.
    gfx::Vertex Project(Vec3 view, QSize size) const
    {
        const float w = view.z;
        // After the division by w, depth runs from 0 at `near` to 1 at `far`. With planes at 1 and
        // 100, z = 1 gives 0 and z = 100 gives 100 / 100.
        const float depth = far > 0 ? (view.z - near) * far / (far - near) : view.z - near;
        // Keeps the divisions finite for a point level with the eye; a tiny negative w becomes
        // positive here too.
        const float safe = std::abs(w) < 1e-6f ? 1e-6f : w;
        gfx::Vertex vertex;
        // Maps -1..1 to pixel edges, with pixel centres on whole numbers: in a target 640 wide, -1
        // lands on -0.5, 0 on 319.5 and 1 on 639.5.
        vertex.x = (view.x * xScale / safe + 1) / 2 * float(size.width()) - 0.5f;
        vertex.y = (view.y * yScale / safe + 1) / 2 * float(size.height()) - 0.5f;
        vertex.z = depth / safe;
        vertex.rhw = 1 / safe;
        return vertex;
    }
};

/// Texture coordinates from the picture's top left, as the texture's rows lie.
std::array<float, 2> Coordinate(const gfx::Texture& texture, float u, float v)
{
    // In a bottom-up texture, a quarter of the way down from the top is v = 0.75.
    return {u, texture.IsBottomUp() ? 1 - v : v};
}

std::array<float, 4> Rgba(uint32_t argb)
{
    // Alpha sits in the top byte: 0xEFFF0000 becomes 1, 0, 0 and 0.937.
    return {float(argb >> 16 & 0xFF) / 255, float(argb >> 8 & 0xFF) / 255, float(argb & 0xFF) / 255,
            float(argb >> 24) / 255};
}

void DrawPictureOverTarget(gfx::Context& context, const gfx::Texture& picture)
{
    const gfx::Texture* textures[] = {&picture};
    const QSize size = context.TargetSize();
    const float right = float(size.width()) - 0.5f;
    const float top = float(size.height()) - 0.5f;
    // The target's y grows upward, so the first two corners, which take v = 0, lie at `top`.
    gfx::Corners corners{{{-0.5f, top}, {right, top}, {-0.5f, -0.5f}, {right, -0.5f}}};
    constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (size_t i = 0; i < 4; ++i)
        corners[i].coordinates[0] = Coordinate(picture, kUv[i][0], kUv[i][1]);
    context.DrawCorners(nullptr, textures, corners, gfx::Filter::Linear, gfx::Blend::Opaque);
}

/// A yaw and roll turn as the render device composes one: about z by `roll` first, then about y by `yaw`.
Vec3 Turned(Vec3 p, float yaw, float roll)
{
    // Swapping the two turns would give another attitude. With no roll, a yaw of a quarter turn
    // takes (1, 0, 0) to (0, 0, -1).
    const Vec3 q{p.x * std::cos(roll) - p.y * std::sin(roll), p.x * std::sin(roll) + p.y * std::cos(roll), p.z};
    return {q.x * std::cos(yaw) + q.z * std::sin(yaw), q.y, -q.x * std::sin(yaw) + q.z * std::cos(yaw)};
}

// Normals have unit length and the corners lie at 1 and -1, so scaling a normal gives the middle
// of the scaled face.
struct Face {
    Vec3 normal;
    std::array<Vec3, 4> corners; ///< In strip order, top left first.
};

const std::array<Face, 6>& CubeFaces()
{
    // The corner order has to match the texture coordinates in `drawBox`, or a face shows the
    // picture turned or mirrored.
    static const std::array<Face, 6> faces{{
        {{0, 0, -1}, {{{-1, 1, -1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}}},
        {{0, 0, 1}, {{{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}}},
        {{-1, 0, 0}, {{{-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1}}}},
        {{1, 0, 0}, {{{1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}}}},
        {{0, 1, 0}, {{{-1, 1, 1}, {1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}}},
        {{0, -1, 0}, {{{-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, 1}}}},
    }};
    return faces;
}

// Lighting happens in view space with the eye at the origin, so the pixel's place is also its
// viewing direction. The w of a light's colour is 1 / range squared: for a range of 4 and a
// distance of 2, `fall` is 1 - 4 / 16 = 0.75, applied squared, and beyond the range it is 0. The
// highlight is the twelfth power of the cosine, made by squaring once and multiplying six times.
constexpr char kLitCubeShader[] = R"(
uniform sampler2D s0;
uniform vec4 normal;
uniform vec4 tint;
uniform vec4 material;
uniform vec4 lightPlaces[4];
uniform vec4 lightColours[4];
in vec2 t0;
in vec2 t1;
in vec2 t2;
out vec4 colour;

void main()
{
    vec4 picture = texture(s0, t0);
    vec3 albedo = picture.rgb * tint.rgb;
    vec3 place = vec3(t1, t2.x);
    vec3 n = normalize(normal.xyz);
    vec3 r = reflect(normalize(place), n);
    float shine = material.w * picture.a;
    vec3 lit = albedo * (0.5 + material.y * picture.g);
    for (int i = 0; i < 4; ++i) {
        vec3 l = lightPlaces[i].xyz - place;
        float fall = clamp(1.0 - dot(l, l) * lightColours[i].w, 0.0, 1.0);
        vec3 toLight = normalize(l);
        float diffuse = clamp(dot(n, toLight), 0.0, 1.0);
        float s2 = clamp(dot(r, toLight), 0.0, 1.0);
        s2 *= s2;
        float specular = s2 * s2 * s2 * s2 * s2 * s2 * shine;
        lit += (albedo * diffuse + specular) * fall * fall * lightColours[i].rgb;
    }
    colour = vec4(clamp(lit, 0.0, 1.0), 1.0);
})";

// The vertex colour arrives in two pairs, red and green in t2, blue and alpha in t3. With
// `modulate` off, its alpha alone is used.
constexpr char kTintedShader[] = R"(
uniform sampler2D s0;
uniform vec4 modulate;
in vec2 t0;
in vec2 t2;
in vec2 t3;
out vec4 colour;

void main()
{
    vec4 picture = texture(s0, t0);
    vec4 diffuse = vec4(t2, t3);
    colour = modulate.x > 0.5 ? picture * diffuse : vec4(picture.rgb, picture.a * diffuse.a);
})";

// When `fract` wraps, the angle jumps by 4 pi, two whole turns, so no seam shows. The offset is at
// most 64 / 127 * 0.01, about 0.005 of the picture, and `flow.y` narrows the view around the
// centre.
constexpr char kWaterShader[] = R"(
uniform sampler2D s0;
uniform vec4 flow;
in vec2 t0;
out vec4 colour;

void main()
{
    vec2 bump = fract(vec2(t0.x, t0.y + flow.x));
    float e = 4.0 * 3.14159265 * ((bump.y - 0.5) + (bump.x - 0.5));
    vec2 offset = trunc(64.0 * vec2(cos(e), sin(e))) / 127.0 * 0.01;
    vec2 seen = 0.5 + (t0 - 0.5) * flow.y;
    colour = vec4(texture(s0, seen + offset).rgb, 1.0);
})";

// The slope comes from comparing the height with that of the neighbours one texel along x and y.
// At the rim a neighbour can lie outside the hemisphere, where `max` keeps the root real. The
// shift stays below about 0.101 of the picture, as the arc tangent ends at half of pi.
constexpr char kLensShader[] = R"(
uniform sampler2D s0;
uniform vec4 lens;
in vec2 t0;
out vec4 colour;

void main()
{
    // The lens is a hemisphere of 128 texels' radius; the picture moves by the slope of its surface.
    vec2 d = (t0 - lens.xy) / lens.zw * 128.0;
    float r2 = dot(d, d);
    vec2 offset = vec2(0.0);
    if (r2 < 128.0 * 128.0) {
        float h = sqrt(128.0 * 128.0 - r2);
        float hx = sqrt(max(128.0 * 128.0 - dot(d + vec2(1.0, 0.0), d + vec2(1.0, 0.0)), 0.0));
        float hy = sqrt(max(128.0 * 128.0 - dot(d + vec2(0.0, 1.0), d + vec2(0.0, 1.0)), 0.0));
        offset = 0.2 * atan(vec2(hx - h, hy - h)) * 128.0 / 3.14159265 / 127.0;
    }
    colour = vec4(texture(s0, t0 + offset).rgb, 1.0);
})";

constexpr char kFillShader[] = R"(
uniform vec4 fill;
out vec4 colour;

void main()
{
    colour = fill;
})";

std::unique_ptr<gfx::Program> MakeProgram(const char* shader)
{
    return gfx::MakeCornerProgram(shader);
}

/// A full-target quad whose coordinate set 0 runs over the picture from its top left.
gfx::Corners ScreenCorners(QSize size, const gfx::Texture& picture)
{
    const float right = float(size.width()) - 0.5f;
    const float top = float(size.height()) - 0.5f;
    gfx::Corners corners{{{-0.5f, top}, {right, top}, {-0.5f, -0.5f}, {right, -0.5f}}};
    constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (size_t i = 0; i < 4; ++i)
        corners[i].coordinates[0] = Coordinate(picture, kUv[i][0], kUv[i][1]);
    return corners;
}

} // namespace

CLitCubeSceneEffect::CLitCubeSceneEffect(gfx::Context&, QSize size, int64_t clockMs)
    : m_size(size), m_start(clockMs), m_program(MakeProgram(kLitCubeShader))
{}

void CLitCubeSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs)
{
    if (!m_program)
        return;
    context.Clear(0);
    // Grows by 1 in about 16.7 seconds. The cube's yaw of pi times this takes some 33 seconds for
    // a full turn; its roll and the room's yaw take twice that.
    const float x = float(clockMs - m_start) * 0.00006f;
    Camera camera;
    // The eye has to stay inside the room and outside the cube at any turn. The room's walls are 4
    // from the centre and the cube's corners about 1.73, so a distance of 2.8 meets both.
    camera.eye = {0, 0, -2.8f};
    camera.yScale = 1 / std::tan(1.428f / 2);
    camera.xScale = camera.yScale / (float(m_size.width()) / float(m_size.height()));
    camera.near = 0.0625f;
    camera.far = 0; // Depth as z less the offset, with no far plane.

    struct Light {
        Vec3 colour, place;
        float range;
    };
    constexpr Light kLights[] = {{{2.0f, 1.0f, 0.0f}, {-2.5f, 0, 0}, 4.0f},
                                 {{0.0f, 2.0f, 1.0f}, {2.5f, 0, 0}, 3.0f},
                                 {{1.0f, 0.0f, 2.0f}, {0, -2.5f, 0}, 3.0f},
                                 {{2.0f, 0.0f, 1.0f}, {0, 2.5f, 0}, 4.0f}};
    std::array<float, 16> places{};
    std::array<float, 16> colours{};
    for (size_t i = 0; i < 4; ++i) {
        // The shader works in view space, so the lights are moved there as well.
        const Vec3 place = camera.ToView(kLights[i].place);
        places[4 * i] = place.x;
        places[4 * i + 1] = place.y;
        places[4 * i + 2] = place.z;
        colours[4 * i] = kLights[i].colour.x;
        colours[4 * i + 1] = kLights[i].colour.y;
        colours[4 * i + 2] = kLights[i].colour.z;
        colours[4 * i + 3] = 1 / (kLights[i].range * kLights[i].range);
    }
    m_program->Use();
    m_program->SetArray("lightPlaces", places.data(), 4, 4);
    m_program->SetArray("lightColours", colours.data(), 4, 4);

    const gfx::Texture* textures[] = {&picture};
    const auto drawBox = [&](float scale, float yaw, float roll, bool inside, std::array<float, 4> tint,
                             std::array<float, 4> material) {
        m_program->Use();
        m_program->Set("tint", tint);
        m_program->Set("material", material);
        constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (const Face& face : CubeFaces()) {
            // Taking away the transformed origin cancels the eye's position and leaves the
            // direction.
            const Vec3 normal = camera.ToView(Turned(face.normal, yaw, roll)) - camera.ToView({});
            // This is the line from the eye to the face's middle. For the unturned cube's front
            // face it is (0, 0, 1.8) against a normal of (0, 0, -1), which gives -1.8, and the
            // face is drawn.
            const Vec3 middle = camera.ToView(Turned(face.normal * scale, yaw, roll));
            // From outside only the faces turned to the eye show, from inside those turned away.
            const float facing = Dot(normal, middle);
            if (inside ? facing <= 0 : facing >= 0)
                continue;
            // Inside the room the normal is turned inward, or the lights there would fall on the
            // back of the walls.
            const Vec3 shading = inside ? normal * -1 : normal;
            m_program->Use();
            m_program->Set("normal", {shading.x, shading.y, shading.z, 0});
            gfx::Corners corners;
            for (size_t i = 0; i < 4; ++i) {
                const Vec3 view = camera.ToView(Turned(face.corners[i] * scale, yaw, roll));
                corners[i] = camera.Project(view, m_size);
                corners[i].coordinates[0] = Coordinate(picture, kUv[i][0], kUv[i][1]);
                // The view-space place is split over two coordinate sets, to be joined again in
                // the shader.
                corners[i].coordinates[1] = {view.x, view.y};
                corners[i].coordinates[2] = {view.z, 0};
            }
            context.DrawCorners(m_program.get(), textures, corners, gfx::Filter::Linear, gfx::Blend::Opaque);
        }
    };
    const float yaw = -kPi * x;
    // The room first, seen from inside, then the cube in it, which covers it.
    drawBox(4, yaw / 2, 0, true, {1, 1, 0, 1}, {1, 0, 1, 1});
    // Culling leaves faces of a convex box that do not cover one another, so the order matters
    // between the boxes and not between faces.
    drawBox(1, yaw, kPi * x / 2, false, {1, 1, 1, 1}, {1, 1, 1, 1});
}

CWaveSceneEffect::CWaveSceneEffect(gfx::Context&, QSize size, int64_t clockMs)
    : m_size(size), m_start(clockMs), m_program(MakeProgram(kTintedShader))
{}

void CWaveSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, COLORREF background, int64_t clockMs)
{
    if (!m_program)
        return;
    // Zero keeps the colour of an earlier call. The stored form is opaque ARGB, while `background`
    // has red in its lowest byte: 0x0000FF is kept as 0xFFFF0000, and swapped back for clearing.
    if (background != 0)
        m_clearColour = 0xFF000000 | SwapRedAndBlue(background);
    context.Clear(SwapRedAndBlue(m_clearColour & 0xFFFFFF));
    DrawPictureOverTarget(context, picture);

    const float t = float(clockMs - m_start) / 500;
    // The waves' height swings between 0.4 and 0.6, once in about 1.57 seconds.
    const float s = 0.4f + 0.1f * (1 + std::cos(2 * t));
    const Camera camera = Camera::LookAt({0, -4, -9}, {}, {0, -1, 0}, kPi / 4, 1, 1, 100);
    const Vec3 lights[] = {Normalized({-1, -1, 1}), Normalized({-1, 1, 0.1f})};
    const Vec3 lightColours[] = {{1, 1, 1}, {0.75f, 0.75f, 0.25f}};
    const std::array<float, 4> second = Rgba(m_clearColour);

    struct Point {
        gfx::Vertex vertex;
        std::array<float, 4> colour;
    };
    // Gives one point on either edge of the sheet: `first` picks the edge at y = -3 pi / 4, the
    // other lies at 3 pi / 4. `i` runs along the wave from 0 to 98, and the picture's u falls from
    // 1 to 1/99 on the way.
    const auto point = [&](int i, bool first) {
        const float theta = float(i) * 2 * kPi / 99;
        const float d = t + 0.99f * theta;
        const float x = theta - kPi;
        const Vec3 place = first ? Vec3{x, -3 * kPi / 4, s * std::sin(d)} : Vec3{x, 3 * kPi / 4, s * std::cos(d)};
        const Vec3 normal =
            Normalized(first ? Vec3{1, 0, -0.99f * s * std::cos(d)} : Vec3{1, 0, 0.99f * s * std::sin(d)});
        const std::array<float, 4> base = first ? std::array<float, 4>{1, 1, 1, 1} : second;
        // The light vectors say where the light travels, hence the sign change before the product.
        // A light from behind adds nothing, and the sums are capped at 1 while alpha is left
        // unlit.
        Vec3 light{};
        for (size_t k = 0; k < 2; ++k)
            light = light + lightColours[k] * std::max(0.0f, Dot(normal, lights[k] * -1));
        Point p{camera.Project(camera.ToView(place), m_size),
                {std::min(base[0] * light.x, 1.0f), std::min(base[1] * light.y, 1.0f),
                 std::min(base[2] * light.z, 1.0f), base[3]}};
        p.vertex.coordinates[0] = Coordinate(picture, 1 - float(i) / 99, first ? 0 : 1);
        // The pairs have to match the way `kTintedShader` joins t2 and t3.
        p.vertex.coordinates[2] = {p.colour[0], p.colour[1]};
        p.vertex.coordinates[3] = {p.colour[2], p.colour[3]};
        return p;
    };
    m_program->Use();
    m_program->Set("modulate", {1, 0, 0, 0});
    const gfx::Texture* textures[] = {&picture};
    Point a = point(0, true);
    Point b = point(0, false);
    // A quad's last two points serve as the next one's first two, so the 98 quads meet without
    // gaps.
    for (int i = 1; i < 99; ++i) {
        const Point c = point(i, true);
        const Point d = point(i, false);
        const gfx::Corners corners{a.vertex, b.vertex, c.vertex, d.vertex};
        // Blended over the flat picture drawn above, so a translucent pixel of the sheet lets it
        // through.
        context.DrawCorners(m_program.get(), textures, corners, gfx::Filter::Linear, gfx::Blend::Alpha);
        a = c;
        b = d;
    }
}

CWaterSceneEffect::CWaterSceneEffect(gfx::Context&, QSize size, int64_t clockMs)
    : m_size(size), m_start(clockMs), m_program(MakeProgram(kWaterShader))
{}

void CWaterSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs)
{
    if (!m_program)
        return;
    context.Clear(0);
    // The quad is 120 wide, seen from 100 away under a field of one radian: the view takes in this share of it.
    const float seen = 100 * std::tan(0.5f) / 60;
    m_program->Use();
    // The bump pattern moves by one whole period in 2 seconds.
    m_program->Set("flow", {float(clockMs - m_start) * 0.0005f, seen, 0, 0});
    const gfx::Texture* textures[] = {&picture};
    context.DrawCorners(m_program.get(), textures, ScreenCorners(m_size, picture), gfx::Filter::Linear,
                        gfx::Blend::Opaque);
}

CRippleSceneEffect::CRippleSceneEffect(gfx::Context&, QSize size, int64_t clockMs)
    : m_size(size), m_start(clockMs), m_program(MakeProgram(kLensShader))
{}

// Both offsets stay within -1 and 1. The first is a triangle wave of 20 seconds, the second
// follows the absolute sine and repeats after about 31.4. At 0 ms they are 1 and -1; at 10000 ms,
// tau is 1 and they are -1 and about 0.68.
std::array<float, 2> CRippleSceneEffect::LensOffsets(int64_t elapsedMs)
{
    const float tau = float(elapsedMs) * 0.0001f;
    const float half = tau / 2 - std::floor(tau / 2);
    return {2 * std::abs(2 * half - 1) - 1, 2 * std::abs(std::sin(tau)) - 1};
}

void CRippleSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs)
{
    if (!m_program)
        return;
    context.Clear(0);
    const auto [ox, oy] = LensOffsets(clockMs - m_start);
    // The lens quad spans 512 units, 1000 away under a quarter turn's field; it moves by 248.32 units an offset.
    const float halfHeight = 1000 * std::tan(kPi / 8);
    const float aspect = float(m_size.width()) / float(m_size.height());
    const float cx = 0.5f - 248.32f * ox / halfHeight / aspect / 2;
    const float cy = 0.5f + 248.32f * oy / halfHeight / 2;
    const float rx = 256 / halfHeight / aspect / 2;
    const float ry = 256 / halfHeight / 2;
    m_program->Use();
    // The shader compares the centre with the texture's own coordinates, so it needs the same flip
    // that `Coordinate` gives the corners.
    m_program->Set("lens", {cx, picture.IsBottomUp() ? 1 - cy : cy, rx, ry});
    const gfx::Texture* textures[] = {&picture};
    context.DrawCorners(m_program.get(), textures, ScreenCorners(m_size, picture), gfx::Filter::Linear,
                        gfx::Blend::Opaque);
}

CTiltedPictureSceneEffect::CTiltedPictureSceneEffect(gfx::Context& context, QSize size, int64_t clockMs)
    : m_size(size), m_start(clockMs), m_program(MakeProgram(kTintedShader))
{
    // The backdrop is painted and uploaded once. `pixels` merely points into this image, which
    // therefore has to live until the upload returns; if that fails, the scene is drawn without a
    // backdrop.
    const QImage background = TiltedPictureBackground(size).convertToFormat(QImage::Format_ARGB32);
    const gfx::Pixels pixels{
        gfx::PixelLayout::Bgra, background.size(), {background.constBits()}, {int(background.bytesPerLine())}};
    m_hasBackground = Succeeded(context.Upload(m_background, pixels));
}

void CTiltedPictureSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, int shader, Mode mode,
                                       int64_t clockMs)
{
    if (!m_program)
        return;
    // Over the title, only the quad is to be seen.
    context.Clear(0, mode == Mode::Overlay ? 0 : 255);
    if (mode == Mode::Background && m_hasBackground)
        DrawPictureOverTarget(context, m_background);

    // The eye drifts between -1 and 1 along x and is back after about 37.7 seconds.
    const float sway = std::sin(float(clockMs - m_start) * 0.0005f / 3);
    // From this side, looking towards negative z, the camera's x axis points along the world's
    // negative x. That is why the quad's left corners below have x = 1.
    const Camera camera = Camera::LookAt({sway, -2, 2}, {}, {0, 1, 0}, kPi / 4, 1, 0.5f, 1000);
    struct Corner {
        Vec3 place;
        uint32_t diffuse;
        float u, v;
    };
    // In the order of the target's strip: the quad's top left, top right, bottom left, bottom right.
    constexpr Corner kCorners[] = {{{1, 1, 0}, 0xEFFF0000, 0, 0},
                                   {{-1, 1, 0}, 0xEF0000FF, 1, 0},
                                   {{1, -1, 0}, 0x0EFFFF00, 0, 1},
                                   {{-1, -1, 0}, 0xEF00FFFF, 1, 1}};
    // Half a texel, 0.00078 for a picture 640 wide; `max` avoids a division by zero for an empty
    // one.
    const float halfTexelU = 0.5f / float(std::max(picture.Size().width(), 1));
    const float halfTexelV = 0.5f / float(std::max(picture.Size().height(), 1));
    gfx::Corners corners;
    for (size_t i = 0; i < 4; ++i) {
        corners[i] = camera.Project(camera.ToView(kCorners[i].place), m_size);
        corners[i].coordinates[0] = Coordinate(picture, kCorners[i].u + halfTexelU, kCorners[i].v + halfTexelV);
        const std::array<float, 4> diffuse = Rgba(kCorners[i].diffuse);
        corners[i].coordinates[2] = {diffuse[0], diffuse[1]};
        // The corner alphas count in the overlay alone, where three are 0.937 and the bottom left
        // 0.055. In the other mode the quad's alpha is the picture's own.
        corners[i].coordinates[3] = {diffuse[2], mode == Mode::Overlay ? diffuse[3] : 1.0f};
    }
    m_program->Use();
    // Shader 1 multiplies the picture by the corner colours; other numbers leave its colours as
    // they are.
    m_program->Set("modulate", {shader == 1 ? 1.0f : 0.0f, 0, 0, 0});
    const gfx::Texture* textures[] = {&picture};
    context.DrawCorners(m_program.get(), textures, corners, gfx::Filter::Linear,
                        mode == Mode::Overlay ? gfx::Blend::Opaque : gfx::Blend::Alpha);
}

void DrawFrameBorder(gfx::Context& context, uint32_t argb, float w)
{
    // Kept for the thread's later calls; a program that could not be made is tried again at the
    // next one.
    static thread_local std::unique_ptr<gfx::Program> program;
    if (!program)
        program = MakeProgram(kFillShader);
    if (!program)
        return;
    const QSize size = context.TargetSize();
    // The places are in -1..1 across the target and the last two repeat the first two, which
    // closes the ring. `w` is in the same measure: 0.1 in a target 480 high makes a band of 24
    // pixels.
    const float points[10][2] = {{-1, 1 - w}, {w - 1, 1},  {1, 1 - w},  {1 - w, 1},  {1, w - 1},
                                 {1 - w, -1}, {-1, w - 1}, {w - 1, -1}, {-1, 1 - w}, {w - 1, 1}};
    program->Use();
    program->Set("fill", Rgba(argb));
    // The strip of ten corners as four strips of four: the same eight triangles.
    for (size_t first = 0; first + 4 <= 10; first += 2) {
        gfx::Corners corners;
        for (size_t i = 0; i < 4; ++i) {
            corners[i].x = (points[first + i][0] + 1) / 2 * float(size.width()) - 0.5f;
            corners[i].y = (points[first + i][1] + 1) / 2 * float(size.height()) - 0.5f;
        }
        context.DrawCorners(program.get(), {}, corners, gfx::Filter::Linear, gfx::Blend::Alpha);
    }
}

QImage TiltedPictureBackground(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(12, 16, 44));
    sky.setColorAt(0.55, QColor(40, 28, 86));
    sky.setColorAt(1, QColor(8, 8, 20));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    const double horizon = size.height() * 0.55;
    painter.setPen(QPen(QColor(110, 90, 200, 160), 1.5));
    // The lines fan out from the middle of the horizon and reach the bottom edge a sixth of the
    // width apart; the outer ones run off the sides.
    for (int i = -12; i <= 12; ++i)
        painter.drawLine(QPointF(size.width() / 2.0, horizon),
                         QPointF(size.width() / 2.0 + i * size.width() / 6.0, size.height()));
    for (int i = 1; i <= 8; ++i) {
        const double y = horizon + (size.height() - horizon) * std::pow(i / 8.0, 2);
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
    return image;
}

} // namespace scene
