#pragma once
// Placement and cost of a collapse: the single-edge placement, the joint
// placement of an edge with its seam partners, and the candidate cost that the
// initial costing and the refresh after a collapse push.
#include "decimation/CollapseGraph.h"
#include "decimation/VariantAccess.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tsn {

using EndPair = std::pair<std::uint32_t, std::uint32_t>; // (copy of the first end, copy of the second end)

// Merged quadric and target of an edge (e0, e1) that collapses alone. With
// attributes, an edge with exactly one end on a seam stays at that end.
template <int D>
CollapsePlacement<D> placeSingleEdge(const DecimationContext& c, std::uint32_t e0, std::uint32_t e1) {
    CollapsePlacement<D> result;
    result.quadric.setZero();
    const AttributeVector<D> x0 = attributeVector<D>(c, e0), x1 = attributeVector<D>(c, e1);
    const bool quadrics = hasQuadrics<D>(c);
    if (quadrics) result.quadric = vertexQuadric<D>(c, e0) + vertexQuadric<D>(c, e1);
    if constexpr (D != 3) {
        const bool s0 = hasRingPartners(c, e0), s1 = hasRingPartners(c, e1);
        if (s0 && !s1) {
            result.target = x0;
            return result;
        }
        if (s1 && !s0) {
            result.target = x1;
            return result;
        }
    }
    result.target = quadrics ? result.quadric.optimalPlacement(x0, x1) : AttributeVector<D>((x0 + x1) * 0.5);
    return result;
}

// The joint placement of the edge (a, b) and its oriented partners.
template <int D>
void solveSeamCollapse(CollapsePlacement<D>& result, std::uint32_t a, std::uint32_t b,
                       const CollapseNeighbourhood& nb, const DecimationContext& c,
                       const std::vector<EndPair>& partners, std::vector<CollapsePlacement<D>>& partnerResults) {
    using Vector = AttributeVector<D>;
    const std::size_t m = partners.size();
    partnerResults.assign(m, CollapsePlacement<D>{});
    result.quadric.setZero();
    std::vector<EndPair> ends;
    ends.reserve(m + 1);
    ends.emplace_back(a, b);
    ends.insert(ends.end(), partners.begin(), partners.end());
    auto place = [&](std::size_t i) -> CollapsePlacement<D>& { return i == 0 ? result : partnerResults[i - 1]; };
    const bool quadrics = hasQuadrics<D>(c);
    std::vector<Quadric<D>> q(m + 1);
    for (std::size_t i = 0; i <= m; ++i) {
        if (quadrics) q[i] = vertexQuadric<D>(c, ends[i].first) + vertexQuadric<D>(c, ends[i].second);
        else q[i].setZero();
    }
    const bool pinA = !nb.unpairedA.empty(), pinB = !nb.unpairedB.empty();
    if (pinA != pinB) {
        for (std::size_t i = 0; i <= m; ++i) {
            place(i).target = attributeVector<D>(c, pinA ? ends[i].first : ends[i].second);
            place(i).quadric = q[i];
        }
        return;
    }
    if (!quadrics) {
        for (std::size_t i = 0; i <= m; ++i)
            place(i).target = (attributeVector<D>(c, ends[i].first) + attributeVector<D>(c, ends[i].second)) * 0.5;
        return;
    }
    constexpr int k = D - 3;
    const int n = int(m + 1);
    const int size = 3 + k * n;
    Eigen::MatrixXd mat = Eigen::MatrixXd::Zero(size, size);
    Eigen::VectorXd w = Eigen::VectorXd::Zero(size);
    for (int i = 0; i < n; ++i) {
        const auto A = q[std::size_t(i)].linearPart();
        const Vector bb = q[std::size_t(i)].offset();
        mat.topLeftCorner(3, 3) += A.template topLeftCorner<3, 3>();
        w.head(3) += bb.template head<3>();
        if constexpr (k > 0) {
            const int s = 3 + k * i;
            mat.block(s, 0, k, 3) = A.template bottomLeftCorner<k, 3>();
            mat.block(0, s, 3, k) = A.template topRightCorner<3, k>();
            mat.block(s, s, k, k) = A.template bottomRightCorner<k, k>();
            w.segment(s, k) = bb.template tail<k>();
        }
    }
    Eigen::LDLT<Eigen::MatrixXd> ldlt(mat);
    const Eigen::MatrixXd inverse = ldlt.solve(Eigen::MatrixXd::Identity(size, size));
    const double residual = (mat * inverse - Eigen::MatrixXd::Identity(size, size)).norm();
    if (residual < 1e-6) {
        const Eigen::VectorXd z = -(inverse * w);
        for (int i = 0; i < n; ++i) {
            Vector x;
            x.template head<3>() = z.head(3);
            if constexpr (k > 0) x.template tail<k>() = z.segment(3 + k * i, k);
            place(std::size_t(i)).target = x;
            place(std::size_t(i)).quadric = q[std::size_t(i)];
        }
        return;
    }
    const Vector x0 = attributeVector<D>(c, a), x1 = attributeVector<D>(c, b);
    double t = 0.0;
    if (q[0].minimizeOnSegment(x0, x1, t)) {
        for (std::size_t i = 0; i <= m; ++i) {
            const Vector f = attributeVector<D>(c, ends[i].first), s = attributeVector<D>(c, ends[i].second);
            place(i).target = s + t * (f - s);
            place(i).quadric = q[i];
        }
        return;
    }
    const int choice = chooseEndpointOrMidpoint(q[0], x0, x1, Vector((x0 + x1) * 0.5));
    for (std::size_t i = 0; i <= m; ++i) {
        const Vector f = attributeVector<D>(c, ends[i].first), s = attributeVector<D>(c, ends[i].second);
        place(i).target = choice == 0 ? f : choice == 1 ? s : Vector((f + s) * 0.5);
        place(i).quadric = q[i];
    }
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
        const CollapsePlacement<D> p = placeSingleEdge<D>(c, f, g);
        cost = nearZeroCost(p.quadric.evaluate(p.target), positionOf(c, f), positionOf(c, g),
                            p.target.template head<3>());
    }
    if (c.weights) {
        const double mean = ((*c.weights)[f] + (*c.weights)[g]) * 0.5;
        cost *= std::pow(mean, 4.0 * c.params->qualityWeight);
    }
    return cost;
}

} // namespace tsn
