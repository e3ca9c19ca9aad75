// UV seam gutters. Each chart border is walked once from a seam half-edge;
// seams between faces bent by less than about 84 degrees are unfolded (the
// far triangle, then fans about both ends of the seam edge, by similarity
// maps along the shared edges), every other border edge gets a blocking
// strip. Gutter depth grows with the distance from the seam, so the UV ray
// finds the chart's own triangle first and then the nearest seam's gutter.
#include "bake/SeamGutters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tsn {
namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Vec2 {
    double x = 0, y = 0;
};
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double squared(Vec2 a) { return dot(a, a); }
bool finite(Vec2 a) { return std::isfinite(a.x) && std::isfinite(a.y); }

std::uint32_t nextHalfedge(std::uint32_t h) { return 3 * (h / 3) + (h + 1) % 3; }
std::uint32_t prevHalfedge(std::uint32_t h) { return 3 * (h / 3) + (h + 2) % 3; }

// Sends the point p of the far chart into this chart by the similarity that
// maps e to x and the direction of f - e to that of y - x, scaled by
// |y - x| / |f - e|.
Vec2 similarityMap(Vec2 e, Vec2 f, Vec2 x, Vec2 y, Vec2 p) {
    const double targetLength = std::sqrt(squared(y - x));
    const double farLength = std::sqrt(squared(f - e));
    const double s = targetLength / farLength;
    const Vec2 j{(y.x - x.x) / targetLength, (y.y - x.y) / targetLength};
    const Vec2 g{(f.x - e.x) / farLength, (f.y - e.y) / farLength};
    const double c = dot(j, g);
    const double r = g.x * j.y - g.y * j.x;
    const Vec2 d = p - e;
    return {x.x + s * (d.x * c - d.y * r), x.y + s * (d.y * c + d.x * r)};
}

class GutterBuilder {
public:
    GutterBuilder(const UIntVector& indices, const DoubleVector& positions, BakeUVs& bakeUVs,
                  const std::vector<std::uint32_t>& opposite, std::size_t targetUVCount)
        : indices_(indices), positions_(positions), uvs_(bakeUVs), opposite_(opposite),
          halfedgeCount_(std::uint32_t(3 * bakeUVs.triangleCount)), targetUVCount_(targetUVCount) {}

    std::uint32_t opp(std::uint32_t h) const {
        if (h == kNone || h >= halfedgeCount_) return kNone;
        const std::uint32_t o = opposite_[h];
        if (o == kNone || o >= halfedgeCount_ || opposite_[o] != h) return kNone;
        return o;
    }
    bool isSeam(std::uint32_t h, std::uint32_t o) const {
        const auto& uv = uvs_.uvIndices;
        return uv[h] != uv[nextHalfedge(o)] || uv[nextHalfedge(h)] != uv[o];
    }

    void buildChartGutters(std::uint32_t start, std::vector<bool>& visited);

private:
    Vec2 uvOf(std::uint32_t vertex) const { return {uvs_.uvs[3 * vertex], uvs_.uvs[3 * vertex + 1]}; }
    Vec2 cornerUV(std::uint32_t h) const { return uvOf(uvs_.uvIndices[h]); }
    bool isTargetUV(std::uint32_t vertex) const { return vertex < targetUVCount_; }
    bool distinctCorners(std::uint32_t t) const {
        const std::uint32_t a = indices_[3 * t], b = indices_[3 * t + 1], c = indices_[3 * t + 2];
        return a != b && b != c && a != c;
    }
    std::array<double, 3> unitNormal(std::uint32_t t) const;
    std::uint32_t appendUV(Vec2 p, double depth) {
        uvs_.uvs.push_back(p.x);
        uvs_.uvs.push_back(p.y);
        uvs_.uvs.push_back(depth);
        return std::uint32_t(uvs_.uvs.size() / 3 - 1);
    }
    std::uint32_t copyAtDepth(std::uint32_t vertex, double depth) { return appendUV(uvOf(vertex), depth); }
    void appendTriangle(const std::array<std::uint32_t, 3>& corners, std::uint32_t source, std::uint32_t side) {
        for (std::uint32_t c : corners) uvs_.uvIndices.push_back(c);
        uvs_.gutterSource.push_back(source);
        uvs_.gutterSide.push_back(side);
    }
    std::uint32_t nearInWeldSet(std::uint32_t vertex, Vec2 p, double threshold, bool gutterOnly = false) const {
        const auto it = weld_.find(vertex);
        if (it == weld_.end()) return kNone;
        for (std::uint32_t candidate : it->second) {
            if (gutterOnly && isTargetUV(candidate)) continue;
            if (squared(uvOf(candidate) - p) < threshold) return candidate;
        }
        return kNone;
    }

    std::uint32_t weldGutterVertex(std::uint32_t vertex, Vec2 p, double depth, double threshold, bool averageDepth,
                                   bool gutterOnly = false);
    std::uint32_t unfoldAcrossSeam(std::uint32_t h);
    std::uint32_t unfoldFanTriangle(std::uint32_t k, std::uint32_t x, std::uint32_t y, std::uint32_t h, bool already,
                                    bool pivotIsX);
    void addBlockingStrip(std::uint32_t h);

    const UIntVector& indices_;
    const DoubleVector& positions_;
    BakeUVs& uvs_;
    const std::vector<std::uint32_t>& opposite_;
    std::uint32_t halfedgeCount_;
    std::size_t targetUVCount_;
    // Per 3-D vertex the UV vertices made or met for it on this border.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> weld_;
};

std::array<double, 3> GutterBuilder::unitNormal(std::uint32_t t) const {
    const double* p0 = &positions_[3 * std::size_t(indices_[3 * t])];
    const double* p1 = &positions_[3 * std::size_t(indices_[3 * t + 1])];
    const double* p2 = &positions_[3 * std::size_t(indices_[3 * t + 2])];
    const double a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    std::array<double, 3> n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& c : n) c /= length;
    if (!(std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]))) return {0, 0, 1};
    return n;
}

std::uint32_t GutterBuilder::weldGutterVertex(std::uint32_t vertex, Vec2 p, double depth, double threshold,
                                              bool averageDepth, bool gutterOnly) {
    const std::uint32_t found = nearInWeldSet(vertex, p, threshold, gutterOnly);
    if (found != kNone) {
        if (isTargetUV(found)) return found;
        double* stored = &uvs_.uvs[3 * std::size_t(found)];
        stored[0] = 0.5 * (stored[0] + p.x);
        stored[1] = 0.5 * (stored[1] + p.y);
        if (averageDepth) stored[2] = 0.5 * (stored[2] + depth);
        return found;
    }
    const std::uint32_t made = appendUV(p, depth);
    weld_[vertex].push_back(made);
    return made;
}

std::uint32_t GutterBuilder::unfoldAcrossSeam(std::uint32_t h) {
    const std::uint32_t o = opp(h);
    if (o == kNone) return kNone;
    const std::uint32_t q = prevHalfedge(o);
    // pCorner and rCorner are this chart's corners on the 3-D vertices of
    // next(o) and o.
    std::uint32_t pCorner = h, rCorner = nextHalfedge(h);
    if (indices_[h] == indices_[o]) std::swap(pCorner, rCorner);
    if (!distinctCorners(o / 3)) return kNone;
    const Vec2 P = cornerUV(pCorner), R = cornerUV(rCorner);
    const Vec2 E = cornerUV(nextHalfedge(o)), F = cornerUV(o), Q = cornerUV(q);
    if (squared(F - E) == 0 || squared(R - P) == 0) return kNone;
    const Vec2 mapped = similarityMap(E, F, P, R, Q);
    const double edgeLength = std::sqrt(squared(R - P));
    const Vec2 j{(R.x - P.x) / edgeLength, (R.y - P.y) / edgeLength};
    const Vec2 d = mapped - P;
    const double depth = -0.1 * std::fabs(j.x * d.y - j.y * d.x);
    if (!finite(mapped) || !std::isfinite(depth) || !finite(P) || !finite(R)) return kNone;
    const double toP = squared(mapped - P), toR = squared(mapped - R), edge = squared(P - R);
    if (toP > 1 || toR > 1 || edge > 1) return kNone;
    const std::uint32_t welded =
        weldGutterVertex(indices_[q], mapped, depth, 0.1 * std::max({edge, toR, toP}), true);
    const std::uint32_t used = isTargetUV(welded) ? copyAtDepth(welded, depth) : welded;
    std::array<std::uint32_t, 3> corners{};
    corners[o % 3] = uvs_.uvIndices[rCorner];
    corners[nextHalfedge(o) % 3] = uvs_.uvIndices[pCorner];
    corners[q % 3] = used;
    appendTriangle(corners, o / 3, h / 3);
    return welded;
}

// x and y are this chart's UV vertices matching the corners next(k) and k;
// the corner prev(k) is placed. pivotIsX tells which of them is the fan's
// centre (the walk about the seam's start vertex) and which the previously
// unfolded vertex.
std::uint32_t GutterBuilder::unfoldFanTriangle(std::uint32_t k, std::uint32_t x, std::uint32_t y, std::uint32_t h,
                                               bool already, bool pivotIsX) {
    const std::uint32_t f = prevHalfedge(k);
    if (!distinctCorners(k / 3)) return kNone;
    const Vec2 E = cornerUV(nextHalfedge(k)), F = cornerUV(k);
    const Vec2 X = uvOf(x), Y = uvOf(y);
    if (squared(F - E) == 0 || squared(Y - X) == 0) return kNone;
    const Vec2 point = similarityMap(E, F, X, Y, cornerUV(f));
    if (!finite(point) || !finite(X) || !finite(Y)) return kNone;
    const double toX = squared(point - X), toY = squared(point - Y), edge = squared(X - Y);
    if (toX > 1 || toY > 1 || edge > 1) return kNone;
    const double depth = -0.1 * std::sqrt(pivotIsX ? toX : toY);
    const double threshold = 0.1 * std::max({edge, toY, toX});
    const std::uint32_t vertex = indices_[f];
    if (already) {
        const std::uint32_t near = nearInWeldSet(vertex, point, threshold);
        if (near != kNone) return near;
    }
    const std::uint32_t welded = weldGutterVertex(vertex, point, depth, threshold, false);
    const std::uint32_t used = isTargetUV(welded) ? copyAtDepth(welded, depth) : welded;
    std::uint32_t cornerX = x, cornerY = y;
    std::uint32_t& previous = pivotIsX ? cornerY : cornerX;
    if (isTargetUV(previous)) previous = copyAtDepth(previous, depth);
    std::array<std::uint32_t, 3> corners{};
    corners[k % 3] = cornerY;
    corners[nextHalfedge(k) % 3] = cornerX;
    corners[f % 3] = used;
    appendTriangle(corners, k / 3, h / 3);
    return welded;
}

void GutterBuilder::addBlockingStrip(std::uint32_t h) {
    const std::uint32_t n1 = nextHalfedge(h);
    const Vec2 a = cornerUV(h), b = cornerUV(n1);
    const Vec2 edge = b - a;
    const double length = std::sqrt(squared(edge));
    // A zero-length or non-finite border edge has no side to block.
    if (!(length > 0) || !std::isfinite(length)) return;
    const Vec2 n{0.01 * edge.y / length, -0.01 * edge.x / length};
    const Vec2 an = a + n, bn = b + n;
    // The outer corners weld only with other gutter vertices: the chart's
    // own corner lies 0.01 away, always within the threshold, and would
    // collapse the strip onto the border edge.
    const std::uint32_t aPrime = weldGutterVertex(
        indices_[h], an, -0.001, 0.1 * std::max({squared(edge), squared(an - b), squared(n)}), true, true);
    const std::uint32_t bPrime = weldGutterVertex(
        indices_[n1], bn, -0.001, 0.1 * std::max({squared(edge), squared(n), squared(bn - a)}), true, true);
    const std::uint32_t uvA = uvs_.uvIndices[h], uvB = uvs_.uvIndices[n1];
    std::array<std::uint32_t, 3> first{}, second{};
    first[h % 3] = uvA;
    first[(h + 1) % 3] = aPrime;
    first[(h + 2) % 3] = uvB;
    second[n1 % 3] = uvB;
    second[(n1 + 1) % 3] = aPrime;
    second[(n1 + 2) % 3] = bPrime;
    appendTriangle(first, kNone, kNone);
    appendTriangle(second, kNone, kNone);
}

struct FanWalk {
    std::uint32_t last = kNone;     // the last unfolded vertex
    std::uint32_t previous = kNone; // the half-edge of the last step
    bool done = false;
    std::uint32_t steps = 0;
};

void GutterBuilder::buildChartGutters(std::uint32_t start, std::vector<bool>& visited) {
    weld_.clear();
    std::vector<std::uint32_t> unfoldSet, blockSet;
    // Border walk. Every step moves to another half-edge, so a consistent
    // table returns to the start within the half-edge count; an inconsistent
    // one is cut off there.
    const std::uint64_t limit = std::uint64_t(halfedgeCount_) + 1;
    std::uint64_t steps = 0;
    std::uint32_t h = start;
    bool closed = false;
    while (steps++ < limit) {
        h = nextHalfedge(h);
        std::uint32_t o = opp(h);
        while (o != kNone && !isSeam(h, o) && steps++ < limit) {
            h = nextHalfedge(o);
            o = opp(h);
        }
        if (steps > limit) break;
        if (o != kNone && isSeam(h, o)) {
            const auto a = unitNormal(h / 3), b = unitNormal(o / 3);
            (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 0.1 ? unfoldSet : blockSet).push_back(h);
        } else {
            blockSet.push_back(h);
        }
        visited[h / 3] = true;
        auto& weldSet = weld_[indices_[h]];
        if (std::find(weldSet.begin(), weldSet.end(), uvs_.uvIndices[h]) == weldSet.end())
            weldSet.push_back(uvs_.uvIndices[h]);
        if (h == start) {
            closed = true;
            break;
        }
    }
    (void)closed; // the edges found before a cut-off walk still get their gutters

    std::unordered_set<std::uint32_t> seamTriangles;
    std::vector<FanWalk> walkA(unfoldSet.size()), walkB(unfoldSet.size());
    for (std::size_t i = 0; i < unfoldSet.size(); ++i) {
        const std::uint32_t g = unfoldAcrossSeam(unfoldSet[i]);
        walkA[i].last = walkB[i].last = g;
        seamTriangles.insert(unfoldSet[i] / 3);
        const std::uint32_t o = opp(unfoldSet[i]);
        if (o != kNone) seamTriangles.insert(o / 3);
    }

    // Per chart UV vertex, the triangles already unfolded about it.
    std::unordered_map<std::uint32_t, std::unordered_set<std::uint32_t>> unfoldedAbout;
    const std::uint32_t walkLimit = std::uint32_t(uvs_.triangleCount);
    auto step = [&](FanWalk& walk, std::uint32_t seam, bool aboutStart) {
        if (walk.done) return false;
        std::uint32_t k;
        if (aboutStart) {
            k = walk.steps == 0 ? opp(nextHalfedge(opp(seam))) : opp(nextHalfedge(walk.previous));
        } else {
            k = walk.steps == 0 ? opp(prevHalfedge(opp(seam))) : opp(prevHalfedge(walk.previous));
        }
        if (k == kNone || walk.last == kNone || seamTriangles.count(k / 3) || walk.steps >= walkLimit) {
            walk.done = true;
            return false;
        }
        const std::uint32_t pivot = aboutStart ? uvs_.uvIndices[seam] : uvs_.uvIndices[nextHalfedge(seam)];
        auto& about = unfoldedAbout[pivot];
        const bool already = about.count(k / 3) != 0;
        walk.last = aboutStart ? unfoldFanTriangle(k, pivot, walk.last, seam, already, true)
                               : unfoldFanTriangle(k, walk.last, pivot, seam, already, false);
        unfoldedAbout[pivot].insert(k / 3);
        walk.previous = k;
        ++walk.steps;
        return true;
    };
    for (bool stepped = true; stepped;) {
        stepped = false;
        for (std::size_t i = 0; i < unfoldSet.size(); ++i) stepped |= step(walkA[i], unfoldSet[i], true);
        for (std::size_t i = 0; i < unfoldSet.size(); ++i) stepped |= step(walkB[i], unfoldSet[i], false);
    }

    for (std::uint32_t b : blockSet) addBlockingStrip(b);
}

} // namespace

void addSeamGutters(const UIntVector& indices, const DoubleVector& positions, BakeUVs& bakeUVs,
                    const std::vector<std::uint32_t>& oppositeHalfedges) {
    bakeUVs.triangleCount = bakeUVs.uvIndices.size() / 3;
    const std::size_t targetUVCount = bakeUVs.uvs.size() / 3;
    const std::size_t corners = 3 * std::size_t(bakeUVs.triangleCount);
    // Every index is checked once here, so the walks below read in range.
    if (corners != indices.size() || corners != oppositeHalfedges.size() || corners >= kNone / 2 ||
        bakeUVs.uvs.size() % 3 != 0 || targetUVCount >= kNone / 4)
        return;
    const std::size_t vertexCount = positions.size() / 3;
    for (std::size_t c = 0; c < corners; ++c) {
        if (indices[c] >= vertexCount || bakeUVs.uvIndices[c] >= targetUVCount) return;
    }
    GutterBuilder builder(indices, positions, bakeUVs, oppositeHalfedges, targetUVCount);
    std::vector<bool> visited(bakeUVs.triangleCount, false);
    for (std::uint32_t t = 0; t < bakeUVs.triangleCount; ++t) {
        for (std::uint32_t h = 3 * t; h < 3 * t + 3; ++h) {
            const std::uint32_t o = builder.opp(h);
            if (o != kNone && builder.isSeam(h, o) && !visited[t]) builder.buildChartGutters(h, visited);
        }
    }
}

} // namespace tsn
