#include "preview/mixer/GeometricSceneEffects.h"
#include "preview/mixer/SceneGeometry.h"

namespace scene {
namespace {

/// Writes the four stores of the geometry pass: the normal from -1..1 to 0..1 with the specular material times the
/// picture's alpha; the view vector reflected about the normal; the picture's colour times the tint with the
/// self-illumination times the picture's green; the view-space depth.
constexpr char kGeometryShader[] = R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform vec4 normal;
uniform vec4 tint;
uniform vec4 material;
in vec2 t0;
in vec2 t1;
in vec2 t2;
layout(location = 0) out vec4 normals;
layout(location = 1) out vec4 reflections;
layout(location = 2) out vec4 colours;
layout(location = 3) out vec4 depths;

void main()
{
    vec4 picture = texture(s0, t0);
    vec4 glow = texture(s1, t0);
    vec3 place = vec3(t1, t2.x);
    vec3 n = normalize(normal.xyz);
    normals = vec4(n * 0.5 + 0.5, material.w * glow.a);
    reflections = vec4(reflect(normalize(place), n) * 0.5 + 0.5, 1.0);
    colours = vec4(picture.rgb * tint.rgb, material.y * glow.g);
    depths = vec4(place.z, 0.0, 0.0, 1.0);
})";

/// One point light over the pixels of its volume. The stores are read at the pixel drawn; the volume's own point in
/// view space gives the ray through it, and the depth kept there the point lit.
constexpr char kPointLightShader[] = R"(
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
uniform vec4 screen;
uniform vec4 lightPlace;
uniform vec4 lightColour;
in vec2 t1;
in vec2 t2;
out vec4 colour;

void main()
{
    vec2 at = gl_FragCoord.xy / screen.xy;
    vec4 kept = texture(s0, at);
    vec3 n = normalize(kept.xyz * 2.0 - 1.0);
    vec3 r = normalize(texture(s1, at).xyz * 2.0 - 1.0);
    vec3 albedo = texture(s2, at).rgb;
    vec3 ray = vec3(t1, t2.x);
    vec3 place = ray / ray.z * texture(s3, at).r;
    vec3 l = lightPlace.xyz - place;
    float fall = clamp(1.0 - dot(l, l) * lightColour.w, 0.0, 1.0);
    vec3 toLight = normalize(l);
    float diffuse = clamp(dot(n, toLight), 0.0, 1.0);
    float s2 = clamp(dot(r, toLight), 0.0, 1.0);
    s2 *= s2;
    float specular = s2 * s2 * s2 * s2 * s2 * s2 * kept.a;
    colour = vec4((albedo * diffuse + specular) * fall * fall * lightColour.rgb, 1.0);
})";

/// The light that every pixel gets, and its own glow.
constexpr char kAmbientShader[] = R"(
uniform sampler2D s2;
uniform vec4 screen;
uniform vec4 ambient;
out vec4 colour;

void main()
{
    vec4 kept = texture(s2, gl_FragCoord.xy / screen.xy);
    colour = vec4(kept.rgb * (ambient.rgb + kept.a), 1.0);
})";

struct PointLight {
    Vec3 colour, place;
    float range;
};

constexpr PointLight kLights[] = {{{2.0f, 1.0f, 0.0f}, {-2.5f, 0, 0}, 4.0f},
                                  {{0.0f, 2.0f, 1.0f}, {2.5f, 0, 0}, 3.0f},
                                  {{1.0f, 0.0f, 2.0f}, {0, -2.5f, 0}, 3.0f},
                                  {{2.0f, 0.0f, 1.0f}, {0, 2.5f, 0}, 4.0f}};
constexpr std::array<float, 4> kAmbient = {0.5f, 0.5f, 0.5f, 1.0f};

/// A box of the cube's faces, scaled, turned and moved, and which of its faces are drawn: from outside only those
/// turned to the eye show, from inside those turned away.
struct Box {
    float scale = 1;
    float yaw = 0;
    float roll = 0;
    Vec3 centre;
    bool inside = false;
};

/// Draws each face of the box that shows with `program`, after `perFace` has set its uniforms with the face's
/// normal in view space, turned to the eye. Coordinate set 0 runs over the picture, when there is one, sets 1 and 2
/// carry the corner's view-space place. Without a picture the textures are read at their texels.
template <class PerFace>
void DrawBox(gfx::Context& context, const Camera& camera, const gfx::Program& program,
             std::span<const gfx::Texture* const> textures, const gfx::Texture* picture, const Box& box,
             gfx::Blend blend, PerFace perFace)
{
    constexpr float kUv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const QSize size = context.TargetSize();
    for (const Face& face : CubeFaces()) {
        const Vec3 normal = camera.ToView(Turned(face.normal, box.yaw, box.roll)) - camera.ToView({});
        const Vec3 middle = camera.ToView(Turned(face.normal * box.scale, box.yaw, box.roll) + box.centre);
        const float facing = Dot(normal, middle);
        if (box.inside ? facing <= 0 : facing >= 0)
            continue;
        program.Use();
        perFace(box.inside ? normal * -1 : normal);
        gfx::Corners corners;
        for (size_t i = 0; i < 4; ++i) {
            const Vec3 view = camera.ToView(Turned(face.corners[i] * box.scale, box.yaw, box.roll) + box.centre);
            corners[i] = camera.Project(view, size);
            if (picture)
                corners[i].coordinates[0] = Coordinate(*picture, kUv[i][0], kUv[i][1]);
            corners[i].coordinates[1] = {view.x, view.y};
            corners[i].coordinates[2] = {view.z, 0};
        }
        context.DrawCorners(&program, textures, corners, picture ? gfx::Filter::Linear : gfx::Filter::Point, blend);
    }
}

} // namespace

CLitCubeSceneEffect::CLitCubeSceneEffect(gfx::Context& context, QSize size, int64_t clockMs)
    : m_size(size),
      m_start(clockMs),
      m_geometry(gfx::MakeCornerProgram(kGeometryShader)),
      m_light(gfx::MakeCornerProgram(kPointLightShader)),
      m_ambient(gfx::MakeCornerProgram(kAmbientShader))
{
    if (!m_geometry || !m_light || !m_ambient || size.isEmpty())
        return;
    const gfx::Context::TargetBinding engine = context.CurrentTarget();
    bool made = true;
    for (int store = Normals; store < Depths; ++store)
        made = made && Succeeded(context.MakeTarget(m_stores[size_t(store)], size));
    made = made && Succeeded(context.MakeFloatTarget(m_stores[Depths], size));
    // The geometry pass draws into all four at once.
    const gfx::Texture* others[] = {&m_stores[Reflections], &m_stores[Colours], &m_stores[Depths]};
    made = made && Succeeded(context.AttachTargets(m_stores[Normals], others));
    context.SetTarget(engine);
    m_ready = made;
}

void CLitCubeSceneEffect::Render(gfx::Context& context, const gfx::Texture& picture, int64_t clockMs)
{
    if (!m_ready)
        return;
    const float x = float(clockMs - m_start) * 0.00006f;
    Camera camera;
    camera.eye = {0, 0, -2.8f};
    camera.yScale = 1 / std::tan(1.428f / 2);
    camera.xScale = camera.yScale / (float(m_size.width()) / float(m_size.height()));
    camera.near = 0.0625f;
    camera.far = 0; // Depth as z less the offset, with no far plane.
    const float yaw = -kPi * x;
    // The room, seen from inside, then the cube in it, which covers it.
    const Box room{.scale = 4, .yaw = yaw / 2, .inside = true};
    const Box cube{.scale = 1, .yaw = yaw, .roll = kPi * x / 2};
    const gfx::Context::TargetBinding engine = context.CurrentTarget();

    // The geometry pass into the four stores at once; what no face covers keeps nothing.
    for (gfx::Texture& store : m_stores) {
        context.SetTarget(store);
        context.Clear(0, 0);
    }
    context.SetTarget(m_stores[Normals]);
    const gfx::Texture* pictures[] = {&picture, &picture};
    for (const auto& [box, tint, material] :
         {std::tuple(room, std::array<float, 4>{1, 1, 0, 1}, std::array<float, 4>{1, 0, 1, 1}),
          std::tuple(cube, std::array<float, 4>{1, 1, 1, 1}, std::array<float, 4>{1, 1, 1, 1})}) {
        DrawBox(context, camera, *m_geometry, pictures, &picture, box, gfx::Blend::Opaque, [&](Vec3 normal) {
            m_geometry->Set("normal", {normal.x, normal.y, normal.z, 0});
            m_geometry->Set("tint", tint);
            m_geometry->Set("material", material);
        });
    }

    // Each light over its volume, the cube scaled to its range around it, drawn from its far faces so that an eye
    // inside the volume still sees it; the shares add up.
    context.SetTarget(engine);
    context.Clear(0);
    const std::array<float, 4> screen{float(m_size.width()), float(m_size.height()), 0, 0};
    const gfx::Texture* stores[] = {&m_stores[Normals], &m_stores[Reflections], &m_stores[Colours], &m_stores[Depths]};
    for (const PointLight& light : kLights) {
        const Vec3 place = camera.ToView(light.place);
        const Box volume{.scale = light.range, .centre = light.place, .inside = true};
        DrawBox(context, camera, *m_light, stores, nullptr, volume, gfx::Blend::Additive, [&](Vec3) {
            m_light->Set("screen", screen);
            m_light->Set("lightPlace", {place.x, place.y, place.z, 1});
            m_light->Set("lightColour",
                         {light.colour.x, light.colour.y, light.colour.z, 1 / (light.range * light.range)});
        });
    }
    m_ambient->Use();
    m_ambient->Set("screen", screen);
    m_ambient->Set("ambient", kAmbient);
    const float right = float(m_size.width()) - 0.5f;
    const float top = float(m_size.height()) - 0.5f;
    const gfx::Corners whole{{{-0.5f, top}, {right, top}, {-0.5f, -0.5f}, {right, -0.5f}}};
    context.DrawCorners(m_ambient.get(), stores, whole, gfx::Filter::Point, gfx::Blend::Additive);
}

} // namespace scene
