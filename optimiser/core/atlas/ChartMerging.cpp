/*
 * Folds small charts of a triangle segmentation into neighbouring charts, round by round, until a
 * round merges nothing. Each round measures the charts afresh from the labels, finds which ones
 * touch, bars pairs whose shared edge is unsuitable, joins small charts to allowed neighbours and
 * renumbers the labels without gaps. labels and chartCount carry the state between rounds.
 * Half-edge h belongs to triangle h / 3, and labels must be below chartCount because they index
 * the per-chart arrays.
 */
#include "atlas/ChartMerging.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "atlas/Segmentation.h"
#include "base/CoreLog.h"
#include "geometry/Halfedges.h"

namespace tsn {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;

std::size_t nextCorner(std::size_t k) { return 3 * (k / 3) + (k + 1) % 3; }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Widens the cone until it holds the normal n.
void foldNormal(NormalCone& cone, const double* n) {
    double* a = cone.axis;
    // A zero axis marks a cone that holds nothing yet, so the first normal becomes the axis.
    if (std::fabs(a[0]) <= 1e-12 && std::fabs(a[1]) <= 1e-12 && std::fabs(a[2]) <= 1e-12) {
        a[0] = n[0];
        a[1] = n[1];
        a[2] = n[2];
        return;
    }
    const double theta = std::acos(dot3(n, a));
    // The negated test also catches NaN: a dot product rounded just above 1 has no acos, and the
    // cone then stays as it is.
    if (!(theta > cone.halfAngle)) return;
    const double d = theta - cone.halfAngle;
    const double sh = std::sin(cone.halfAngle), sd = std::sin(d), st = std::sin(theta);
    // Turns the axis by d along the arc towards n. With a half angle of 10 degrees and n at 30,
    // the axis moves 20 degrees and the new cone reaches from the old far side at -10 to 50.
    for (int j = 0; j < 3; ++j) a[j] = (sh * a[j] + sd * n[j]) / st;
    cone.halfAngle = theta;
}

// The smallest cone holding both cones, seen from cone x.
NormalCone joinCones(const NormalCone& x, const NormalCone& c) {
    NormalCone result;
    const double d = dot3(x.axis, c.axis);
    if (std::fabs(d) < 0.9999) {
        const double theta = std::acos(d);
        // Angles run from x.axis towards c.axis. With half angles of 10 and 5 degrees and axes 40
        // apart, the joint range is -10 to 45, so the half angle is 27.5 and the new axis lies
        // 17.5 from x.axis.
        const double lo = std::fmin(theta - c.halfAngle, -x.halfAngle);
        const double hi = std::fmax(theta + c.halfAngle, x.halfAngle);
        result.halfAngle = (hi - lo) / 2;
        const double s = (hi + lo) / 2;
        const double s1 = std::sin(theta - s), s2 = std::sin(s), st = std::sin(theta);
        for (int j = 0; j < 3; ++j) result.axis[j] = (s1 * x.axis[j] + s2 * c.axis[j]) / st;
    } else {
        // For nearly parallel or opposite axes sin(theta) is close to zero and the blend above
        // would divide by it. Opposite axes get a half angle of 360 degrees, which fails the
        // caller's test for a chart angle below 720.
        for (int j = 0; j < 3; ++j) result.axis[j] = x.axis[j];
        result.halfAngle = d > 0 ? std::fmax(x.halfAngle, c.halfAngle) : kTwoPi;
    }
    return result;
}

void mergeRound(const UIntVector& indices, const std::vector<std::uint32_t>& opposite,
                std::vector<std::uint64_t>& labels, std::uint64_t& chartCount, const std::vector<double>* normals,
                const std::vector<double>* areas, std::uint64_t minDesired, double cutAngleDeg, double chartAngleDeg,
                Metrics* metrics) {
    const std::uint64_t k = chartCount;
    // Leaving chartCount unchanged also ends the loop in mergeSmallCharts.
    if (minDesired >= k) return;
    recordDebugStat(metrics, "minDesiredChartCount", minDesired);
    const double cosCut = std::cos(cutAngleDeg * kPi / 180.0);
    const double coneLimit = chartAngleDeg * kPi / 180.0;
    const std::size_t n = indices.size() / 3;

    std::vector<double> weight(k, 0.0);
    std::vector<std::uint64_t> triangleCount(k, 0);
    std::vector<NormalCone> cones(normals != nullptr ? k : 0);
    double total = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
        const std::uint64_t c = labels[t];
        const double w = areas != nullptr ? (*areas)[t] : 1.0;
        weight[c] += w;
        total += w;
        ++triangleCount[c];
        if (normals != nullptr) foldNormal(cones[c], normals->data() + 3 * t);
    }
    std::vector<bool> small(k, false);
    std::uint64_t smallCount = 0;
    for (std::uint64_t c = 0; c < k; ++c) {
        // Small means under 0.5 percent of the total weight, so below 5 of 1000, or at most one
        // triangle. Without areas each triangle weighs 1.
        small[c] = weight[c] < 0.005 * total || triangleCount[c] <= 1;
        smallCount += small[c] ? 1 : 0;
    }
    recordDebugStat(metrics, "countSmallCharts", smallCount);

    std::vector<std::set<std::uint64_t>> neighbours(k);
    for (std::size_t h = 0; h < 3 * n; ++h) {
        const std::uint32_t o = opposite[h];
        if (o == kNoIndex) continue;
        const std::uint64_t c = labels[h / 3], d = labels[o / 3];
        if (c != d) {
            neighbours[c].insert(d);
            neighbours[d].insert(c);
        }
    }

    std::map<std::uint64_t, std::set<std::uint64_t>> forbidden;
    std::uint64_t windingCount = 0, angleCount = 0, nonManifoldCount = 0;
    // Dropping the adjacency is not enough, since a later merge can make the two charts neighbours
    // again through a third. The pair is therefore also stored, smaller label first.
    auto forbid = [&](std::uint64_t c, std::uint64_t d) {
        neighbours[c].erase(d);
        neighbours[d].erase(c);
        forbidden[std::min(c, d)].insert(std::max(c, d));
    };
    for (std::size_t h = 0; h < 3 * n; ++h) {
        const std::uint32_t o = opposite[h];
        if (o == kNoIndex) continue;
        const std::uint64_t c = labels[h / 3];
        if (opposite[o] == h || opposite[o] == kNoIndex) {
            const bool angleBad = normals != nullptr &&
                                  dot3(normals->data() + 3 * (o / 3), normals->data() + 3 * (h / 3)) < cosCut;
            // Consistent winding runs the shared edge in opposite directions: if h goes from
            // vertex 7 to 9, o must go from 9 to 7.
            const bool windingBad =
                !(indices[nextCorner(h)] == indices[o] && indices[h] == indices[nextCorner(o)]);
            if (angleBad || windingBad) {
                forbid(c, labels[o / 3]);
                windingCount += windingBad ? 1 : 0;
                angleCount += angleBad ? 1 : 0;
            }
        } else {
            ++nonManifoldCount;
            std::uint32_t x = o;
            // Follows the links round the edge and bars c from each other chart it meets. The step
            // limit ends the walk if the links loop without coming back to h.
            for (std::size_t step = 0; step < opposite.size() && x != h && x != kNoIndex; ++step) {
                if (labels[x / 3] != c) forbid(c, labels[x / 3]);
                x = opposite[x];
            }
        }
    }
    recordDebugStat(metrics, "countForbiddenMerges", windingCount + angleCount + nonManifoldCount);
    recordDebugStat(metrics, "countForbiddenMerges_windingOrder", windingCount);
    recordDebugStat(metrics, "countForbiddenMerges_angle", angleCount);
    recordDebugStat(metrics, "countForbiddenMerges_nonManifold", nonManifoldCount);

    std::vector<std::uint32_t> parent(k, kNoParent);
    std::vector<std::set<std::uint64_t>> members(k);
    for (std::uint64_t c = 0; c < k; ++c) members[c].insert(c);
    auto root = [&](std::uint64_t c) {
        while (parent[c] != kNoParent) c = parent[c];
        return c;
    };
    auto isForbidden = [&](std::uint64_t y, std::uint64_t z) {
        const auto it = forbidden.find(std::min(y, z));
        return it != forbidden.end() && it->second.count(std::max(y, z)) != 0;
    };
    std::uint64_t current = k, notMerged = 0;
    for (std::uint64_t c = 0; c < k; ++c) {
        // A chart that already took part in a merge this round is not merged away itself. It can
        // still take in others, and the next round measures it again.
        if (members[c].size() > 1 || !small[c] || neighbours[c].empty()) continue;
        double best = -1.0;
        std::uint64_t target = 0;
        for (std::uint64_t x : neighbours[c]) {
            if (normals != nullptr) {
                const NormalCone joined = joinCones(cones[x], cones[c]);
                if (2 * joined.halfAngle > coneLimit) continue;
                cones[x] = joined;
            }
            // x may already have been merged, so the candidate is the chart it now belongs to.
            // Candidates are ranked by the weights measured at the start of the round.
            const std::uint64_t r = root(x);
            if (best < 0 || weight[r] > best) {
                bool blocked = false;
                for (std::uint64_t y : members[c]) {
                    for (std::uint64_t z : members[r]) blocked = blocked || isForbidden(y, z);
                }
                if (!blocked) {
                    best = weight[r];
                    target = r;
                }
            }
        }
        if (best > 0) {
            parent[c] = static_cast<std::uint32_t>(target);
            // The target inherits c's neighbours. Both labels are erased from the set before the
            // loop, so the loop never changes the set it walks over and the target does not become
            // its own neighbour.
            std::set<std::uint64_t>& rs = neighbours[target];
            rs.insert(neighbours[c].begin(), neighbours[c].end());
            rs.erase(target);
            rs.erase(c);
            neighbours[c].clear();
            for (std::uint64_t y : rs) {
                neighbours[y].insert(target);
                neighbours[y].erase(c);
            }
            members[target].insert(c);
            members[c].insert(target);
            const std::uint64_t sum = triangleCount[c] + triangleCount[target];
            triangleCount[c] = triangleCount[target] = sum;
            --current;
        } else {
            ++notMerged;
        }
        if (current == minDesired) break;
    }
    recordDebugStat(metrics, "numChartsAfterMerge", current);
    recordDebugStat(metrics, "smallChartNoMergeCount", notMerged);

    // shift[c] counts the merged-away labels up to c. With five charts, of which 1 and 3 were
    // merged away, it is 0, 1, 1, 2, 2, so the survivors 0, 2 and 4 become 0, 1 and 2.
    std::vector<std::uint64_t> shift(k, 0);
    std::uint64_t merged = 0;
    for (std::uint64_t c = 0; c < k; ++c) {
        if (parent[c] != kNoParent) ++merged;
        shift[c] = merged;
    }
    for (std::size_t t = 0; t < n; ++t) {
        const std::uint64_t r = root(labels[t]);
        labels[t] = r - shift[r];
    }
    chartCount = k - merged;
}

} // namespace

std::uint64_t mergeSmallCharts(const UIntVector& indices, const std::vector<std::uint32_t>& opposite,
                               std::vector<std::uint64_t>& labels, std::uint64_t& chartCount,
                               const std::vector<double>* normals, const std::vector<double>* areas,
                               std::uint64_t minDesiredChartCount, double cutAngleDeg, double chartAngleDeg,
                               Metrics* metrics) {
    std::uint64_t rounds = 0;
    for (;;) {
        const std::uint64_t before = chartCount;
        mergeRound(indices, opposite, labels, chartCount, normals, areas, minDesiredChartCount, cutAngleDeg,
                   chartAngleDeg, metrics);
        ++rounds;
        // A round can only lower the count or leave it, so the loop ends. The final round that
        // merged nothing is counted too, which makes the result at least 1.
        if (chartCount == before) break;
    }
    recordDebugStat(metrics, "countSmallChartsMergeRounds", rounds);
    return rounds;
}

} // namespace tsn
