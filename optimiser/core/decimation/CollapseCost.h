#pragma once
// Placement and cost of a collapse: the single-edge placement, the joint
// placement of an edge with its seam partners, and the candidate cost that the
// initial costing and the refresh after a collapse push.
#include "decimation/CollapseGraph.h"
#include "decimation/TexCoordBorders.h"
#include "decimation/VariantAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace tsn {

using EndPair = std::pair<std::uint32_t, std::uint32_t>; // (copy of the first end, copy of the second end)

// True when the seams are those of texture charts, not of kept material
// borders: there a seam point's position may move while every copy keeps
// its own texture coordinates.
inline bool seamPositionsMayMove(const DecimationContext& c) {
    return c.texBordersFollowTexCoords && !(c.params && c.params->preserveMaterialBorders && c.faceLabels);
}

// True when the collapse of the real edge e onto its end with seam copies
// may move that end's shared position: the other end lies inside its chart,
// the end has two or more other copies (or is a chart corner), and the
// copies are those of texture seams (not of a kept material border).
inline bool seamPointMayMove(const DecimationContext& c, const CollapseEdge& e, std::uint32_t inside) {
    if (!isReal(e) || !seamPositionsMayMove(c) || c.texBorder.empty()) return false;
    if (c.texBorder[inside] != kInsideChart) return false;
    const std::uint32_t point = e.vertexA == inside ? e.vertexB : e.vertexA;
    thread_local std::vector<std::uint32_t> copies;
    collectSeamRing(c, point, copies);
    return copies.size() >= 2 || c.texBorder[point] == kChartCorner;
}

// The position where a sum of quadrics is least with every other attribute
// held at the value given with each quadric: the seam points below move in
// position only, their copies keeping their own texture coordinates.
template <int D>
struct PositionOnlyPlacement {
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    Eigen::Vector3d g = Eigen::Vector3d::Zero();
    void add(const Quadric<D>& q, const AttributeVector<D>& x) {
        const typename Quadric<D>::Matrix A = q.linearPart();
        h += A.template topLeftCorner<3, 3>();
        g += A.template block<3, D - 3>(0, 3) * x.template tail<D - 3>() + q.offset().template head<3>();
    }
    // False when the system is singular or its solution lies as far from
    // `from` as sqrt(reach) or farther.
    bool solve(const Eigen::Vector3d& from, double reach, Eigen::Vector3d& p) const {
        const Eigen::LDLT<Eigen::Matrix3d> factor(h);
        const Eigen::Matrix3d inverse = factor.solve(Eigen::Matrix3d::Identity());
        if (!((h * inverse - Eigen::Matrix3d::Identity()).norm() < 1e-6)) return false;
        p = -inverse * g;
        return p.allFinite() && (p - from).squaredNorm() < reach;
    }
};

// How much q's error grows when x moves to position p.
template <int D>
double positionMoveGrowth(const Quadric<D>& q, AttributeVector<D> x, const Eigen::Vector3d& p) {
    const double before = q.evaluate(x);
    x.template head<3>() = p;
    return q.evaluate(x) - before;
}

// Moves the shared position of `edges` placements (place(i), i < edges)
// to where their quadrics and those of the copies `pins` (each with its own
// attributes) are least, when that lies closer than sqrt(reach) to the first
// placement's target and lowers their summed error. Returns how much the
// copies' errors grow there, or nothing when the position stays.
template <int D, class Place>
std::optional<double> moveSharedPosition(const DecimationContext& c, std::size_t edges,
                                         const std::vector<std::uint32_t>& pins, const Place& place, double reach) {
    PositionOnlyPlacement<D> solve;
    for (std::size_t i = 0; i < edges; ++i) solve.add(place(i).quadric, place(i).target);
    for (std::uint32_t k : pins) solve.add(vertexQuadric<D>(c, k), attributeVector<D>(c, k));
    Eigen::Vector3d p;
    if (!solve.solve(place(0).target.template head<3>(), reach, p)) return std::nullopt;
    double edgesGrowth = 0.0, pinsGrowth = 0.0;
    for (std::size_t i = 0; i < edges; ++i) edgesGrowth += positionMoveGrowth<D>(place(i).quadric, place(i).target, p);
    for (std::uint32_t k : pins) pinsGrowth += positionMoveGrowth<D>(vertexQuadric<D>(c, k), attributeVector<D>(c, k), p);
    if (!(edgesGrowth + pinsGrowth < 0.0)) return std::nullopt;
    for (std::size_t i = 0; i < edges; ++i) place(i).target.template head<3>() = p;
    return pinsGrowth;
}

// An edge from inside a chart collapsing onto a point where three or more
// charts meet (which no collapse along a seam can move, a copy on a third
// chart having no partner there): the texture coordinates stay the point's,
// and its position goes where the edge's summed quadric and the quadrics of
// the point's other copies (each with its own texture coordinates) are
// least, when that lies within the edge's length of the point. The copies
// move with it, each keeping its texture coordinates, so that both sides of
// every seam edge at the point still sample the same stretch of their
// charts' borders. result.target holds the point's attributes on entry,
// other those of the edge's other end; copiesCost receives how much the
// copies' errors grow.
template <int D>
void moveSeamPoint(const DecimationContext& c, std::uint32_t point, CollapsePlacement<D>& result,
                   const AttributeVector<D>& other, double& copiesCost) {
    thread_local std::vector<std::uint32_t> copies, live;
    collectSeamRing(c, point, copies);
    live.clear();
    for (std::uint32_t k : copies)
        if (!c.vertices[k].collapsedInto) live.push_back(k);
    const auto place = [&](std::size_t) -> CollapsePlacement<D>& { return result; };
    const double reach = (result.target - other).template head<3>().squaredNorm();
    if (const std::optional<double> growth = moveSharedPosition<D>(c, 1, live, place, reach)) copiesCost = *growth;
}

// Merged quadric and target of the edge e (ends e0 = vertexA, e1 = vertexB)
// when it collapses alone. With attributes, an edge with exactly one end on a
// seam takes that end's attributes (with texture coordinates, the position of
// a point where three or more charts meet may move: moveSeamPoint). With
// texture coordinates the chart borders hold, over positions only the mesh's
// open borders (TexCoordBorders.h): the end more bound to a border wins; two
// ends on one border stay on the edge's segment; two ends on borders joined
// across the chart (or two corners) keep the better end.
template <int D>
CollapsePlacement<D> placeSingleEdge(const DecimationContext& c, const CollapseEdge& e, double* copiesCost = nullptr) {
    const std::uint32_t e0 = e.vertexA, e1 = e.vertexB;
    const bool quadrics = hasQuadrics<D>(c);
    CollapsePlacement<D> result{quadrics ? summedVertexQuadrics<D>(c, e0, e1) : Quadric<D>(),
                                AttributeVector<D>::Zero()};
    const AttributeVector<D> x0 = attributeVector<D>(c, e0), x1 = attributeVector<D>(c, e1);
    if constexpr (D != 3) {
        const bool s0 = hasRingPartners(c, e0), s1 = hasRingPartners(c, e1);
        if (s0 != s1) {
            result.target = s0 ? x0 : x1;
            if constexpr (Variant<D>::kTexCoords)
                if (quadrics && seamPointMayMove(c, e, s0 ? e1 : e0)) {
                    double growth = 0.0;
                    moveSeamPoint<D>(c, s0 ? e0 : e1, result, s0 ? x1 : x0, growth);
                    if (copiesCost) *copiesCost = growth;
                }
            return result;
        }
    }
    if constexpr (Variant<D>::kHoldsBorders) {
        const std::uint8_t f0 = borderClassOf<D>(c, e0);
        const std::uint8_t f1 = borderClassOf<D>(c, e1);
        if (f0 != f1) {
            result.target = f0 > f1 ? x0 : x1;
            return result;
        }
        if (f0 != kInsideChart) {
            if (f0 == kOnChartBorder && isTexCoordBorderEdge(c, e))
                result.target = quadrics ? result.quadric.placeOnSegment(x0, x1) : AttributeVector<D>((x0 + x1) * 0.5);
            else
                result.target = quadrics ? result.quadric.placeAtEndpoint(x0, x1) : x0;
            return result;
        }
    }
    result.target = quadrics ? result.quadric.optimalPlacement(x0, x1) : AttributeVector<D>((x0 + x1) * 0.5);
    return result;
}

// The merged copies of a collapse along a texture seam keep their attributes
// on their own edges' segments at one parameter t, and their shared position
// at that parameter along the edge, but the position may also move across
// the edge, to where the quadrics of both sides want it (as the welded
// vertex over positions alone would move): off the steps of a seam that
// turns, and off the chords of a seam that runs where the surface bends (a
// placement on the chord moves a bent seam inwards with every collapse, and
// the seam ends up cut along chords of chords). Minimises the sum of the
// edges' errors over t and the two offsets across the edge: a 3 x 3 system,
// whose solution is taken when its check passes, t lies in [0, 1] (else t is
// clamped and the offsets solved again) and the offset is shorter than the
// edge. False otherwise.
template <int D>
bool placeAcrossSeam(const DecimationContext& c, std::uint32_t a, std::uint32_t b, const std::vector<EndPair>& partners,
                     CollapsePlacement<D>& result, std::vector<CollapsePlacement<D>>& partnerResults) {
    static_assert(Variant<D>::kTexCoords);
    using Vector = AttributeVector<D>;
    constexpr int k = D - 3;
    const std::size_t m = partners.size();
    auto ends = [&](std::size_t i) { return i == 0 ? EndPair(a, b) : partners[i - 1]; };
    auto place = [&](std::size_t i) -> CollapsePlacement<D>& { return i == 0 ? result : partnerResults[i - 1]; };
    const Vector xa = attributeVector<D>(c, a), xb = attributeVector<D>(c, b);
    const Eigen::Vector3d d = (xa - xb).template head<3>();
    const double dd = d.squaredNorm();
    if (!(dd > 0.0) || !std::isfinite(dd)) return false;
    const Eigen::Vector3d n1 = d.unitOrthogonal(), n2 = d.cross(n1).normalized();
    // Edge i's vector is C_i y + s_i for y = (t, offsets), s_i its second end.
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    Eigen::Vector3d g = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i <= m; ++i) {
        const Vector f = attributeVector<D>(c, ends(i).first), s = attributeVector<D>(c, ends(i).second);
        Eigen::Matrix<double, D, 3> map = Eigen::Matrix<double, D, 3>::Zero();
        map.template block<3, 1>(0, 0) = d;
        map.template block<3, 1>(0, 1) = n1;
        map.template block<3, 1>(0, 2) = n2;
        map.template block<k, 1>(3, 0) = (f - s).template tail<k>();
        const typename Quadric<D>::Matrix A = place(i).quadric.linearPart();
        h += map.transpose() * A * map;
        g += map.transpose() * (A * s + place(i).quadric.offset());
    }
    Eigen::Vector3d y;
    {
        const Eigen::LDLT<Eigen::Matrix3d> factor(h);
        const Eigen::Matrix3d inverse = factor.solve(Eigen::Matrix3d::Identity());
        if (!((h * inverse - Eigen::Matrix3d::Identity()).norm() < 1e-6)) return false;
        y = -inverse * g;
    }
    if (!(y(0) >= 0.0 && y(0) <= 1.0)) {
        if (std::isnan(y(0))) return false;
        const double t = y(0) < 0.0 ? 0.0 : 1.0;
        const Eigen::Matrix2d across = h.bottomRightCorner<2, 2>();
        const double det = across.determinant();
        if (!(std::abs(det) > 1e-12)) return false;
        y.tail<2>() = -across.inverse() * (g.tail<2>() + t * h.block<2, 1>(1, 0));
        y(0) = t;
    }
    if (!(y.tail<2>().squaredNorm() < dd)) return false;
    const Eigen::Vector3d position = xb.template head<3>() + y(0) * d + y(1) * n1 + y(2) * n2;
    for (std::size_t i = 0; i <= m; ++i) {
        const Vector f = attributeVector<D>(c, ends(i).first), s = attributeVector<D>(c, ends(i).second);
        Vector target = s + y(0) * (f - s);
        target.template head<3>() = position;
        place(i).target = target;
    }
    return true;
}

// True when the collapse of (a, b) with its partners runs along a texture
// seam that runs on through one of its ends: each partner's copies carry
// texture coordinates of their own (not only another material or normal).
template <int D>
bool alongTexSeam(const DecimationContext& c, std::uint32_t a, std::uint32_t b, const std::vector<EndPair>& partners) {
    if (c.seamRuns.empty() || partners.empty()) return false;
    bool runs = c.seamRuns[a] || c.seamRuns[b];
    const double* uv = c.attrValues->data();
    for (const EndPair& p : partners) {
        runs = runs || c.seamRuns[p.first] || c.seamRuns[p.second];
        const bool sameFirst = uv[2 * std::size_t(p.first)] == uv[2 * std::size_t(a)] &&
                               uv[2 * std::size_t(p.first) + 1] == uv[2 * std::size_t(a) + 1];
        const bool sameSecond = uv[2 * std::size_t(p.second)] == uv[2 * std::size_t(b)] &&
                                uv[2 * std::size_t(p.second) + 1] == uv[2 * std::size_t(b) + 1];
        if (sameFirst && sameSecond) return false;
    }
    return runs;
}

// A collapse along a seam placed at one end (a point where three or more
// charts meet, or a chart corner), every edge taking that end's texture
// coordinates: the shared position goes where the edges' quadrics and those
// of the end's unpaired copies (each with its own attributes) are least,
// when that lies within the edge's length. Every copy keeps its texture
// coordinates, so both sides of each seam edge at the point still sample
// the same stretch of their charts' borders.
template <int D, class Place>
void moveSeamCorner(const DecimationContext& c, std::size_t edges, const std::vector<std::uint32_t>& pins,
                    const Place& place, double reach) {
    if (seamPositionsMayMove(c)) moveSharedPosition<D>(c, edges, pins, place, reach);
}

// The placement of the edge (a, b) and its oriented partners: one position
// for all, each edge with its own attributes. The edges run along a seam (or
// a preserved material border), so the merged vertices stay on it: at a
// pinned end, at a texture-chart corner, or on the segment of the edges, all
// at the same parameter (along a texture seam, the position may move across
// the edge: placeAcrossSeam; at a pinned end or corner with texture
// coordinates, the position alone may move: moveSeamCorner).
template <int D>
void solveSeamCollapse(CollapsePlacement<D>& result, std::uint32_t a, std::uint32_t b,
                       const CollapseNeighbourhood& nb, const DecimationContext& c,
                       const std::vector<EndPair>& partners, std::vector<CollapsePlacement<D>>& partnerResults) {
    using Vector = AttributeVector<D>;
    const std::size_t m = partners.size();
    partnerResults.assign(m, CollapsePlacement<D>{});
    result.quadric.setZero();
    auto ends = [&](std::size_t i) { return i == 0 ? EndPair(a, b) : partners[i - 1]; };
    auto place = [&](std::size_t i) -> CollapsePlacement<D>& { return i == 0 ? result : partnerResults[i - 1]; };
    const bool quadrics = hasQuadrics<D>(c);
    for (std::size_t i = 0; i <= m; ++i) {
        if (quadrics) place(i).quadric = summedVertexQuadrics<D>(c, ends(i).first, ends(i).second);
        else place(i).quadric.setZero();
    }
    // Every edge takes its first end (0), its second end (1), the midpoint
    // (2) or the point at parameter t from its second end towards its first.
    auto placeAll = [&](int choice, double t) {
        for (std::size_t i = 0; i <= m; ++i) {
            const Vector f = attributeVector<D>(c, ends(i).first), s = attributeVector<D>(c, ends(i).second);
            place(i).target = choice == 0 ? f : choice == 1 ? s : choice == 2 ? Vector((f + s) * 0.5) : Vector(s + t * (f - s));
        }
    };
    const bool pinA = !nb.unpairedA.empty(), pinB = !nb.unpairedB.empty();
    const double reach = (attributeVector<D>(c, a) - attributeVector<D>(c, b)).template head<3>().squaredNorm();
    if (pinA != pinB) {
        placeAll(pinA ? 0 : 1, 0.0);
        if constexpr (Variant<D>::kTexCoords)
            if (quadrics) moveSeamCorner<D>(c, m + 1, pinA ? nb.unpairedA : nb.unpairedB, place, reach);
        return;
    }
    // Corners of the texture charts, or of the open borders where a normal
    // seam meets them.
    bool cornerA = false, cornerB = false;
    if constexpr (Variant<D>::kTexCoords || Variant<D>::kNormals) {
        if (!c.texBorder.empty()) {
            for (std::size_t i = 0; i <= m; ++i) {
                cornerA = cornerA || c.texBorder[ends(i).first] == kChartCorner;
                cornerB = cornerB || c.texBorder[ends(i).second] == kChartCorner;
            }
        }
    }
    if (cornerA != cornerB) {
        placeAll(cornerA ? 0 : 1, 0.0);
        if constexpr (Variant<D>::kTexCoords)
            if (quadrics) moveSeamCorner<D>(c, m + 1, {}, place, reach);
        return;
    }
    if (!quadrics) {
        placeAll(cornerA ? 0 : 2, 0.0);
        return;
    }
    const Vector x0 = attributeVector<D>(c, a), x1 = attributeVector<D>(c, b);
    if (cornerA) {
        placeAll(result.quadric.evaluate(x1) < result.quadric.evaluate(x0) ? 1 : 0, 0.0);
        return;
    }
    if constexpr (Variant<D>::kTexCoords) {
        if (alongTexSeam<D>(c, a, b, partners) && placeAcrossSeam<D>(c, a, b, partners, result, partnerResults))
            return;
    }
    double t = 0.0;
    if (result.quadric.minimizeOnSegment(x0, x1, t)) {
        placeAll(3, t);
        return;
    }
    placeAll(chooseEndpointOrMidpoint(result.quadric, x0, x1, Vector((x0 + x1) * 0.5)), 0.0);
}

inline double nearZeroCost(double cost, const Eigen::Vector3d& p0, const Eigen::Vector3d& p1,
                           const Eigen::Vector3d& x) {
    if (1000.0 * cost < 1e-14 || (p1 - p0).squaredNorm() < 1e-8)
        return 1e-14 * std::max((p0 - x).squaredNorm(), (p1 - x).squaredNorm());
    return cost;
}

// Partners oriented from the ring of a to the ring of b, without changing them.
inline std::vector<EndPair> orientedPartners(const DecimationContext& c, std::uint32_t a,
                                             const std::vector<CollapseEdge*>& partners) {
    std::vector<EndPair> ends;
    ends.reserve(partners.size());
    for (const CollapseEdge* e : partners) {
        if (inSameRing(c, e->vertexA, a)) ends.emplace_back(e->vertexA, e->vertexB);
        else ends.emplace_back(e->vertexB, e->vertexA);
    }
    return ends;
}

template <int D>
double computeSeamCollapseCost(const CollapseEdge& e, const CollapseNeighbourhood& nb, const DecimationContext& c) {
    CollapsePlacement<D> p0;
    std::vector<CollapsePlacement<D>> others;
    solveSeamCollapse<D>(p0, e.vertexA, e.vertexB, nb, c, orientedPartners(c, e.vertexA, nb.partners), others);
    double cost = p0.quadric.evaluate(p0.target);
    for (const CollapsePlacement<D>& p : others) {
        const double err = p.quadric.evaluate(p.target);
        if (err > cost) cost = err;
    }
    if (!nb.unpairedA.empty() || !nb.unpairedB.empty() || !nb.ownedEdges.empty()) cost *= 10.0;
    return nearZeroCost(cost, positionOf(c, e.vertexA), positionOf(c, e.vertexB), p0.target.template head<3>());
}

// A cost as the queue stores it: beyond the float range it becomes an
// infinity (the plain conversion is undefined there); NaN stays NaN.
inline float queueCost(double cost) {
    constexpr double kMax = 3.4028234663852886e38;
    if (cost > kMax) return std::numeric_limits<float>::infinity();
    if (cost < -kMax) return -std::numeric_limits<float>::infinity();
    return float(cost);
}

// The cost of a candidate for edge e (its current ends), weights included.
template <int D>
double collapseCandidateCost(const CollapseEdge& e, const DecimationContext& c) {
    const std::uint32_t f = e.vertexA, g = e.vertexB;
    double cost;
    if (!hasQuadrics<D>(c)) {
        cost = (positionOf(c, f) - positionOf(c, g)).squaredNorm();
    } else if (hasRingPartners(c, f) && hasRingPartners(c, g)) {
        // Reused between costs on the decimation thread: a fresh record
        // allocates its deque's first block every time.
        thread_local CollapseNeighbourhood nb;
        gatherCollapseNeighbourhood(nb, c, f, g);
        cost = computeSeamCollapseCost<D>(e, nb, c);
    } else {
        double copiesCost = 0.0;
        const CollapsePlacement<D> p = placeSingleEdge<D>(c, e, &copiesCost);
        cost = nearZeroCost(p.quadric.evaluate(p.target) + copiesCost, positionOf(c, f), positionOf(c, g),
                            p.target.template head<3>());
    }
    if (c.weights) {
        const double mean = ((*c.weights)[f] + (*c.weights)[g]) * 0.5;
        cost *= std::pow(mean, 4.0 * c.params->qualityWeight);
    }
    return cost;
}

} // namespace tsn
