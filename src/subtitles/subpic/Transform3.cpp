/*
 * Builds a 4x4 transform from a scale, three angles and an offset, and applies it to points.
 * Vectors are rows, so in a product the leftmost matrix acts first. The constructor multiplies the
 * parts once, and `Apply` then needs no trigonometry.
 */
#include "subtitles/subpic/Transform3.h"

namespace {

constexpr float kEpsilon = 1e-7f;

Matrix4 Scaling(Vector3 scale)
{
    Matrix4 matrix;
    matrix.m[0][0] = scale.x;
    matrix.m[1][1] = scale.y;
    matrix.m[2][2] = scale.z;
    return matrix;
}

Matrix4 Translation(Vector3 offset)
{
    Matrix4 matrix;
    matrix.m[3] = {offset.x, offset.y, offset.z, 1};
    return matrix;
}

/// A rotation in the plane of two axes.
Matrix4 Rotation(int first, int second, float angle)
{
    // A quarter turn with axes 1 and 2 takes y to -z and z to y.
    Matrix4 matrix;
    matrix.m[first][first] = matrix.m[second][second] = std::cos(angle);
    matrix.m[first][second] = -std::sin(angle);
    matrix.m[second][first] = std::sin(angle);
    return matrix;
}

float Inverse(float value)
{
    // A scale of nearly 0 has no usable reciprocal; 0 flattens that axis and keeps infinities out
    // of the matrix.
    return std::abs(value) < kEpsilon ? 0 : 1 / value;
}

} // namespace

Matrix4 Matrix4::operator*(const Matrix4& other) const
{
    Matrix4 product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += m[row][i] * other.m[i][column];
            product.m[row][column] = std::abs(sum) < kEpsilon ? 0 : sum;
        }
    }
    return product;
}

Transform3::Transform3(const Ray3& ray, Vector3 scale, bool worldToLocal)
{
    const Vector3 angles = worldToLocal ? -ray.direction : ray.direction;
    const Matrix4 aboutX = Rotation(1, 2, angles.x);
    const Matrix4 aboutY = Rotation(0, 2, angles.y);
    const Matrix4 aboutZ = Rotation(0, 1, angles.z);
    if (worldToLocal) {
        const Vector3 inverse{Inverse(scale.x), Inverse(scale.y), Inverse(scale.z)};
        // Undoes the other branch: the same steps backwards, each inverted, with the negated
        // angles turning the rotations back.
        m_matrix = Translation(-ray.point) * aboutY * aboutX * aboutZ * Scaling(inverse);
    } else {
        m_matrix = Scaling(scale) * aboutZ * aboutX * aboutY * Translation(ray.point);
    }
}

Vector3 Transform3::Apply(Vector3 v) const
{
    const auto& m = m_matrix.m;
    // Row 3 adds the offset, as if v had a fourth component of 1.
    const auto column = [&](int c) { return v.x * m[0][c] + v.y * m[1][c] + v.z * m[2][c] + m[3][c]; };
    return {column(0), column(1), column(2)};
}
