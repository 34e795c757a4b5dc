#pragma once

#include <array>
#include <cmath>

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator-(Vector3 other) const { return {x - other.x, y - other.y, z - other.z}; }
    Vector3& operator+=(Vector3 other) { return *this = *this - -other; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Ray3 {
    Vector3 point;
    Vector3 direction;
};

/// Row-major, for row vectors; the identity by default.
struct Matrix4 {
    std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

    /// Elements within rounding error of 0 become 0.
    Matrix4 operator*(const Matrix4& other) const;
};

/// Scales, rotates by the ray's direction (radians about each axis) and moves to its point; or the reverse.
class Transform3 {
public:
    Transform3() = default;
    Transform3(const Ray3& ray, Vector3 scale, bool worldToLocal);

    Vector3 Apply(Vector3 v) const;

private:
    Matrix4 m_matrix;
};
