#include "decimation/TexCoordBorders.h"

#include <cmath>
#include <vector>

namespace tsn {
namespace {

// Twice the signed texture-space area of a triangle of current vertices.
double signedTexArea(const DecimationContext& c, std::uint32_t v0, std::uint32_t v1, std::uint32_t v2) {
    const double* t0 = c.attrValues->data() + 2 * std::size_t(v0);
    const double* t1 = c.attrValues->data() + 2 * std::size_t(v1);
    const double* t2 = c.attrValues->data() + 2 * std::size_t(v2);
    return (t1[0] - t0[0]) * (t2[1] - t0[1]) - (t1[1] - t0[1]) * (t2[0] - t0[0]);
}

bool oppositeOrientation(double a, double b) { return (a > 0.0 && b < 0.0) || (a < 0.0 && b > 0.0); }

// Border edges whose directions differ by more than this angle (about 25.8
// degrees) make a corner.
constexpr double kStraightCosine = 0.9;

} // namespace

void classifyTexCoordBorders(DecimationContext& c) {
    const std::vector<std::uint32_t>& idx = *c.indices;
    const std::size_t n = c.positions->size() / 3;
    std::vector<std::uint8_t> count(n, 0);
    std::vector<double> direction(2 * n, 0.0); // the first border edge's unit direction, away from the vertex
    c.texBorder.assign(n, kInsideChart);
    auto note = [&](std::uint32_t v, std::uint32_t other) {
        const double* p = c.attrValues->data() + 2 * std::size_t(v);
        const double* q = c.attrValues->data() + 2 * std::size_t(other);
        double dx = q[0] - p[0], dy = q[1] - p[1];
        const double length = std::hypot(dx, dy);
        if (length > 0.0) dx /= length, dy /= length;
        if (count[v] == 0) {
            direction[2 * v] = dx;
            direction[2 * v + 1] = dy;
            c.texBorder[v] = kOnChartBorder;
        } else if (count[v] == 1) {
            // Straight on: the second edge leaves in the opposite direction.
            const double cosine = -(dx * direction[2 * v] + dy * direction[2 * v + 1]);
            if (!(cosine >= kStraightCosine) || length == 0.0) c.texBorder[v] = kChartCorner;
        } else {
            c.texBorder[v] = kChartCorner;
        }
        if (count[v] < 2) ++count[v];
        else count[v] = 2;
    };
    for (std::size_t h = 0; h < c.opposite.size(); ++h) {
        const std::int32_t o = c.opposite[h];
        const std::size_t t = h / 3;
        if (o != -1) {
            if (!(std::size_t(o) > h) || c.opposite[std::size_t(o)] != std::int32_t(h)) continue;
            const std::size_t u = std::size_t(o) / 3;
            const double a = signedTexArea(c, idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]);
            const double b = signedTexArea(c, idx[3 * u], idx[3 * u + 1], idx[3 * u + 2]);
            if (!oppositeOrientation(a, b)) continue;
        }
        const std::uint32_t s = idx[h], e = idx[3 * t + (h + 1) % 3];
        if (s == e) continue;
        note(s, e);
        note(e, s);
    }
    // A border that ends in a vertex (one border edge) ends there: a corner.
    for (std::size_t v = 0; v < n; ++v)
        if (count[v] == 1) c.texBorder[v] = kChartCorner;
}

bool isTexCoordBorderEdge(const DecimationContext& c, const CollapseEdge& e) {
    if (!isLive(e) || !isReal(e)) return false;
    const std::int32_t h = e.halfedge;
    const std::int32_t o = c.opposite[std::size_t(h)];
    if (o == -1) return true;
    // Two triangles exactly: compare their orientations in texture space.
    if (o == h || c.opposite[std::size_t(o)] != h) return false;
    const std::vector<std::uint32_t>& idx = *c.indices;
    auto area = [&](std::size_t t) {
        std::uint32_t v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = representative(const_cast<CollapseVertex*>(&c.vertices[idx[3 * t + std::size_t(k)]]))->id;
        return signedTexArea(c, v[0], v[1], v[2]);
    };
    return oppositeOrientation(area(std::size_t(h) / 3), area(std::size_t(o) / 3));
}

} // namespace tsn
