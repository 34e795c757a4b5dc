#pragma once

// The small geometry that the effects on moving geometry share: vectors, a camera and the faces of a cube.

#include "platform/gfx/Context.h"

#include <array>
#include <cmath>
#include <numbers>

namespace scene {

inline constexpr float kPi = std::numbers::pi_v<float>;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

inline float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Vec3 Normalized(Vec3 v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? v * (1 / length) : v;
}

/// A left-handed camera: x to the right, y up, z into the picture.
struct Camera {
    Vec3 eye, xAxis{1, 0, 0}, yAxis{0, 1, 0}, zAxis{0, 0, 1};
    float xScale = 1, yScale = 1, near = 1, far = 100;

    static Camera LookAt(Vec3 eye, Vec3 at, Vec3 up, float fov, float aspect, float near, float far)
    {
        Camera camera;
        camera.eye = eye;
        camera.zAxis = Normalized(at - eye);
        camera.xAxis = Normalized(Cross(up, camera.zAxis));
        camera.yAxis = Cross(camera.zAxis, camera.xAxis);
        camera.yScale = 1 / std::tan(fov / 2);
        camera.xScale = camera.yScale / aspect;
        camera.near = near;
        camera.far = far;
        return camera;
    }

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
        const float depth = far > 0 ? (view.z - near) * far / (far - near) : view.z - near;
        const float safe = std::abs(w) < 1e-6f ? 1e-6f : w;
        gfx::Vertex vertex;
        vertex.x = (view.x * xScale / safe + 1) / 2 * float(size.width()) - 0.5f;
        vertex.y = (view.y * yScale / safe + 1) / 2 * float(size.height()) - 0.5f;
        vertex.z = depth / safe;
        vertex.rhw = 1 / safe;
        return vertex;
    }
};

/// Texture coordinates from the picture's top left, as the texture's rows lie.
inline std::array<float, 2> Coordinate(const gfx::Texture& texture, float u, float v)
{
    return {u, texture.IsBottomUp() ? 1 - v : v};
}

/// Rotation about y by `yaw`, then about z by `roll`.
inline Vec3 Turned(Vec3 p, float yaw, float roll)
{
    const Vec3 q{p.x * std::cos(yaw) + p.z * std::sin(yaw), p.y, -p.x * std::sin(yaw) + p.z * std::cos(yaw)};
    return {q.x * std::cos(roll) - q.y * std::sin(roll), q.x * std::sin(roll) + q.y * std::cos(roll), q.z};
}

struct Face {
    Vec3 normal;
    std::array<Vec3, 4> corners; ///< In strip order, top left first.
};

inline const std::array<Face, 6>& CubeFaces()
{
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

} // namespace scene
