#include "decimation/TexCoordBorders.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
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

// The classes of the vertices from their border edges, noted one end at a
// time with the edge's direction away from the vertex (in texture space, or
// in the vertex's tangent plane).
class BorderTurns {
public:
    // The directions are only read where a first one was written: they are
    // left uninitialised, so that only the pages of border vertices are
    // ever touched.
    BorderTurns(std::vector<std::uint8_t>& classes, std::size_t n)
        : classes_(classes), count_(n, 0), direction_(new double[3 * n]) {
        classes_.assign(n, kInsideChart);
    }
    // (dx, dy, dz): the edge's direction, of the given length.
    void note(std::size_t v, double dx, double dy, double dz, double length) {
        if (length > 0.0) dx /= length, dy /= length, dz /= length;
        double* first = &direction_[3 * v];
        if (count_[v] == 0) {
            first[0] = dx, first[1] = dy, first[2] = dz;
            classes_[v] = kOnChartBorder;
        } else if (count_[v] == 1) {
            // Straight on: the second edge leaves in the opposite direction.
            const double cosine = -(dx * first[0] + dy * first[1] + dz * first[2]);
            if (!(cosine >= kStraightCosine) || length == 0.0) classes_[v] = kChartCorner;
        } else {
            classes_[v] = kChartCorner;
        }
        if (count_[v] < 2) ++count_[v];
        else count_[v] = 2;
    }
    // A border that ends in a vertex (one border edge) ends there: a corner.
    void finish() {
        for (std::size_t v = 0; v < count_.size(); ++v)
            if (count_[v] == 1) classes_[v] = kChartCorner;
    }

private:
    std::vector<std::uint8_t>& classes_;
    std::vector<std::uint8_t> count_;
    std::unique_ptr<double[]> direction_; // the first border edge's unit direction
};

} // namespace

std::vector<std::uint32_t> seamRingIds(const DecimationContext& c) {
    const std::size_t n = c.positions->size() / 3;
    std::vector<std::uint32_t> ring(n);
    for (std::size_t v = 0; v < n; ++v) ring[v] = std::uint32_t(v);
    if (c.ringNext.empty()) return ring;
    // Each ring takes its smallest member's index, found in one walk.
    std::vector<std::uint8_t> done(n, 0);
    for (std::size_t v = 0; v < n; ++v) {
        if (done[v] || c.ringNext[v] == -1) continue;
        std::uint32_t smallest = std::uint32_t(v);
        std::size_t w = v, steps = 0;
        do {
            smallest = std::min(smallest, std::uint32_t(w));
            w = std::size_t(c.ringNext[w]);
        } while (w != v && w < n && ++steps < n);
        w = v, steps = 0;
        do {
            ring[w] = smallest;
            done[w] = 1;
            w = std::size_t(c.ringNext[w]);
        } while (w != v && w < n && ++steps < n);
    }
    return ring;
}

void classifyTexCoordBorders(DecimationContext& c) {
    const std::vector<std::uint32_t>& idx = *c.indices;
    const std::size_t n = c.positions->size() / 3;
    BorderTurns turns(c.texBorder, n);
    c.texBordersFollowTexCoords = true;
    c.seamRuns.clear();
    // Per vertex, the far ends of its first two open edges and how many
    // open edges it has (3 for three or more; a fold in texture space
    // counts as many, so that such a vertex is no seam vertex).
    const bool seams = !c.ringNext.empty();
    std::vector<std::uint32_t> farEnds(seams ? 2 * n : 0);
    std::vector<std::uint8_t> openEdges(seams ? n : 0, 0);
    auto noteOpen = [&](std::uint32_t v, std::uint32_t other) {
        if (openEdges[v] < 2) farEnds[2 * std::size_t(v) + openEdges[v]] = other;
        if (openEdges[v] < 3) ++openEdges[v];
    };
    auto note = [&](std::uint32_t v, std::uint32_t other) {
        const double* p = c.attrValues->data() + 2 * std::size_t(v);
        const double* q = c.attrValues->data() + 2 * std::size_t(other);
        const double dx = q[0] - p[0], dy = q[1] - p[1];
        turns.note(v, dx, dy, 0.0, std::hypot(dx, dy));
    };
    // The border edges: open ones, and those between two triangles of
    // opposite orientations in texture space (one area positive, the other
    // negative), noted at their first half-edge. Many are found side by
    // side (each triangle's orientation, then each half-edge's part, in
    // transient arrays); the edges are noted in half-edge order either way.
    const std::size_t triangles = idx.size() / 3, halfedges = c.opposite.size();
    auto orientationOf = [&](std::size_t t) {
        const double a = signedTexArea(c, idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]);
        return std::int8_t(a > 0.0 ? 1 : a < 0.0 ? -1 : 0);
    };
    auto borderEdge = [&](std::size_t h, auto&& orientation) {
        const std::int32_t o = c.opposite[h];
        return o == -1 || (std::size_t(o) > h && c.opposite[std::size_t(o)] == std::int32_t(h) &&
                           orientation(h / 3) * orientation(std::size_t(o) / 3) < 0);
    };
    const int shares = parallelThreads(halfedges, 1u << 16);
    std::vector<std::uint8_t> border;
    if (shares > 1) {
        std::vector<std::int8_t> orientation(triangles);
#pragma omp parallel for schedule(static) num_threads(shares)
        for (std::size_t t = 0; t < triangles; ++t) orientation[t] = orientationOf(t);
        border.resize(halfedges);
#pragma omp parallel for schedule(static) num_threads(shares)
        for (std::size_t h = 0; h < halfedges; ++h)
            border[h] = borderEdge(h, [&](std::size_t t) { return orientation[t]; });
    }
    for (std::size_t h = 0; h < halfedges; ++h) {
        if (!(border.empty() ? borderEdge(h, orientationOf) : border[h] != 0)) continue;
        const std::int32_t o = c.opposite[h];
        const std::size_t t = h / 3;
        const std::uint32_t s = idx[h], e = idx[3 * t + (h + 1) % 3];
        if (s == e) continue;
        note(s, e);
        note(e, s);
        if (!seams) continue;
        if (o == -1) {
            noteOpen(s, e);
            noteOpen(e, s);
        } else {
            openEdges[s] = openEdges[e] = 3;
        }
    }
    turns.finish();
    if (!seams) return;
    // Seam vertices: a ring of two copies, each on exactly two open edges
    // whose far ends are copies of the same two other points. Those the
    // turn test made corners become border vertices that turn.
    const std::vector<std::uint32_t> ring = seamRingIds(c);
    // With material borders kept, a seam between materials is such a
    // border: it keeps its corners. Each vertex's smallest face label tells.
    std::vector<std::uint32_t> smallestLabel;
    if (c.params && c.params->preserveMaterialBorders && c.faceLabels) {
        smallestLabel.assign(n, 0xFFFFFFFFu);
        for (std::size_t corner = 0; corner < idx.size() && corner / 3 < c.faceLabels->size(); ++corner) {
            std::uint32_t& label = smallestLabel[idx[corner]];
            label = std::min(label, (*c.faceLabels)[corner / 3]);
        }
    }
    auto seamVertex = [&](std::size_t v) {
        if (openEdges[v] != 2) return false;
        const std::int32_t next = c.ringNext[v];
        if (next < 0 || std::size_t(next) >= n || std::size_t(next) == v) return false;
        const std::size_t w = std::size_t(next);
        if (c.ringNext[w] != std::int32_t(v) || openEdges[w] != 2) return false;
        if (!smallestLabel.empty() && smallestLabel[v] != smallestLabel[w]) return false;
        std::uint32_t mine[2] = {ring[farEnds[2 * v]], ring[farEnds[2 * v + 1]]};
        std::uint32_t theirs[2] = {ring[farEnds[2 * w]], ring[farEnds[2 * w + 1]]};
        if (mine[0] > mine[1]) std::swap(mine[0], mine[1]);
        if (theirs[0] > theirs[1]) std::swap(theirs[0], theirs[1]);
        return mine[0] != mine[1] && mine[0] == theirs[0] && mine[1] == theirs[1] && mine[0] != ring[v] &&
               mine[1] != ring[v];
    };
    for (std::size_t v = 0; v < n; ++v) {
        if (c.texBorder[v] == kInsideChart || !seamVertex(v)) continue;
        if (c.seamRuns.empty()) c.seamRuns.assign(n, 0);
        c.seamRuns[v] = kSeamRunsOn;
        if (c.texBorder[v] != kChartCorner) continue;
        c.texBorder[v] = kOnChartBorder;
        c.seamRuns[v] |= kSeamTurns;
    }
}

void classifyOpenBorders(DecimationContext& c, bool seamCopies) {
    const std::vector<std::uint32_t>& idx = *c.indices;
    const double* x = c.positions->data();
    const std::size_t n = c.positions->size() / 3;
    c.texBordersFollowTexCoords = false;
    // The normal of each vertex on an open edge: the sum of its triangles'
    // area-weighted normals, in triangle order. The other vertices need none.
    constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slot;
    std::uint32_t slots = 0;
    for (std::size_t h = 0; h < c.opposite.size(); ++h) {
        if (c.opposite[h] != -1) continue;
        if (slot.empty()) slot.assign(n, kNoSlot);
        for (const std::uint32_t v : {idx[h], idx[3 * (h / 3) + (h + 1) % 3]})
            if (slot[v] == kNoSlot) slot[v] = slots++;
    }
    std::vector<double> normal(3 * std::size_t(slots), 0.0);
    for (std::size_t t = 0; slots && t + 2 < idx.size(); t += 3) {
        const std::uint32_t s0 = slot[idx[t]], s1 = slot[idx[t + 1]], s2 = slot[idx[t + 2]];
        if (s0 == kNoSlot && s1 == kNoSlot && s2 == kNoSlot) continue;
        const double* p0 = x + 3 * std::size_t(idx[t]);
        const double* p1 = x + 3 * std::size_t(idx[t + 1]);
        const double* p2 = x + 3 * std::size_t(idx[t + 2]);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double m[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        for (const std::uint32_t k : {s0, s1, s2})
            if (k != kNoSlot)
                for (int j = 0; j < 3; ++j) normal[3 * std::size_t(k) + std::size_t(j)] += m[j];
    }
    BorderTurns turns(c.texBorder, n);
    // The border edge's direction in the vertex's tangent plane, so that a
    // rough surface's heights do not turn a straight border.
    auto note = [&](std::uint32_t v, std::uint32_t other) {
        const double* p = x + 3 * std::size_t(v);
        const double* q = x + 3 * std::size_t(other);
        const double* m = &normal[3 * std::size_t(slot[v])];
        double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const double mm = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
        if (mm > 0.0 && std::isfinite(mm)) {
            const double along = (d[0] * m[0] + d[1] * m[1] + d[2] * m[2]) / mm;
            for (int k = 0; k < 3; ++k) d[k] -= along * m[k];
        }
        turns.note(v, d[0], d[1], d[2], std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    };
    // With seam copies, the two sides of a seam are open edges of the indexed
    // mesh between different copies of the same two positions: they are not
    // borders of the surface. An open edge is kept when no other open edge
    // joins the same two seam rings.
    std::vector<std::uint32_t> ring;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seamSides;
    if (seamCopies && !c.ringNext.empty()) {
        ring = seamRingIds(c);
        for (std::size_t h = 0; h < c.opposite.size(); ++h) {
            if (c.opposite[h] != -1) continue;
            const std::uint32_t s = ring[idx[h]], e = ring[idx[3 * (h / 3) + (h + 1) % 3]];
            seamSides.emplace_back(std::min(s, e), std::max(s, e));
        }
        std::sort(seamSides.begin(), seamSides.end());
    }
    auto onSurfaceBorder = [&](std::uint32_t s, std::uint32_t e) {
        if (ring.empty()) return true;
        const std::pair<std::uint32_t, std::uint32_t> key(std::min(ring[s], ring[e]), std::max(ring[s], ring[e]));
        const auto range = std::equal_range(seamSides.begin(), seamSides.end(), key);
        return range.second - range.first == 1;
    };
    for (std::size_t h = 0; h < c.opposite.size(); ++h) {
        if (c.opposite[h] != -1) continue;
        const std::uint32_t s = idx[h], e = idx[3 * (h / 3) + (h + 1) % 3];
        if (s == e || !onSurfaceBorder(s, e)) continue;
        note(s, e);
        note(e, s);
    }
    turns.finish();
}

bool isTexCoordBorderEdge(const DecimationContext& c, const CollapseEdge& e) {
    if (!isLive(e) || !isReal(e)) return false;
    const std::int32_t h = e.halfedge;
    const std::int32_t o = c.opposite[std::size_t(h)];
    if (o == -1) return true;
    if (!c.texBordersFollowTexCoords) return false;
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
