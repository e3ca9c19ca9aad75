#pragma once
// Charts made from a seed for the flattening tests, and the distortion
// measures every layout is judged by.
#include "base/HandleLists.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace tsn::test {

struct MeshChart {
    DoubleVector positions;
    Chart chart;
};

// An n x n grid of squares on a sphere of radius 1 spanning the given angle,
// radial noise of the given amplitude; holeRadius > 0 leaves out the
// triangles whose centre is that close to the pole (two boundary loops).
inline MeshChart sphereGrid(int n, double capAngle, double noise, double holeRadius, std::uint32_t seed) {
    MeshChart mesh;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    const double spread = std::tan(capAngle / 2);
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = (2.0 * i / n - 1) * spread, y = (2.0 * j / n - 1) * spread;
            const double r = (1.0 + jitter(random)) / std::sqrt(x * x + y * y + 1);
            mesh.positions.push_back(x * r);
            mesh.positions.push_back(y * r);
            mesh.positions.push_back(r);
        }
    }
    std::vector<bool> used((n + 1) * (n + 1), false);
    UIntVector triangles;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1,
                                c = a + static_cast<std::uint32_t>(n) + 1, d = c + 1;
            const double cx = (2.0 * (i + 0.5) / n - 1), cy = (2.0 * (j + 0.5) / n - 1);
            if (std::hypot(cx, cy) < holeRadius) continue;
            for (std::uint32_t v : {a, b, d, a, d, c}) {
                triangles.push_back(v);
                used[v] = true;
            }
        }
    }
    // Chart-local UV vertices for the used positions only.
    std::vector<std::uint32_t> local(used.size(), 0);
    std::uint32_t next = 0;
    for (std::size_t v = 0; v < used.size(); ++v) {
        if (used[v]) local[v] = next++;
    }
    for (std::uint32_t v : triangles) {
        mesh.chart.vertexIndices.push_back(v);
        mesh.chart.uvIndices.push_back(local[v]);
    }
    mesh.chart.uvs.resize(2 * next, 0.0);
    return mesh;
}

struct Distortion {
    double meanAngle = 0.0;
    double maxAngle = 0.0;
    double meanLogArea = 0.0;
    double maxLogArea = 0.0;
    // Sum over triangles of A_3d ((s1 - 1)^2 + (s2 - 1)^2) / sum of A_3d, with
    // s1, s2 the singular values of the map from the surface to the layout
    // scaled to the surface's area.
    double isometric = 0.0;
    double surfaceArea = 0.0;
    std::size_t flipped = 0;
};

// Singular values of the 2 x 2 matrix [[a, b], [c, d]].
inline void singularValues2(double a, double b, double c, double d, double& s1, double& s2) {
    const double e = 0.5 * (a + d), f = 0.5 * (a - d), g = 0.5 * (c + b), h = 0.5 * (c - b);
    const double q = std::sqrt(e * e + h * h), r = std::sqrt(f * f + g * g);
    s1 = q + r;
    s2 = std::abs(q - r);
}

inline double cornerAngle(double ax, double ay, double az, double bx, double by, double bz) {
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), ax * bx + ay * by + az * bz);
}

inline Distortion measureDistortion(const Chart& chart, const DoubleVector& positions) {
    Distortion d;
    const std::size_t triangles = chart.uvIndices.size() / 3;
    std::vector<double> area3(triangles), areaUV(triangles);
    double sum3 = 0.0, sumUV = 0.0;
    std::size_t positive = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t* p = &chart.vertexIndices[3 * t];
        const std::uint32_t* q = &chart.uvIndices[3 * t];
        for (int j = 0; j < 3; ++j) {
            const std::uint32_t p0 = p[j], p1 = p[(j + 1) % 3], p2 = p[(j + 2) % 3];
            const std::uint32_t q0 = q[j], q1 = q[(j + 1) % 3], q2 = q[(j + 2) % 3];
            const double a3 = cornerAngle(positions[3 * p1] - positions[3 * p0], positions[3 * p1 + 1] - positions[3 * p0 + 1],
                                          positions[3 * p1 + 2] - positions[3 * p0 + 2], positions[3 * p2] - positions[3 * p0],
                                          positions[3 * p2 + 1] - positions[3 * p0 + 1], positions[3 * p2 + 2] - positions[3 * p0 + 2]);
            const double auv = cornerAngle(chart.uvs[2 * q1] - chart.uvs[2 * q0], chart.uvs[2 * q1 + 1] - chart.uvs[2 * q0 + 1], 0.0,
                                           chart.uvs[2 * q2] - chart.uvs[2 * q0], chart.uvs[2 * q2 + 1] - chart.uvs[2 * q0 + 1], 0.0);
            const double error = std::abs(a3 - auv);
            d.meanAngle += error;
            d.maxAngle = std::max(d.maxAngle, error);
        }
        const double ex = positions[3 * p[1]] - positions[3 * p[0]], ey = positions[3 * p[1] + 1] - positions[3 * p[0] + 1],
                     ez = positions[3 * p[1] + 2] - positions[3 * p[0] + 2];
        const double fx = positions[3 * p[2]] - positions[3 * p[0]], fy = positions[3 * p[2] + 1] - positions[3 * p[0] + 1],
                     fz = positions[3 * p[2] + 2] - positions[3 * p[0] + 2];
        area3[t] = 0.5 * std::sqrt(std::pow(ey * fz - ez * fy, 2) + std::pow(ez * fx - ex * fz, 2) + std::pow(ex * fy - ey * fx, 2));
        const double signedUV = 0.5 * ((chart.uvs[2 * q[1]] - chart.uvs[2 * q[0]]) * (chart.uvs[2 * q[2] + 1] - chart.uvs[2 * q[0] + 1]) -
                                       (chart.uvs[2 * q[1] + 1] - chart.uvs[2 * q[0] + 1]) * (chart.uvs[2 * q[2]] - chart.uvs[2 * q[0]]));
        if (signedUV > 0) ++positive;
        areaUV[t] = std::abs(signedUV);
        sum3 += area3[t];
        sumUV += areaUV[t];
    }
    d.flipped = std::min(positive, triangles - positive);
    for (std::size_t t = 0; t < triangles; ++t) {
        const double ratio = std::abs(std::log((areaUV[t] / sumUV) / (area3[t] / sum3)));
        d.meanLogArea += ratio;
        d.maxLogArea = std::max(d.maxLogArea, ratio);
    }
    // The isometric measure: each triangle in a frame of its own plane (first
    // edge along x), the layout scaled to the surface's area.
    const double scale = sumUV > 0 ? std::sqrt(sum3 / sumUV) : 0.0;
    for (std::size_t t = 0; t < triangles && sum3 > 0; ++t) {
        const std::uint32_t* p = &chart.vertexIndices[3 * t];
        const std::uint32_t* q = &chart.uvIndices[3 * t];
        double e[3], f[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = positions[3 * p[1] + k] - positions[3 * p[0] + k];
            f[k] = positions[3 * p[2] + k] - positions[3 * p[0] + k];
        }
        const double le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        if (!(le > 0) || !(area3[t] > 0)) continue;
        // Surface corners (0, 0), (le, 0), (fx, fy).
        const double fx = (e[0] * f[0] + e[1] * f[1] + e[2] * f[2]) / le, fy = 2 * area3[t] / le;
        const double ux = scale * (chart.uvs[2 * q[1]] - chart.uvs[2 * q[0]]), uy = scale * (chart.uvs[2 * q[1] + 1] - chart.uvs[2 * q[0] + 1]);
        const double vx = scale * (chart.uvs[2 * q[2]] - chart.uvs[2 * q[0]]), vy = scale * (chart.uvs[2 * q[2] + 1] - chart.uvs[2 * q[0] + 1]);
        // J maps (le, 0) to (ux, uy) and (fx, fy) to (vx, vy).
        const double j00 = ux / le, j10 = uy / le;
        const double j01 = (vx - j00 * fx) / fy, j11 = (vy - j10 * fx) / fy;
        double s1 = 0.0, s2 = 0.0;
        singularValues2(j00, j01, j10, j11, s1, s2);
        d.isometric += area3[t] * ((s1 - 1) * (s1 - 1) + (s2 - 1) * (s2 - 1));
    }
    d.surfaceArea = sum3;
    if (sum3 > 0) d.isometric /= sum3;
    if (triangles > 0) {
        d.meanAngle /= static_cast<double>(3 * triangles);
        d.meanLogArea /= static_cast<double>(triangles);
    }
    return d;
}

} // namespace tsn::test
