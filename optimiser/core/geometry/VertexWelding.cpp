#include "geometry/VertexWelding.h"

#include "base/HugePages.h"
#include "base/ParallelWork.h"
#include "geometry/PointTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace tsn {

namespace {

constexpr double kTexCoordSquaredTolerance = 2.5e-9;
constexpr double kNormalDotTolerance = 0.9999;

// A close pair: the lower point, the squared distance, the higher point.
using ClosePair = std::tuple<std::uint32_t, double, std::uint32_t>;

} // namespace

namespace {

// The close pairs (lower point, distance, higher point) of the finite points,
// by a sweep along one oblique direction: the points sorted by their
// projection, each compared with the following points whose projection lies
// within the radius (the projection never exceeds the distance; the window
// is widened by the projections' rounding). Each pair gets the same squared
// distance and test as the tree search (the sum of the three squared
// differences below the squared radius). Gives up (false) once the
// comparisons exceed a budget linear in the point count, when many points
// crowd one projection. Without coincident, pairs of equal points are left
// out (the copies of a vertex along a seam, a thousand at the pole of a
// finely split sphere, give a pair for every two of them).
bool sweepClosePairs(const std::vector<double>& points, double squared,
                     std::vector<ClosePair>& pairs, bool coincident) {
    const std::size_t n = points.size() / 3;
    // A unit direction whose components have irrational ratios (cos 72, cos 60,
    // cos 36 degrees): the points of a grid in any coordinate plane spread out
    // along it, where a near-diagonal direction would line up whole rows.
    const double direction[3] = {0.3090169943749474, 0.5, 0.8090169943749475};
    // The large arrays below are written once and then read: on huge pages
    // they are cleared in fewer, larger faults.
    std::vector<double> projection;
    reserveWithHugePages(projection, n, n);
    projection.resize(n);
    std::vector<bool> finite(n);
    double largest = 0.0, lowest = INFINITY, highest = -INFINITY;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double* p = &points[3 * i];
        finite[i] = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        if (!finite[i]) continue;
        const double x = p[0] * direction[0] + p[1] * direction[1] + p[2] * direction[2];
        projection[i] = x;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        largest = std::max(largest, std::abs(p[0]) + std::abs(p[1]) + std::abs(p[2]));
        ++count;
    }
    // The entries in the order of std::sort on (projection, point): bucketed
    // by their place in the projections' range (a counting sort, which keeps
    // the point order within a bucket, and a bucket never holds a larger
    // projection than the next), each bucket then sorted on its own.
    const std::size_t buckets = std::max<std::size_t>(1, std::min<std::size_t>(count / 8, std::size_t(1) << 16));
    const double range = highest - lowest;
    const double scale = count && std::isfinite(range) && range > 0.0 ? double(buckets) / range : 0.0;
    auto bucketOf = [&](double x) {
        const double at = (x - lowest) * scale;
        return at < double(buckets) ? std::size_t(at) : buckets - 1;
    };
    std::vector<std::uint32_t> first(buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (finite[i]) ++first[bucketOf(projection[i]) + 1];
    for (std::size_t b = 0; b < buckets; ++b) first[b + 1] += first[b];
    std::vector<std::pair<double, std::uint32_t>> order;
    reserveWithHugePages(order, count, count);
    order.resize(count);
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (finite[i]) order[fill[bucketOf(projection[i])]++] = {projection[i], std::uint32_t(i)};
    }
    std::vector<double>().swap(projection);
#pragma omp parallel for schedule(dynamic, 1024) num_threads(parallelThreads(count, std::uint64_t(1) << 16))
    for (std::size_t b = 0; b < buckets; ++b) std::sort(order.begin() + first[b], order.begin() + first[b + 1]);
    const double window = std::sqrt(squared) * 1.000001 + 16.0 * 2.220446049250313e-16 * largest;
    // The comparisons are counted first: over the budget the sweep gives up
    // before it reads a point. The count and the comparisons run in
    // contiguous shares of the order on several threads for many points:
    // each share stops counting once it alone is over the budget (then the
    // whole is), and the pairs are put in order below, so neither depends
    // on the shares.
    const std::size_t m = order.size();
    const std::uint64_t budget = 32 * std::uint64_t(m) + 4096;
    const int shares = parallelThreads(m, std::uint64_t(1) << 15);
    auto windowEnd = [&](std::size_t a) {
        std::size_t b = a + 1;
        while (b < m && order[b].first - order[a].first <= window) ++b;
        return b;
    };
    std::vector<std::uint64_t> counted(std::size_t(shares), 0);
#pragma omp parallel for schedule(static, 1) num_threads(shares)
    for (int k = 0; k < shares; ++k) {
        std::uint64_t c = 0;
        for (std::size_t a = shareStart(m, k, shares); a < shareStart(m, k + 1, shares) && c <= budget; ++a)
            c += windowEnd(a) - a - 1;
        counted[std::size_t(k)] = c;
    }
    std::uint64_t comparisons = 0;
    for (const std::uint64_t c : counted) comparisons = std::min(comparisons + c, budget + 1);
    if (comparisons > budget) return false;
    // The points in the order of their projections when there are many
    // comparisons, so that each window is read in one run; otherwise they
    // are read where they are.
    const bool gathered = !(4 * comparisons < m);
    std::vector<double> along;
    if (gathered) {
        reserveWithHugePages(along, 3 * m, 3 * m);
        along.resize(3 * m);
#pragma omp parallel for schedule(static) num_threads(shares)
        for (std::size_t k = 0; k < m; ++k) {
            const double* p = &points[3 * std::size_t(order[k].second)];
            along[3 * k] = p[0], along[3 * k + 1] = p[1], along[3 * k + 2] = p[2];
        }
    }
    auto pointAt = [&](std::size_t a) {
        return gathered ? &along[3 * a] : &points[3 * std::size_t(order[a].second)];
    };
    // Each share's pairs; room for a pair per comparison, up to a few per
    // point: crowded points (a pole's thousand copies) give a pair for
    // nearly every comparison, and a list would otherwise be copied as it
    // grows.
    std::vector<std::vector<ClosePair>> found;
    found.resize(std::size_t(shares));
#pragma omp parallel for schedule(static, 1) num_threads(shares)
    for (int k = 0; k < shares; ++k) {
        auto& out = found[std::size_t(k)];
        const std::size_t first = shareStart(m, k, shares), last = shareStart(m, k + 1, shares);
        const std::uint64_t room = std::min<std::uint64_t>(counted[std::size_t(k)], 4 * std::uint64_t(last - first) + 64);
        out.reserve(std::size_t(room));
        for (std::size_t a = first; a < last; ++a) {
            const double* pa = pointAt(a);
            for (std::size_t b = a + 1; b < m && order[b].first - order[a].first <= window; ++b) {
                // A difference taken the other way round only flips its
                // sign, which the squares drop.
                const double* pb = pointAt(b);
                const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
                const double d = dx * dx + dy * dy + dz * dz;
                const std::uint32_t i = order[a].second, j = order[b].second;
                if (d < squared && (coincident || d != 0.0)) out.emplace_back(std::min(i, j), d, std::max(i, j));
            }
        }
    }
    // Each pair of point numbers appears once: the caller's pairs, then each
    // share's in turn. A few are joined and sorted at once (a count table
    // would cost more). Many go in order of their lower point by a counting
    // sort straight from the shares' lists, each point's pairs then sorted
    // on their own: the copies of a vertex at a finely split sphere's pole
    // give half a million pairs, which one sort of the whole list spends most
    // of the sweep on, and a joined list would be one more copy of them all.
    std::size_t total = pairs.size();
    for (const auto& part : found) total += part.size();
    if (total < n / 4) {
        if (shares == 1 && pairs.empty()) {
            pairs.swap(found[0]);
        } else {
            pairs.reserve(total);
            for (const auto& part : found) pairs.insert(pairs.end(), part.begin(), part.end());
        }
        sortInParallel(pairs.begin(), pairs.end(), std::less<>());
    } else {
        auto forEachPair = [&](auto&& visit) {
            for (const auto& pair : pairs) visit(pair);
            for (const auto& part : found)
                for (const auto& pair : part) visit(pair);
        };
        std::vector<std::size_t> start(n + 1, 0);
        forEachPair([&](const auto& pair) { ++start[std::get<0>(pair) + 1]; });
        for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
        std::vector<ClosePair> sorted(total);
        {
            std::vector<std::size_t> fill(start.begin(), start.end() - 1);
            forEachPair([&](const auto& pair) { sorted[fill[std::get<0>(pair)]++] = pair; });
        }
        decltype(found)().swap(found);
        // A point's pairs often come in order already: coincident copies
        // share their projection, which puts them in point order.
        for (std::size_t i = 0; i < n; ++i) {
            if (start[i + 1] - start[i] < 2) continue;
            const auto first = sorted.begin() + std::ptrdiff_t(start[i]);
            const auto last = sorted.begin() + std::ptrdiff_t(start[i + 1]);
            if (!std::is_sorted(first, last)) std::sort(first, last);
        }
        pairs.swap(sorted);
    }
    return true;
}

} // namespace

void weldVertices(std::vector<double>& positions, std::vector<double>* texCoords, std::vector<double>* normals,
                  std::vector<std::uint32_t>& indices, const std::vector<std::int32_t>* triangleMaterials,
                  std::vector<std::uint32_t>* seams, double coincidentDistance) {
    const std::size_t n = positions.size() / 3;
    const double widened = coincidentDistance * coincidentDistance;
    const double squaredRadius =
        std::isfinite(widened) && widened > kCoincidentSquaredDistance ? widened : kCoincidentSquaredDistance;
    // Optional arrays must hold one element per vertex to take part.
    if (texCoords && texCoords->size() < 2 * n) texCoords = nullptr;
    if (normals && normals->size() < 3 * n) normals = nullptr;
    // The coincident points of each point: from the sweep where it answers
    // (spread-out points, as a mesh's vertices are), else from a tree. Only
    // the higher-numbered points matter below, and in no particular order.
    std::vector<ClosePair> swept;
    const bool bySweep = sweepClosePairs(positions, squaredRadius, swept, true);
    if (bySweep && swept.empty() && positions.size() == 3 * n && (!texCoords || texCoords->size() == 2 * n) &&
        (!normals || normals->size() == 3 * n)) {
        // No two points coincide: every vertex keeps its place and number,
        // and none is on a seam.
        if (seams) seams->assign(n, kNoIndex);
        return;
    }
    std::vector<std::uint32_t> representative(n, kNoIndex);
    std::vector<std::int32_t> material;
    if (triangleMaterials) {
        material.assign(n, -1);
        for (std::size_t c = 0; c < indices.size(); ++c) {
            const std::size_t t = c / 3;
            if (t < triangleMaterials->size() && indices[c] < n) material[indices[c]] = (*triangleMaterials)[t];
        }
    }
    std::vector<std::int64_t> cluster;
    if (seams) cluster.assign(n, -1);

    auto uvDiffer = [&](std::size_t a, std::size_t b) {
        if (!texCoords) return false;
        const double du = (*texCoords)[2 * a] - (*texCoords)[2 * b], dv = (*texCoords)[2 * a + 1] - (*texCoords)[2 * b + 1];
        return !(du * du + dv * dv <= kTexCoordSquaredTolerance);
    };
    auto normalsDiffer = [&](std::size_t a, std::size_t b) {
        if (!normals) return false;
        const double* p = &(*normals)[3 * a];
        const double* q = &(*normals)[3 * b];
        return !(p[0] * q[0] + p[1] * q[1] + p[2] * q[2] >= kNormalDotTolerance);
    };

    std::vector<std::size_t> firstPair;
    std::unique_ptr<PointTree<3>> tree;
    if (bySweep) {
        firstPair.assign(n + 1, 0);
        for (const auto& pair : swept) ++firstPair[std::get<0>(pair) + 1];
        for (std::size_t i = 0; i < n; ++i) firstPair[i + 1] += firstPair[i];
    } else {
        tree = std::make_unique<PointTree<3>>(positions.data(), n, 3, 3);
    }
    std::vector<std::uint32_t> found;
    auto coincident = [&](std::size_t i) {
        if (!bySweep) {
            tree->pointsNear(i, squaredRadius, found);
            return;
        }
        found.clear();
        for (std::size_t k = firstPair[i]; k < firstPair[i + 1]; ++k) found.push_back(std::get<2>(swept[k]));
    };
    std::vector<std::vector<std::uint32_t>> clusters;

    if (seams && (texCoords || normals || triangleMaterials)) {
        std::vector<std::uint32_t> set;
        for (std::size_t i = 0; i < n; ++i) {
            coincident(i);
            set.assign(1, std::uint32_t(i));
            for (std::uint32_t j : found) {
                if (j <= i) continue;
                const bool materialsDiffer = triangleMaterials && material[i] != -1 && material[j] != -1 && material[i] != material[j];
                if (materialsDiffer || uvDiffer(i, j) || normalsDiffer(i, j)) set.push_back(j);
            }
            if (set.size() == 1) continue;
            std::int64_t c = -1;
            for (std::uint32_t member : set) {
                if (cluster[member] >= 0 && (c < 0 || cluster[member] < c)) c = cluster[member];
            }
            if (c < 0) {
                c = std::int64_t(clusters.size());
                clusters.emplace_back();
            }
            for (std::uint32_t member : set) {
                const std::int64_t old = cluster[member];
                if (old == c) continue;
                if (old >= 0) {
                    for (std::uint32_t moved : clusters[std::size_t(old)]) {
                        cluster[moved] = c;
                        clusters[std::size_t(c)].push_back(moved);
                    }
                    clusters[std::size_t(old)].clear();
                } else {
                    cluster[member] = c;
                    clusters[std::size_t(c)].push_back(member);
                }
            }
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (representative[i] != kNoIndex) continue;
        coincident(i);
        for (std::uint32_t j : found) {
            if (j <= i || representative[j] != kNoIndex) continue;
            if (triangleMaterials && (material[j] == -1 || material[j] != material[i])) continue;
            if (seams && cluster[i] >= 0 && cluster[j] == cluster[i] && (uvDiffer(i, j) || normalsDiffer(i, j))) continue;
            representative[j] = std::uint32_t(i);
            if (seams) cluster[j] = -1;
        }
    }

    std::vector<std::uint32_t> seamNext;
    if (seams) {
        seamNext.assign(n, kNoIndex);
        for (auto& members : clusters) {
            std::vector<std::uint32_t> kept;
            for (std::uint32_t m : members) {
                if (cluster[m] < 0) continue;
                if (triangleMaterials && material[m] == -1) continue;
                kept.push_back(m);
            }
            std::sort(kept.begin(), kept.end());
            kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
            if (kept.size() < 2) continue;
            for (std::size_t k = 0; k < kept.size(); ++k) seamNext[kept[k]] = kept[(k + 1) % kept.size()];
        }
    }

    std::vector<std::uint32_t> newNumber(n, 0);
    std::vector<double> newPositions, newTexCoords, newNormals;
    newPositions.reserve(3 * n);
    if (texCoords) newTexCoords.reserve(2 * n);
    if (normals) newNormals.reserve(3 * n);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (representative[i] != kNoIndex) continue;
        newNumber[i] = next++;
        newPositions.insert(newPositions.end(), positions.begin() + std::ptrdiff_t(3 * i), positions.begin() + std::ptrdiff_t(3 * i + 3));
        if (texCoords) newTexCoords.insert(newTexCoords.end(), texCoords->begin() + std::ptrdiff_t(2 * i), texCoords->begin() + std::ptrdiff_t(2 * i + 2));
        if (normals) newNormals.insert(newNormals.end(), normals->begin() + std::ptrdiff_t(3 * i), normals->begin() + std::ptrdiff_t(3 * i + 3));
    }
    if (seams) {
        std::vector<std::uint32_t> out;
        out.reserve(next);
        for (std::size_t i = 0; i < n; ++i) {
            if (representative[i] != kNoIndex) continue;
            out.push_back(seamNext[i] == kNoIndex ? kNoIndex : newNumber[seamNext[i]]);
        }
        seams->swap(out);
    }
    for (auto& e : indices) {
        if (e >= n) continue;
        e = representative[e] == kNoIndex ? newNumber[e] : newNumber[representative[e]];
    }
    positions.swap(newPositions);
    if (texCoords) texCoords->swap(newTexCoords);
    if (normals) normals->swap(newNormals);
}

void weldVertices(DoubleVector& positions, UIntVector& indices) {
    weldVertices(positions.vec(), nullptr, nullptr, indices.vec(), nullptr, nullptr);
}


void findCloseVertexPairs(const std::vector<double>& points, std::vector<MeshEdge>& edges, double radius) {
    const std::size_t n = points.size() / 3;
    if (n == 0) return;
    double squared = radius * radius;
    if (!(squared > kCoincidentSquaredDistance)) squared = kCoincidentSquaredDistance;
    // The sweep finds the same pairs as the tree below at a fraction of the
    // cost when points are spread out, as the vertices of a mesh are.
    std::vector<ClosePair> swept;
    if (sweepClosePairs(points, squared, swept, false)) {
        for (const auto& [i, d, j] : swept) edges.push_back({0, i, j, kNoIndex});
        return;
    }
    PointTree<3> tree(points.data(), n, 3, 3);
    std::vector<std::uint32_t> found;
    std::vector<std::pair<double, std::uint32_t>> byDistance;
    for (std::size_t i = 0; i < n; ++i) {
        tree.pointsNear(i, squared, found);
        byDistance.clear();
        for (std::uint32_t j : found) {
            const double dx = points[3 * i] - points[3 * j], dy = points[3 * i + 1] - points[3 * j + 1],
                         dz = points[3 * i + 2] - points[3 * j + 2];
            byDistance.emplace_back(dx * dx + dy * dy + dz * dz, j);
        }
        std::sort(byDistance.begin(), byDistance.end());
        for (const auto& [d, j] : byDistance) {
            if (j > i && d != 0.0) edges.push_back({0, std::uint32_t(i), j, kNoIndex});
        }
    }
}

void findCloseVertexPairs(const DoubleVector& points, std::vector<MeshEdge>& edges, double radius) {
    findCloseVertexPairs(points.vec(), edges, radius);
}

void weldTextureCoordinates(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                            const std::vector<std::uint32_t>& cornerGroups,
                            const std::vector<std::uint32_t>* triangleGroups, double tolerance) {
    const std::size_t corners = indices.size();
    const std::size_t uvCount = values.size() / 2;
    const std::size_t dims = triangleGroups ? 4 : 3;
    std::vector<double> points(dims * corners, 0.0);
    double minimum[2] = {INFINITY, INFINITY}, maximum[2] = {-INFINITY, -INFINITY};
    for (std::size_t c = 0; c < corners; ++c) {
        const std::size_t uv = indices[c] < uvCount ? indices[c] : 0;
        double* p = &points[dims * c];
        p[0] = uvCount ? values[2 * uv] : 0.0;
        p[1] = uvCount ? values[2 * uv + 1] : 0.0;
        p[2] = c < cornerGroups.size() ? double(cornerGroups[c]) : 0.0;
        if (triangleGroups) p[3] = c / 3 < triangleGroups->size() ? double((*triangleGroups)[c / 3]) : 0.0;
        for (int a = 0; a < 2; ++a) {
            minimum[a] = std::min(minimum[a], p[a]);
            maximum[a] = std::max(maximum[a], p[a]);
        }
    }
    const double su = corners ? maximum[0] - minimum[0] : 0.0, sv = corners ? maximum[1] - minimum[1] : 0.0;
    const double s = std::max(su, sv);
    for (std::size_t c = 0; c < corners; ++c) {
        for (std::size_t d = 2; d < dims; ++d) points[dims * c + d] *= s;
    }
    double squared = tolerance * tolerance * (su * su + sv * sv);
    if (!(squared > kCoincidentSquaredDistance)) squared = kCoincidentSquaredDistance;
    PointTree<-1> tree(points.data(), corners, dims, dims);
    std::vector<std::uint32_t> representative(corners, kNoIndex), found;
    for (std::size_t i = 0; i < corners; ++i) {
        if (representative[i] != kNoIndex) continue;
        tree.pointsNear(i, squared, found);
        for (std::uint32_t j : found) {
            if (j > i) representative[j] = std::uint32_t(i);
        }
    }
    std::vector<double> newValues;
    for (std::size_t c = 0; c < corners; ++c) {
        if (representative[c] == kNoIndex) {
            newValues.push_back(points[dims * c]);
            newValues.push_back(points[dims * c + 1]);
            indices[c] = std::uint32_t(newValues.size() / 2 - 1);
        } else {
            indices[c] = indices[representative[c]];
        }
    }
    values.swap(newValues);
}

} // namespace tsn
