/*
 * Computes areas, unit normals, corner angles and centroids of indexed triangle meshes, and builds
 * vertex normals from the triangle normals. The vertex-normal path has three steps:
 * computeTriangleNormals fills the per-triangle arrays, computeNormalIndices decides which corners
 * share one normal, and an accumulate function sums the triangle normals per shared index and
 * normalises the sums. The later steps read the arrays of the earlier ones by triangle number, so
 * the same index buffer order must be used throughout. No state is kept between calls; results go
 * into vectors owned by the caller.
 */
#include "geometry/MeshGeometry.h"

#include "geometry/Halfedges.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tsn {

namespace {

struct Vec3 {
    double x, y, z;
};

// The index is widened before the multiplication. In 32 bits, vertex 2,000,000,000 would wrap
// instead of starting at element 6,000,000,000.
Vec3 at(const double* p, std::uint32_t i) {
    const double* q = p + 3 * std::size_t(i);
    return {q[0], q[1], q[2]};
}
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector, and one whose squared length is NaN, comes back unchanged, so the callers must
// decide what such a result means.
Vec3 normalisedIfNonZero(Vec3 a) {
    const double sq = dot(a, a);
    if (sq > 0.0) {
        const double inv = 1.0 / std::sqrt(sq);
        return {a.x * inv, a.y * inv, a.z * inv};
    }
    return a;
}

// Half the absolute cross product of two edges that meet at corner 0. For (0,0), (1,0), (0,1) the
// product is (0 - 1) * (0 - 1) - 0 = 1 and the area 0.5.
double uvArea(const double* uv, const std::uint32_t* c) {
    const double u0 = uv[2 * std::size_t(c[0])], v0 = uv[2 * std::size_t(c[0]) + 1];
    const double u1 = uv[2 * std::size_t(c[1])], v1 = uv[2 * std::size_t(c[1]) + 1];
    const double u2 = uv[2 * std::size_t(c[2])], v2 = uv[2 * std::size_t(c[2]) + 1];
    return 0.5 * std::fabs((u0 - u1) * (v0 - v2) - (u0 - u2) * (v0 - v1));
}

Vec3 triangleNormal(const std::vector<double>& normals, std::size_t t) {
    // A triangle past the end of the array yields a zero normal. Its dot product with any finite
    // normal is 0, so angleBetween reports a right angle across that edge.
    if (3 * t + 2 >= normals.size()) return {0.0, 0.0, 0.0};
    return {normals[3 * t], normals[3 * t + 1], normals[3 * t + 2]};
}

// Both vectors must have unit length. Rounding can lift their dot product slightly above 1, where
// acos would return NaN, hence the clamp.
double angleBetween(Vec3 a, Vec3 b) { return std::acos(std::clamp(dot(a, b), -1.0, 1.0)); }

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The weight is a callable taking the triangle and the corner, so one loop serves both
// per-triangle areas and per-corner angles. The sums are left unnormalised because the two callers
// treat zero sums differently.
template <typename Weight>
void accumulate(const UIntVector& normalIndices, std::uint64_t normalCount, const std::vector<double>& triangleNormals,
                DoubleVector& out, Weight weight) {
    // Clearing first makes resize fill the whole array with zeros; a resize alone would keep old
    // values and the sums would start from them.
    out.clear();
    out.resize(3 * normalCount, 0.0);
    const std::size_t corners = normalIndices.size();
    if (corners < 3) return;
    const std::size_t triangles = corners / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t corner = 3 * t + j;
            const double w = weight(t, corner);
            double* n = &out[3 * std::size_t(normalIndices[corner])];
            n[0] += triangleNormals[3 * t] * w;
            n[1] += triangleNormals[3 * t + 1] * w;
            n[2] += triangleNormals[3 * t + 2] * w;
        }
    }
}

} // namespace

double computeTriangleArea(const UIntVector& indices, const DoubleVector& positions, std::size_t t) {
    const double* p = positions.data();
    const Vec3 p0 = at(p, indices[3 * t]), p1 = at(p, indices[3 * t + 1]), p2 = at(p, indices[3 * t + 2]);
    return 0.5 * length(cross(sub(p0, p1), sub(p0, p2)));
}

double computeMeshArea(const UIntVector& indices, const DoubleVector& positions) {
    double sum = 0.0;
    for (std::size_t t = 0; t < indices.size() / 3; ++t) sum += computeTriangleArea(indices, positions, t);
    return sum;
}

double computeChartUVTriangleArea(const Chart& chart, std::size_t t) {
    return uvArea(chart.uvs.data(), chart.uvIndices.data() + 3 * t);
}

double computeChartUVArea(const Chart& chart) {
    double sum = 0.0;
    // The triangle count comes from vertexIndices while the areas are read through uvIndices, so
    // uvIndices must be at least as long.
    for (std::size_t t = 0; t < chart.vertexIndices.size() / 3; ++t) sum += computeChartUVTriangleArea(chart, t);
    return sum;
}

// Area and normal both come from one cross product, whose length is twice the area. For (0,0,0),
// (2,0,0), (0,2,0) it is (0,0,4): the length is 4, the area 2 and the normal (0,0,1).
void computeTriangleNormals(const std::uint32_t* indices, std::size_t indexCount, const double* positions,
                            std::vector<double>& normals, std::vector<double>* areas, std::vector<double>* angles) {
    const std::size_t triangles = indexCount / 3;
    // Sizes are fixed before the parallel loop, because growing a vector inside it would move
    // storage other threads are writing to.
    normals.resize(3 * triangles);
    if (areas) areas->resize(triangles);
    if (angles) angles->resize(3 * triangles);
    // Each triangle writes its own entries only.
#pragma omp parallel for schedule(static) num_threads(parallelThreads(triangles, 1u << 13))
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vec3 p0 = at(positions, indices[3 * t]);
        const Vec3 p1 = at(positions, indices[3 * t + 1]);
        const Vec3 p2 = at(positions, indices[3 * t + 2]);
        const Vec3 w = sub(p1, p0), v = sub(p2, p0);
        const Vec3 c = cross(w, v);
        const double d = length(c);
        if (areas) (*areas)[t] = d / 2.0;
        if (angles) {
            // The angle at p1 is taken between p1 - p0 and p1 - p2. Both point into p1 rather than
            // out of it, which leaves the angle unchanged. The third angle follows from the sum
            // pi, so it needs no further arc cosine.
            const Vec3 wn = normalisedIfNonZero(w), vn = normalisedIfNonZero(v), un = normalisedIfNonZero(sub(p1, p2));
            const double a0 = std::acos(dot(wn, vn));
            const double a1 = std::acos(dot(wn, un));
            (*angles)[3 * t] = a0;
            (*angles)[3 * t + 1] = a1;
            (*angles)[3 * t + 2] = std::numbers::pi - a0 - a1;
        }
        // With d = 0 the division gives infinity and 0 * infinity gives NaN; the finite test below
        // turns that into the fallback normal.
        const double inv = 1.0 / d;
        Vec3 n{c.x * inv, c.y * inv, c.z * inv};
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {0.0, 0.0, 1.0};
        normals[3 * t] = n.x;
        normals[3 * t + 1] = n.y;
        normals[3 * t + 2] = n.z;
    }
}

void computeTriangleNormals(const UIntVector& indices, const DoubleVector& positions, std::vector<double>& normals,
                            std::vector<double>* areas, std::vector<double>* angles) {
    computeTriangleNormals(indices.data(), indices.size(), positions.data(), normals, areas, angles);
}

void computeTriangleCentroids(const UIntVector& indices, const DoubleVector& positions, DoubleVector& centroids) {
    const std::size_t triangles = indices.size() / 3;
    centroids.resize(3 * triangles, 0.0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vec3 p0 = at(positions.data(), indices[3 * t]);
        const Vec3 p1 = at(positions.data(), indices[3 * t + 1]);
        const Vec3 p2 = at(positions.data(), indices[3 * t + 2]);
        centroids[3 * t] = (p0.x + p1.x + p2.x) * 0.3333333333333333;
        centroids[3 * t + 1] = (p0.y + p1.y + p2.y) * 0.3333333333333333;
        centroids[3 * t + 2] = (p0.z + p1.z + p2.z) * 0.3333333333333333;
    }
}

// Walks the corners around each vertex through opposite half-edges and gives one normal index to
// every run of corners not interrupted by a border or a sharp edge. Half-edge h leaves corner h,
// so corner and half-edge numbers are interchangeable here.
void computeNormalIndices(const UIntVector& indices, const std::vector<double>& triangleNormals,
                          std::size_t vertexCount, UIntVector& normalIndices, std::uint64_t& normalCount,
                          double hardAngle) {
    normalCount = vertexCount;
    normalIndices = indices;
    // This exit is more than a shortcut: an angle above pi goes through the walk, where open
    // borders can still split a vertex into several fans.
    if (hardAngle == std::numbers::pi) return;

    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(indices, vertexCount, opposite, nullptr);
    // Corners of an incomplete last triangle stay out of the walk and keep the position index
    // copied above.
    const std::size_t corners = indices.size() - indices.size() % 3;
    std::vector<bool> visited(corners, false);
    std::vector<std::uint32_t> fanCount(vertexCount, 0);
    auto opp = [&](std::size_t h) { return opposite[h]; };
    // Both steps stay within the triangle: next(5) is 3 + 6 % 3 = 3, and prev(3) is 3 + 5 % 3 = 5.
    auto next = [](std::size_t h) { return 3 * (h / 3) + (h + 1) % 3; };
    auto prev = [](std::size_t h) { return 3 * (h / 3) + (h + 2) % 3; };
    // Whether the fan breaks across each half-edge, decided for every
    // half-edge with a partner before the walk: each decision reads the two
    // triangles' normals only, so they are made side by side (an arc cosine
    // each, most of the walk's time otherwise).
    std::vector<std::uint8_t> sharp(corners, 0);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(corners, 1u << 14))
    for (std::size_t h = 0; h < corners; ++h) {
        const std::uint32_t x = opposite[h];
        if (x == kNone) continue;
        // The flags are bytes, not packed bits, so threads can write neighbouring entries
        // independently.
        sharp[h] = angleBetween(triangleNormal(triangleNormals, h / 3), triangleNormal(triangleNormals, x / 3)) >
                   hardAngle;
    }
    auto tooSharp = [&](std::size_t h) { return sharp[h] != 0; };

    for (std::size_t i = 0; i < corners; ++i) {
        if (visited[i]) continue;
        const std::uint32_t v = indices[i];
        std::uint32_t id;
        // The first fan of a vertex keeps the vertex number, later ones are appended. With 8
        // vertices, a vertex 3 with two fans gets 3 and, if it is the first to split, 8.
        if (fanCount[v] == 0) {
            id = v;
        } else {
            id = std::uint32_t(normalCount);
            ++normalCount;
        }
        // Forward across the half-edge leaving this corner.
        std::size_t g = i;
        while (true) {
            visited[g] = true;
            normalIndices[g] = id;
            const std::uint32_t x = opp(g);
            // A partner that does not point back is treated like a border, so the walk cannot
            // enter a fan it could not leave the same way.
            if (x == kNone || opp(x) != g || tooSharp(g)) break;
            const std::size_t n = next(x);
            // Reaching a visited corner ends the walk, which is what stops it on a closed fan.
            if (visited[n]) break;
            g = n;
        }
        // Backward across the half-edge arriving at this corner.
        std::size_t f = i;
        while (true) {
            visited[f] = true;
            normalIndices[f] = id;
            // The half-edge arriving at this corner is the one before it in the triangle. Its
            // opposite leaves the same vertex, so fo is itself the next corner and no further step
            // is needed.
            const std::size_t y = prev(f);
            const std::uint32_t fo = opp(y);
            if (fo == kNone || opp(fo) != y || tooSharp(y)) break;
            if (visited[fo]) break;
            f = fo;
        }
        ++fanCount[v];
    }
}

void accumulateVertexNormalsByAngle(const UIntVector& normalIndices, std::uint64_t normalCount,
                                    const std::vector<double>& triangleNormals, const std::vector<double>* angles,
                                    DoubleVector& out) {
    accumulate(normalIndices, normalCount, triangleNormals, out,
               [&](std::size_t, std::size_t corner) { return angles ? (*angles)[corner] : 1.0; });
    for (std::size_t k = 0; k < normalCount; ++k) {
        double* n = &out[3 * k];
        // This test has to precede the normalising, which hands back a NaN vector unchanged.
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
            n[0] = 0.0, n[1] = 0.0, n[2] = 1.0;
            continue;
        }
        const Vec3 r = normalisedIfNonZero({n[0], n[1], n[2]});
        n[0] = r.x, n[1] = r.y, n[2] = r.z;
    }
}

void accumulateVertexNormalsByArea(const UIntVector& normalIndices, std::uint64_t normalCount,
                                   const std::vector<double>& triangleNormals, const std::vector<double>* areas,
                                   DoubleVector& out) {
    accumulate(normalIndices, normalCount, triangleNormals, out,
               [&](std::size_t t, std::size_t) { return areas ? (*areas)[t] : 1.0; });
    for (std::size_t k = 0; k < normalCount; ++k) {
        double* n = &out[3 * k];
        const double len = length({n[0], n[1], n[2]});
        // The division runs before the length is tested; a zero length gives NaN here and the
        // condition below rejects it.
        const double x = n[0] / len, y = n[1] / len, z = n[2] / len;
        if (len > 0.0 && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
            n[0] = x, n[1] = y, n[2] = z;
        } else {
            n[0] = 0.0, n[1] = 0.0, n[2] = 1.0;
        }
    }
}

// Row numbers may repeat. Source and destination must be different vectors, since the destination
// is resized and overwritten while the source is read.
void gatherRows(const DoubleVector& source, std::size_t width, const std::vector<std::uint64_t>& rowIndices,
                DoubleVector& destination) {
    destination.resize(width * rowIndices.size(), 0.0);
    for (std::size_t i = 0; i < rowIndices.size(); ++i) {
        std::copy_n(source.data() + width * rowIndices[i], width, destination.data() + width * i);
    }
}

} // namespace tsn
