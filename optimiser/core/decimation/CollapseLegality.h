#pragma once
// The legality test of one collapsing edge: no surviving triangle may turn
// over or degenerate (one that is degenerate already may stay so, or open up
// facing the triangles around it), nor, with texture coordinates, turn over
// or become a sliver in texture space; materials may not mix across a
// preserved border;
// virtual edges join only border vertices; with topology preserved, interior
// edges between border vertices and link violations are refused.
#include "decimation/CollapseGraph.h"
#include "decimation/SurfaceBound.h"
#include "decimation/VariantAccess.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tsn {

namespace detail {

inline Eigen::Vector2d texCoordOf(const DecimationContext& c, std::uint32_t v) {
    const double* t = c.attrValues->data() + 2 * std::size_t(v);
    return {t[0], t[1]};
}
inline double cross2(const Eigen::Vector2d& a, const Eigen::Vector2d& b) { return a.x() * b.y() - a.y() * b.x(); }
inline Eigen::Vector2d normalised2(Eigen::Vector2d v) {
    const double s = v.squaredNorm();
    return s > 0.0 ? Eigen::Vector2d(v / std::sqrt(s)) : v;
}
// The two absolute cosines between the edge t0-t1 and the edges from t0 and t1
// to t2; near 1 means an angle near 0 or 180 degrees.
inline void sliverCosines(const Eigen::Vector2d& t0, const Eigen::Vector2d& t1, const Eigen::Vector2d& t2,
                          double& first, double& second) {
    const Eigen::Vector2d r = normalised2(t1 - t0), v = normalised2(t2 - t0), o = normalised2(t2 - t1);
    first = std::abs(v.dot(r));
    second = std::abs(o.dot(r));
}

// True when the triangle p0 p1 p2, with n = (p1 - p0) x (p2 - p0), is
// degenerate: twice its area is at most 1e-10 of its longest edge squared, so
// its smallest angle has a sine of about the 1e-10 below which the fold test
// refuses a new triangle. Coincident corners count as degenerate.
inline bool wasDegenerate(const Eigen::Vector3d (&p)[3], const Eigen::Vector3d& n) {
    const double longest =
        std::max({(p[1] - p[0]).squaredNorm(), (p[2] - p[0]).squaredNorm(), (p[2] - p[1]).squaredNorm()});
    return n.squaredNorm() <= 1e-20 * longest * longest;
}

// The unit sum of the normals (area-weighted) of the triangles that are not
// degenerate among the first count triangles of corners (three vertices
// each), at their current positions; zero when there is none.
inline Eigen::Vector3d meanNormal(const DecimationContext& c, const std::vector<std::uint32_t>& corners,
                                  std::size_t count) {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < count; ++i) {
        const Eigen::Vector3d p[3] = {positionOf(c, corners[3 * i]), positionOf(c, corners[3 * i + 1]),
                                      positionOf(c, corners[3 * i + 2])};
        const Eigen::Vector3d n = (p[1] - p[0]).cross(p[2] - p[0]);
        if (!wasDegenerate(p, n)) sum += n;
    }
    if (sum.squaredNorm() > 0.0) sum.normalize();
    return sum;
}

// The distinct triangles around a collapsing edge's ends, ascending. The
// triangles are few (ten to thirty entries, each met about twice), so each
// is inserted in order from the back, which costs less than a sort of all
// entries and a pass dropping the repeats. Around a vertex of high valence
// (a fan of thousands, as CAD tessellators make) inserting would take
// quadratic time: past kInserted distinct triangles the rest are appended
// and the whole is sorted once in finish().
class DistinctTriangles {
public:
    static constexpr std::size_t kInserted = 64;
    explicit DistinctTriangles(std::vector<std::uint32_t>& storage) : list_(storage) {}

    void add(std::uint32_t t) {
        if (count_ == list_.size()) list_.resize(2 * count_ + 16);
        std::uint32_t* list = list_.data();
        if (count_ >= kInserted) {
            list[count_++] = t;
            appended_ = true;
            return;
        }
        std::size_t i = count_;
        while (i > 0 && list[i - 1] > t) --i;
        if (i > 0 && list[i - 1] == t) return;
        for (std::size_t j = count_; j > i; --j) list[j] = list[j - 1];
        list[i] = t;
        ++count_;
    }
    // The triangles on an edge, in the order appendEdgeTriangles gives them.
    void addEdge(const DecimationContext& c, const CollapseEdge& e) {
        forEachEdgeTriangle(c, e, [this](std::uint32_t t) { add(t); });
    }
    // The number of distinct triangles, at the front of the storage.
    std::size_t finish() {
        if (appended_) {
            std::sort(list_.begin(), list_.begin() + std::ptrdiff_t(count_));
            count_ = std::size_t(std::unique(list_.begin(), list_.begin() + std::ptrdiff_t(count_)) - list_.begin());
            appended_ = false;
        }
        return count_;
    }

private:
    std::vector<std::uint32_t>& list_;
    std::size_t count_ = 0;
    bool appended_ = false;
};

// A triangle's corners as an unordered key: the three ids in ascending order,
// packed so that two keys compare in two integer comparisons.
struct CornerKey {
    std::uint64_t low = 0, high = 0;
    bool operator==(const CornerKey& o) const { return low == o.low && high == o.high; }
    bool operator<(const CornerKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};
inline CornerKey cornerKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2) {
    if (k0 > k1) std::swap(k0, k1);
    if (k1 > k2) std::swap(k1, k2);
    if (k0 > k1) std::swap(k0, k1);
    return {k2, (std::uint64_t(k0) << 32) | k1};
}

// True when two of the keys are equal.
inline bool hasRepeatedKey(std::vector<CornerKey>& keys) {
    const std::size_t n = keys.size();
    if (n <= 16) {
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (keys[i] == keys[j]) return true;
        return false;
    }
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

} // namespace detail

// True when a surviving triangle at either end fails with the ends moved to
// the placement; mixedMaterials reports labels that differ among the removed
// and surviving triangles (texture-coordinate sets only). When asked,
// closesSurface reports a collapse that removes triangles and leaves none
// around its ends, or lays two surviving triangles onto the same three
// vertices: the last step of a closed piece collapsing into nothing. When
// asked, around receives the distinct triangles on the live real edges at
// either end other than e, ascending.
template <int D>
bool collapseFoldsFaces(const CollapseEdge& e, DecimationContext& c, const std::vector<std::uint32_t>& removed,
                        const CollapsePlacement<D>& placement, double minCosine, bool& mixedMaterials,
                        bool* closesSurface = nullptr, std::vector<std::uint32_t>* around = nullptr) {
    mixedMaterials = false;
    const std::uint32_t a = e.vertexA, b = e.vertexB;
    // Reused between calls on the decimation thread: this test runs for
    // every attempted collapse.
    thread_local std::vector<std::uint32_t> gathered, surviving;
    thread_local std::vector<detail::CornerKey> merged;
    thread_local std::vector<std::uint32_t> corners;
    surviving.clear();
    merged.clear();
    for (std::uint32_t end : {a, b})
        for (const CollapseEdge* x : c.vertices[end].edges) __builtin_prefetch(x);
    // With the edge records come the far ends, which are (most of) the
    // corners whose positions the test reads last, and after a collapse the
    // other ends of the survivor's edges, whose costs are then computed
    // again from their attributes and quadrics.
    for (std::uint32_t end : {a, b}) {
        for (const CollapseEdge* x : c.vertices[end].edges) {
            if (x->halfedge != -1) __builtin_prefetch(c.opposite.data() + x->halfedge);
            const std::uint32_t far = x->vertexA == end ? x->vertexB : x->vertexA;
            prefetchVertexData<D>(c, far);
        }
    }
    // One step further along each half-edge cycle, and the index entries of
    // the first two triangles on it: the walk below would otherwise meet
    // these misses one edge at a time.
    const std::uint32_t* cornerIndex = c.indices->data();
    for (std::uint32_t end : {a, b}) {
        for (const CollapseEdge* x : c.vertices[end].edges) {
            if (x->halfedge == -1) continue;
            __builtin_prefetch(cornerIndex + 3 * (std::size_t(x->halfedge) / 3));
            const std::int32_t o = c.opposite[std::size_t(x->halfedge)];
            if (o == -1) continue;
            __builtin_prefetch(c.opposite.data() + o);
            __builtin_prefetch(cornerIndex + 3 * (std::size_t(o) / 3));
        }
    }
    // The distinct triangles on the live real edges at either end, ascending.
    detail::DistinctTriangles triangles(gathered);
    for (std::uint32_t end : {a, b}) {
        for (const CollapseEdge* x : c.vertices[end].edges) {
            if (x == &e || !isLive(*x) || !isReal(*x)) continue;
            triangles.addEdge(c, *x);
        }
    }
    const std::size_t distinct = triangles.finish();
    // The surface bound meets the same triangles when the collapse passes.
    if (c.surfaceBound)
        for (std::size_t i = 0; i < distinct; ++i) c.surfaceBound->prefetchTriangle(gathered[i]);
    if (around) around->assign(gathered.begin(), gathered.begin() + std::ptrdiff_t(distinct));
    // The merge links of the triangles' corners (whose index entries were
    // asked for with the half-edges): they arrive while the triangles are
    // filtered, before the corners are resolved.
    for (std::size_t i = 0; i < distinct; ++i) {
        const std::size_t t = gathered[i];
        for (int k = 0; k < 3; ++k) __builtin_prefetch(c.mergedInto.data() + cornerIndex[3 * t + k]);
    }
    surviving.reserve(distinct);
    for (std::size_t i = 0; i < distinct; ++i) {
        const std::uint32_t t = gathered[i];
        if (std::find(removed.begin(), removed.end(), t) == removed.end()) surviving.push_back(t);
    }

    if constexpr (Variant<D>::kTexCoords) {
        if (c.faceLabels && !removed.empty()) {
            const std::uint32_t m0 = (*c.faceLabels)[removed[0]];
            for (std::uint32_t t : removed)
                if ((*c.faceLabels)[t] != m0) mixedMaterials = true;
            for (std::uint32_t t : surviving)
                if ((*c.faceLabels)[t] != m0) mixedMaterials = true;
        }
    }
    const Eigen::Vector3d target = placement.target.template head<3>();
    std::vector<std::uint32_t>& idx = *c.indices;
    if (closesSurface) *closesSurface = !removed.empty() && surviving.empty();
    // The corners are resolved in a pass that touches the positions of
    // every surviving triangle before the next pass reads them, so that
    // their cache misses overlap instead of forming one chain per triangle.
    // Every reader of the index array during the run resolves it through
    // the merge links, so a corner is pointed straight at its
    // representative: the next test of the triangle finds it in one step
    // instead of two.
    corners.resize(3 * surviving.size());
    for (std::size_t i = 0; i < surviving.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            std::uint32_t& corner = idx[3 * std::size_t(surviving[i]) + k];
            const std::uint32_t id = mergedRepresentative(c.mergedInto, corner);
            if (id != corner) corner = id;
            corners[3 * i + k] = id;
            __builtin_prefetch(c.positions->data() + 3 * std::size_t(id));
            if constexpr (Variant<D>::kTexCoords) __builtin_prefetch(c.attrValues->data() + 2 * std::size_t(id));
        }
    }
    Eigen::Vector3d surroundingNormal = Eigen::Vector3d::Zero();
    bool haveSurroundingNormal = false;
    for (std::size_t i = 0; i < surviving.size(); ++i) {
        std::uint32_t v[3];
        Eigen::Vector3d p[3], q[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = corners[3 * i + k];
            p[k] = positionOf(c, v[k]);
            q[k] = (v[k] == a || v[k] == b) ? target : p[k];
        }
        if (closesSurface)
            merged.push_back(detail::cornerKey(v[0] == b ? a : v[0], v[1] == b ? a : v[1], v[2] == b ? a : v[2]));
        Eigen::Vector3d n = (p[1] - p[0]).cross(p[2] - p[0]);
        // A triangle that is already degenerate has no orientation of its
        // own: it may stay degenerate, and when the collapse opens it up it is
        // measured against the mean normal of the triangles around the ends
        // instead, so that it grows facing the surface. Otherwise slivers
        // (for example around coincident copies of a vertex that the exact
        // weld keeps apart) would pin their corners for good and leave the
        // whole reduction to the rest of the surface.
        const bool degenerateBefore = detail::wasDegenerate(p, n);
        // The angle between the normals before and after, from the raw
        // cross products: the moved triangle degenerates when the sine of
        // its angle at q0 is below 1e-10, |u x w|^2 < 1e-20 |u|^2 |w|^2, and
        // folds when minCosine |n| |m| > n . m, so that one root replaces
        // the normalisation of four vectors.
        const Eigen::Vector3d u = q[1] - q[0], w = q[2] - q[0];
        const Eigen::Vector3d m = u.cross(w);
        const double mm = m.squaredNorm(), uu = u.squaredNorm(), ww = w.squaredNorm();
        if (uu == 0.0 || ww == 0.0 || mm < 1e-20 * uu * ww) {
            if (!degenerateBefore) return true;
        } else {
            double nn = n.squaredNorm();
            if (degenerateBefore) {
                if (!haveSurroundingNormal) {
                    surroundingNormal = detail::meanNormal(c, corners, surviving.size());
                    haveSurroundingNormal = true;
                }
                n = surroundingNormal;
                nn = n.squaredNorm() > 0.0 ? 1.0 : 0.0;
            }
            if (nn == 0.0 ? minCosine > 0.0 : minCosine * std::sqrt(nn * mm) > n.dot(m)) return true;
        }
        if constexpr (Variant<D>::kTexCoords) {
            Eigen::Vector2d s[3], s2[3];
            const Eigen::Vector2d targetUV(placement.target(3), placement.target(4));
            for (int k = 0; k < 3; ++k) {
                s[k] = detail::texCoordOf(c, v[k]);
                s2[k] = (v[k] == a || v[k] == b) ? targetUV : s[k];
            }
            const double area = 0.5 * detail::cross2(s[1] - s[0], s[2] - s[0]);
            const double area2 = 0.5 * detail::cross2(s2[1] - s2[0], s2[2] - s2[0]);
            if (area != 0.0 && area2 != 0.0 && ((area > 0.0) != (area2 > 0.0))) return true;
            // A triangle that becomes a sliver is refused unless it was one
            // already. Few become one, so the triangle as it was is measured
            // only for those.
            double c0, c1;
            detail::sliverCosines(s2[0], s2[1], s2[2], c0, c1);
            if (c0 > 0.9999904807207345 || c1 > 0.9999904807207345) {
                detail::sliverCosines(s[0], s[1], s[2], c0, c1);
                if (c0 <= 0.9999619230641713 && c1 <= 0.9999619230641713) return true;
            }
        }
    }
    if (closesSurface && detail::hasRepeatedKey(merged)) *closesSurface = true;
    return false;
}

// around: as for collapseFoldsFaces (left as it is when the test ends
// before the fold test).
template <int D>
bool collapseIsLegal(const CollapseEdge& e, DecimationContext& c, const CollapsePlacement<D>& placement,
                     std::vector<std::uint32_t>& removed, double minCosine,
                     std::vector<std::uint32_t>* around = nullptr) {
    const std::uint32_t a = e.vertexA, b = e.vertexB;
    if (!isReal(e)) {
        if (!isBorderVertex(c, a) || !isBorderVertex(c, b)) return false;
    } else if (a != b) {
        appendEdgeTriangles(c, e, removed);
    }
    bool mixed = false, closes = false;
    const bool preserveTopology = c.params->preserveTopology;
    const bool folds =
        collapseFoldsFaces<D>(e, c, removed, placement, minCosine, mixed, preserveTopology ? &closes : nullptr, around);
    if (!folds && mixed) {
        if (c.params->preserveMaterialBorders) return false;
        c.keepFaceLabels = false;
    }
    if (folds) return false;
    if (removed.empty() || !preserveTopology) return true;
    // A closed piece keeps at least its last tetrahedron.
    if (closes) return false;
    // An interior edge between border vertices would pinch the surface,
    // unless it cuts off a seam copy's ear.
    const bool ok = isBorderEdge(c, e) || !isBorderVertex(c, a) || !isBorderVertex(c, b) || removesSeamCopyEar(c, e);
    const bool link = linkConditionHolds(c, e, c.vertices[a], c.vertices[b], removed);
    return link && ok;
}

} // namespace tsn
