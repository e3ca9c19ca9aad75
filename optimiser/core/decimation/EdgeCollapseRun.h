#pragma once
// The body of runEdgeCollapse for every attribute dimension. Each dimension
// is instantiated in a file of its own (EdgeCollapseDriver<D>.cpp): the four
// together took over a minute in one compile under the sanitizers, and one
// each compile side by side.
#include "decimation/EdgeCollapseDriver.h"

#include "decimation/CollapseStep.h"
#include "decimation/DecimationPhases.h"
#include "decimation/LoadAwareThreads.h"
#include "decimation/SurfaceBound.h"
#include "decimation/TexCoordBorders.h"

#include "base/CoreLog.h"
#include "base/HugePages.h"
#include "base/ParallelWork.h"
#include "base/SideTask.h"
#include "geometry/Halfedges.h"
#include "geometry/MeshGeometry.h"
#include "geometry/VertexWelding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace tsn {
namespace edge_collapse_run {

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point start) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / 1e9;
}

// The squared distance of the position from the plane through p with unit
// normal m (the attributes do not enter).
template <int D>
Quadric<D> positionPlaneQuadric(const Eigen::Vector3d& m, const Eigen::Vector3d& p) {
    const double kk = m.dot(p);
    typename Quadric<D>::FullMatrix full = Quadric<D>::FullMatrix::Zero();
    full.template topLeftCorner<3, 3>() = m * m.transpose();
    full.template block<1, 3>(D, 0) = (-kk * m).transpose();
    full.template block<3, 1>(0, D) = -kk * m;
    full(D, D) = kk * kk;
    return Quadric<D>::fromMatrix(full);
}

// The open edges of a run with texture coordinates, by the seam rings of
// their ends (a vertex without copies is a ring of its own), so that each
// side of a seam finds the other sides along the same two points. Empty
// without texture coordinates or seams.
//
// A seam copy's quadric sees only its own chart's triangles, and the border
// plane of a seam side holds it on the seam's line in that chart's plane.
// Over positions alone the welded vertex also sees the triangles of the
// other copies, and its best place lies off the seam's chord where the
// surface bends there (around the rim of a capped cylinder, outside the
// circle). Adding the planes of every triangle at the other copies of its
// ring (position only, weighted as the triangle's own quadric) gives every
// copy those terms, all of them and not only those of the triangles across
// its open edges; the copies still share one position and follow one
// parameter along their segments. The border plane of a seam side is
// weighted as its triangle's quadric, as the triangles' own planes are: at
// the full border weight it held a seam copy several times as firmly as
// the welded vertex is held by the same surface, and the seams kept their
// vertices while the charts lost theirs.
//
// Where a seam turns at a copy (`seamRuns`: it runs in steps along the
// triangles' edges, as automatic unwraps leave it), the border planes of its
// two sides cross there and would hold it as a corner: every collapse along
// the seam would cost as much as moving the copy a good part of an edge off
// the surface, and such seams would keep their vertices while the charts
// inside lose theirs. Such a copy takes no border plane of a seam side; the
// welded vertex has none either.
struct SeamSides {
    std::vector<std::uint32_t> ringId; // the smallest member of each vertex's ring
    std::vector<std::pair<std::uint64_t, std::uint32_t>> list; // (key, half-edge), sorted
    bool empty() const { return list.empty(); }
    std::uint64_t key(std::uint32_t s, std::uint32_t e) const {
        const std::uint64_t a = ringId[s], b = ringId[e];
        return (std::min(a, b) << 32) | std::max(a, b);
    }
};

template <int D>
SeamSides seamSidesOf(const DecimationContext& c) {
    SeamSides sides;
    if (!Variant<D>::kTexCoords || c.ringNext.empty()) return sides;
    const std::vector<std::uint32_t>& idx = *c.indices;
    sides.ringId = seamRingIds(c);
    for (std::size_t h = 0; h < c.opposite.size(); ++h) {
        if (c.opposite[h] != -1) continue;
        const std::uint32_t s = idx[h], e = idx[3 * (h / 3) + (h + 1) % 3];
        if (s != e) sides.list.emplace_back(sides.key(s, e), std::uint32_t(h));
    }
    if (sides.list.empty()) return sides;
    std::sort(sides.list.begin(), sides.list.end());
    // Sides without a partner (the surface's own border) are of no use.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sides.list.size(); ++i) {
        const bool paired = (i > 0 && sides.list[i - 1].first == sides.list[i].first) ||
                            (i + 1 < sides.list.size() && sides.list[i + 1].first == sides.list[i].first);
        if (paired) sides.list[kept++] = sides.list[i];
    }
    sides.list.resize(kept);
    return sides;
}

// Each vertex sums the quadrics of its triangles in triangle order (a seam
// copy also the planes of the triangles at its ring's other copies, each
// after that triangle's own quadric), then those of its border edges in
// half-edge order. The vertices are split into one contiguous share per
// thread; a thread walks every triangle and edge in order and adds a quadric
// only to the ends it owns (a triangle across two shares is computed by
// both). Every vertex thus receives the same terms in the same order as in
// one pass, and the sums do not depend on the thread count.
template <int D>
void computeInitialQuadrics(DecimationContext& c) {
    const std::size_t n = c.positions->size() / 3;
    resizeQuadrics<D>(c, n);
    const std::vector<std::uint32_t>& idx = *c.indices;
    // Filled once and read in triangle order: huge pages clear them in
    // fewer, larger faults.
    std::vector<double> normals, areas;
    const std::size_t corners = idx.size() - idx.size() % 3;
    reserveWithHugePages(normals, corners, corners);
    reserveWithHugePages(areas, corners / 3, corners / 3);
    computeTriangleNormals(idx.data(), idx.size(), c.positions->data(), normals, &areas, nullptr);
    const std::size_t triangles = idx.size() / 3;
    const double w = 2.0 * std::min(std::max(c.params->boundaryPreservationFactor, 0.0), 1.0);
    const SeamSides sides = seamSidesOf<D>(c);
    const bool ringTerms = !sides.empty();
    const int shares = parallelThreads(triangles, 1u << 12);
#pragma omp parallel num_threads(shares)
    {
        // The shares of the team the runtime gave, which may be smaller than
        // asked for (a run inside another parallel region gets one thread).
        const int team = omp_get_num_threads(), k = omp_get_thread_num();
        const auto first = std::uint32_t(shareStart(n, k, team));
        const auto last = std::uint32_t(shareStart(n, k + 1, team));
        auto owned = [&](std::uint32_t v) { return v >= first && v < last; };
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t a = idx[3 * t], b = idx[3 * t + 1], d = idx[3 * t + 2];
            const bool oa = owned(a), ob = owned(b), od = owned(d);
            if (oa || ob || od) {
                Quadric<D> q =
                    triangleQuadric<D>(attributeVector<D>(c, a), attributeVector<D>(c, b), attributeVector<D>(c, d));
                q *= std::pow(areas[t], 0.4);
                if (oa) addVertexQuadric<D>(c, a, q);
                if (ob) addVertexQuadric<D>(c, b, q);
                if (od) addVertexQuadric<D>(c, d, q);
            }
            // The triangle's plane at the other copies of its corners, which
            // another share may own: made by the shares that own one.
            if (!ringTerms) continue;
            for (const std::uint32_t x : {a, b, d}) {
                if (!hasRingPartners(c, x)) continue;
                // Left unset on purpose: the plane is made before its first use, at most once per corner.
                #pragma GCC diagnostic push
                #pragma GCC diagnostic ignored "-Wuninitialized"
                Quadric<D> plane{typename Quadric<D>::Unset{}};
                #pragma GCC diagnostic pop
                bool made = false;
                std::size_t steps = 0;
                for (auto copy = std::uint32_t(c.ringNext[x]); copy != x && copy < n && steps < n;
                     copy = std::uint32_t(c.ringNext[copy]), ++steps) {
                    if (!owned(copy)) continue;
                    if (!made) {
                        plane = positionPlaneQuadric<D>(
                            Eigen::Vector3d(normals[3 * t], normals[3 * t + 1], normals[3 * t + 2]), positionOf(c, x));
                        plane *= std::pow(areas[t], 0.4);
                        made = true;
                    }
                    addVertexQuadric<D>(c, copy, plane);
                }
            }
        }
        for (std::size_t h = 0; h < c.opposite.size(); ++h) {
            const std::size_t t = h / 3;
            const std::uint32_t s = idx[h], e = idx[3 * t + (h + 1) % 3];
            const bool os = owned(s), oe = owned(e);
            if (!(os || oe)) continue;
            const std::int32_t o = c.opposite[h];
            const Eigen::Vector3d nt(normals[3 * t], normals[3 * t + 1], normals[3 * t + 2]);
            if (o != -1) {
                if (!(std::size_t(o) > h) || c.opposite[std::size_t(o)] != std::int32_t(h)) continue;
                const std::size_t to = std::size_t(o) / 3;
                const Eigen::Vector3d no(normals[3 * to], normals[3 * to + 1], normals[3 * to + 2]);
                if (!(nt.dot(no) < -0.9999)) continue;
            }
            // A seam side: another open edge joins the same two rings.
            bool seamSide = false;
            if (o == -1 && !sides.empty()) {
                const std::uint64_t key = sides.key(s, e);
                auto it = std::lower_bound(sides.list.begin(), sides.list.end(), std::make_pair(key, std::uint32_t(0)));
                for (; it != sides.list.end() && it->first == key && !seamSide; ++it) seamSide = it->second != h;
            }
            Eigen::Vector3d dir = positionOf(c, e) - positionOf(c, s);
            if (dir.norm() > 0.0) dir.normalize();
            Quadric<D> q = positionPlaneQuadric<D>(dir.cross(nt), positionOf(c, s));
            q *= seamSide ? w * std::pow(areas[t], 0.4) : w;
            // Where the seam turns, its copies take no border plane.
            auto turns = [&](std::uint32_t v) {
                return seamSide && !c.seamRuns.empty() && (c.seamRuns[v] & kSeamTurns) != 0;
            };
            if (os && !turns(s)) addVertexQuadric<D>(c, s, q);
            if (oe && !turns(e)) addVertexQuadric<D>(c, e, q);
        }
    }
}

// While it lives, the calling thread's parallel regions ask for `threads`
// threads; the thread's own setting comes back when it goes.
class TeamShare {
public:
    explicit TeamShare(int threads) : previous_(omp_get_max_threads()) { omp_set_num_threads(std::max(threads, 1)); }
    ~TeamShare() { omp_set_num_threads(previous_); }
    TeamShare(const TeamShare&) = delete;
    TeamShare& operator=(const TeamShare&) = delete;

private:
    int previous_;
};

// One run's collapse graph with its queue and counters between the stages:
// set up once from a filled context, then taken down to ever lower counts.
// The order of the collapses does not depend on the counts asked for, so a
// run stopped at one count and taken on to a lower one ends exactly where a
// run to the lower count ends. The context's arrays must stay where they are
// while the run lives (the vertex records point into the edge list).
// The triangles from which a run fits its parallel loops to the load.
constexpr std::uint64_t kLoadAwareFrom = std::uint64_t(1) << 16;

template <int D>
class EdgeCollapseRun {
public:
    EdgeCollapseRun(DecimationContext& c, Metrics* metrics) : c_(c), start_(Clock::now()), edgeLists_(c.vertices) {
        setUp(metrics);
    }
    ~EdgeCollapseRun() {
        c_.surfaceBound = nullptr;
        c_.coincident = nullptr;
    }
    EdgeCollapseRun(const EdgeCollapseRun&) = delete;
    EdgeCollapseRun& operator=(const EdgeCollapseRun&) = delete;

    // Collapses until the count of the target kind is not above `count`, or
    // nothing is left to collapse.
    void collapseTo(std::uint64_t count, SimplificationProgressUpdate* progress);

    // The count of the target kind reached so far.
    std::uint64_t count() const { return faces_ ? F_ : R_; }
    std::uint64_t faceCount() const { return F_; }

    // Logs whether the target was reached and sets params.resultCount.
    void report() const;

    // Replaces the context's arrays by the result; the run cannot go on.
    void finish(Metrics* metrics);

    // Writes the result into the given arrays, as finish writes it into the
    // context's, and leaves the run as it is.
    void copyResult(DecimationResultArrays& out) const;

    void recordCounters(Metrics* metrics) const;

private:
    // The block the vertices' edge lists come from, as long as the run
    // lives. The context's vertex records give their lists back before the
    // block goes: when the run finishes, is destroyed or its set-up throws.
    struct EdgeListStorage {
        explicit EdgeListStorage(std::vector<CollapseVertex>& v) : vertices(v) {}
        ~EdgeListStorage() { vertices.clear(); }
        EdgeListStorage(const EdgeListStorage&) = delete;
        EdgeListStorage& operator=(const EdgeListStorage&) = delete;
        std::vector<CollapseVertex>& vertices;
        EdgeListArena block;
    };

    void setUp(Metrics* metrics);

    DecimationContext& c_;
    Clock::time_point start_;
    EdgeListStorage edgeLists_;
    std::vector<CollapseEdge> edges_;
    std::vector<CollapseCandidate> queue_;
    std::deque<CollapseCandidate> retry_;
    SurfaceBound bound_;
    CoincidentVertices coincident_;
    std::uint64_t queueLimit_ = 0, interval_ = 0;
    std::uint64_t sinceLastPurge_ = 0, fromQueue_ = 0, fromRetry_ = 0, sinceRetry_ = 0;
    std::uint64_t V0_ = 0, F0_ = 0, F_ = 0, V_ = 0, R_ = 0;
    bool faces_ = false;
};

template <int D>
void EdgeCollapseRun<D>::setUp(Metrics* metrics) {
    DecimationContext& c = c_;
    DecimationParams& params = *c.params;
    std::ostream& info = logInfo(4);
    // The set-up's loops on the processors the machine has free (reading
    // the load costs some 30 to 100 us: not for meshes that small).
    std::optional<LoadAwareThreads> team;
    if (c.indices->size() / 3 >= kLoadAwareFrom) team.emplace();

    // 1. Input cleaning.
    if (params.collapseUnconnectedVertices) {
        info << "Collapse unconnected vertices enabled, removing duplicate vertices." << std::endl;
        const Clock::time_point t0 = Clock::now();
        removeDuplicateVerticesPerPart<D>(c, true);
        logInfo(4) << "Removed duplicate vertices in " << secondsSince(t0) << "s." << std::endl;
    } else {
        removeDuplicateVerticesPerPart<D>(c, false);
    }
    // Ring links in which no vertex has a partner mean no rings, as no links
    // do: they are dropped, so that the collapses and costs do not look each
    // vertex up in them.
    if (std::all_of(c.ringNext.begin(), c.ringNext.end(), [](std::int32_t next) { return next == -1; }))
        std::vector<std::int32_t>().swap(c.ringNext);

    // The arrays that the collapses read at random, moved onto huge pages.
    moveToHugePages(*c.positions);
    moveToHugePages(*c.indices);
    if (c.attrValues) moveToHugePages(*c.attrValues);
    if (c.attr2Values) moveToHugePages(*c.attr2Values);
    moveToHugePages(c.ringNext);

    // 2. Counts.
    V0_ = c.positions->size() / 3;
    F0_ = c.indices->size() / 3;
    const std::uint64_t V0 = V0_;
    F_ = F0_;
    V_ = V0;
    R_ = params.referenceVertexCount ? params.referenceVertexCount : V0;
    if (c.weights && c.weights->size() != V0) c.weights = nullptr;

    // 3. Vertex records. They, the edge records, the half-edge table and the
    // queue are read in the order of the collapses, that is at random: huge
    // pages save most of the page-table walks.
    reserveWithHugePages(c.vertices, V0, V0);
    // Their edge lists come from the run's block (reserved once the edges
    // are known).
    const EdgeListAllocator<CollapseEdge*> fromBlock(&edgeLists_.block);
    c.vertices.assign(V0, CollapseVertex{0, nullptr, CollapseEdgeList(fromBlock)});
    for (std::uint64_t v = 0; v < V0; ++v) c.vertices[v].id = std::uint32_t(v);
    reserveWithHugePages(c.mergedInto, V0, V0);
    c.mergedInto.assign(V0, kNoMerge);

    // 4. Connectivity.
    logInfo(4) << "Building connectivity helper structures." << std::endl;
    const Clock::time_point tHalf = Clock::now();
    // The half-edge table and the edge records are filled in place, on huge
    // pages: every edge has a half-edge, and closed meshes have two per edge,
    // so the records get room for one per corner (the virtual edges go there
    // too), of which only the pages written are ever touched. The room for
    // a closed mesh's edges is faulted in ahead.
    std::vector<CollapseEdge>& edges = edges_;
    reserveWithHugePages(c.opposite, c.indices->size(), c.indices->size());
    reserveWithHugePages(edges, c.indices->size(), c.indices->size() / 2);
    computeOppositeHalfedges(c.indices->data(), c.indices->size(), V0, c.opposite,
                             HalfedgeEdgeSink{[&edges](std::size_t total) { edges.resize(total); },
                                              [&edges](std::size_t i, const MeshEdge& e) {
                                                  edges[i] = CollapseEdge{0, e.lowVertex, e.highVertex,
                                                                          std::int32_t(e.halfedge)};
                                              }});
    recordDebugTime(metrics, "t_halfgates", secondsSince(tHalf));

    // 5. Normalisation by the mean edge length.
    // Many lengths are taken side by side into a transient array, and
    // summed in edge order either way.
    double sum = 0.0;
    {
        const std::size_t count = edges.size();
        auto lengthOf = [&](std::size_t i) {
            return (positionOf(c, edges[i].vertexA) - positionOf(c, edges[i].vertexB)).norm();
        };
        const int shares = parallelThreads(count, 1u << 14);
        if (shares > 1) {
            const std::unique_ptr<double[]> length(new double[count]);
#pragma omp parallel for schedule(static) num_threads(shares)
            for (std::size_t i = 0; i < count; ++i) length[i] = lengthOf(i);
            for (std::size_t i = 0; i < count; ++i) sum += length[i];
        } else {
            for (std::size_t i = 0; i < count; ++i) sum += lengthOf(i);
        }
    }
    const double mean = edges.empty() ? 0.0 : sum / double(edges.size());
    logInfo(4) << "Using reference (mean) edge length of " << mean << std::endl;
    // Without a usable mean (no edge, or only zero-length ones) the geometry
    // keeps its units.
    c.scale = (mean > 0.0 && std::isfinite(mean) && std::isfinite(1.0 / mean)) ? 1.0 / mean : 1.0;
    if (c.scale != 1.0) scalePositions(*c.positions, c.scale);

    // 6. Virtual edges.
    if (params.collapseUnconnectedVertices && params.collapseDistanceThreshold > 0.0) {
        logInfo(4) << "Finding closeby vertices to add virtual edges." << std::endl;
        const std::size_t before = edges.size();
        const std::vector<double>* uvs = texCoordArray<D>(c);
        std::vector<MeshEdge> pairs;
        std::vector<CollapseEdge> candidates;
        CopyJoinScratch copyJoin;
        const bool hadRings = !c.ringNext.empty();
        auto filter = [&](std::uint32_t shift, std::size_t cornerBegin, std::size_t cornerEnd) {
            candidates.clear();
            for (const MeshEdge& p : pairs)
                candidates.push_back(CollapseEdge{0, p.lowVertex + shift, p.highVertex + shift, -1});
            // Copies across a kept material border that only rounding keeps
            // apart become seam copies first, as coincident ones are.
            if (params.preserveMaterialBorders)
                joinCopiesAcrossLabels(c, candidates.data(), candidates.data() + candidates.size(), cornerBegin,
                                       cornerEnd, copyJoin);
            filterVirtualEdges(c, candidates.data(), candidates.data() + candidates.size(), edges, uvs);
        };
        if (c.partCoordEnds) {
            std::uint32_t prev = 0;
            for (std::size_t i = 0; i < c.partCoordEnds->size(); ++i) {
                const std::uint32_t end = (*c.partCoordEnds)[i];
                std::vector<double> part(c.positions->begin() + prev, c.positions->begin() + end);
                pairs.clear();
                findCloseVertexPairs(part, pairs, params.collapseDistanceThreshold);
                const bool ends = c.partCornerEnds && i < c.partCornerEnds->size();
                const std::size_t cornerEnd = ends ? (*c.partCornerEnds)[i] : c.indices->size();
                const std::size_t cornerBegin = ends && i > 0 ? (*c.partCornerEnds)[i - 1] : 0;
                filter(prev / 3, cornerBegin, cornerEnd);
                prev = end;
            }
        } else {
            findCloseVertexPairs(*c.positions, pairs, params.collapseDistanceThreshold);
            filter(0, 0, c.indices->size());
        }
        normalizeEdgeList(edges);
        const std::size_t added = edges.size() - std::min(edges.size(), before);
        recordDebugStat(metrics, "countVirtualEdges", added);
        logInfo(4) << "Added " << added << " virtual edges." << std::endl;
        // Links the join made where there were none, on huge pages as the others.
        if (!hadRings && !c.ringNext.empty()) moveToHugePages(c.ringNext);
    }

    // 7. Set-up.
    // The surface to keep is sampled and its tree built beside the stages
    // up to the edge lists, which read the positions and corners but write
    // neither (the bound is first read by the first collapse). Half the team
    // goes to the bound and the rest stays with the stages, so that together
    // they ask for no more threads than the team had (with a third, the
    // stages waited 6 to 11 ms for the bound on 14 and 15 threads; with half,
    // not at all). Inside a caller's parallel
    // region, whose threads have the processors, all stays on this thread.
    std::optional<SideTask> boundSetUp;
    std::optional<TeamShare> stagesTeam;
    if (params.keepSurface && F0_ >= kLoadAwareFrom && omp_get_max_threads() >= 2 && !omp_in_parallel()) {
        const int team = omp_get_max_threads(), side = std::max(1, team / 2);
        stagesTeam.emplace(team - side);
        boundSetUp.emplace(side, [this, &c] { bound_.setUp(c); });
    }
    logInfo(4) << "Setting up collapsable edges and vertices." << std::endl;
    const std::size_t E = edges.size();
    std::vector<CollapseCandidate>& queue = queue_;
    // Room for the purges' limit; the initial candidates' part is faulted in ahead.
    reserveWithHugePages(queue, std::size_t(1.2 * double(E)), E);
    queueLimit_ = std::uint64_t(1.1 * double(E));
    params.qualityWeight = std::min(std::max(params.qualityWeight, 0.0), 1.0);

    // Texture-chart borders, or without texture coordinates the mesh's open
    // borders, which the placements keep in place. The chart borders come
    // first: where a seam turns, its copies' quadrics differ.
    if constexpr (Variant<D>::kTexCoords) classifyTexCoordBorders(c);

    // 8. Initial quadrics.
    if (params.useQuadrics) {
        logInfo(4) << "Computing initial quadrics." << std::endl;
        computeInitialQuadrics<D>(c);
    }

    if constexpr (!Variant<D>::kTexCoords && Variant<D>::kHoldsBorders) classifyOpenBorders(c, Variant<D>::kNormals);
    if constexpr (D == 3) copyBorderClassesToQuadrics(c);

    // 9. Initial costs; edges join their vertices' lists after all are costed.
    logInfo(4) << "Initializing edges." << std::endl;
    // Each edge's cost reads the context only, so the edges are costed side
    // by side, each into its own slot.
    queue.resize(E);
    {
        std::exception_ptr failure;
#pragma omp parallel for schedule(static) num_threads(parallelThreads(E, 1u << 12))
        for (std::size_t i = 0; i < E; ++i) {
            try {
                CollapseEdge& e = edges[i];
                queue[i] = CollapseCandidate{&e, e.stamp, queueCost(collapseCandidateCost<D>(e, c))};
            } catch (...) {
#pragma omp critical(tsnDecimationCostFailure)
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }
    heapifyCollapseQueue(queue);
    // Each list is reserved at its final length, in vertex order, out of one
    // block with room for the lists that grow in merges, so that the lists of
    // neighbouring vertices lie side by side and none is reallocated while it
    // fills. The vertex records give their lists back before the block goes.
    edgeLists_.block.reserve(12 * (2 * edges.size() + V0));
    // The lists fill in edge order. Each thread owns a contiguous share of
    // the vertices and walks all edges, counting and then appending only at
    // the ends it owns; the lists are reserved in between, in vertex order.
    {
        std::vector<std::uint32_t> degree(V0, 0);
        const int shares = parallelThreads(edges.size(), 1u << 13);
#pragma omp parallel num_threads(shares)
        {
            // As many shares as the team has threads (see above).
            const int team = omp_get_num_threads(), k = omp_get_thread_num();
            const auto first = std::uint32_t(shareStart(V0, k, team));
            const auto last = std::uint32_t(shareStart(V0, k + 1, team));
            auto owned = [&](std::uint32_t v) { return v >= first && v < last; };
            for (const CollapseEdge& e : edges) {
                if (owned(e.vertexA)) ++degree[e.vertexA];
                if (owned(e.vertexB)) ++degree[e.vertexB];
            }
#pragma omp barrier
#pragma omp master
            for (std::uint64_t v = 0; v < V0; ++v) c.vertices[v].edges.reserve(degree[v]);
#pragma omp barrier
            for (CollapseEdge& e : edges) {
                if (owned(e.vertexA)) c.vertices[e.vertexA].edges.push_back(&e);
                if (owned(e.vertexB)) c.vertices[e.vertexB].edges.push_back(&e);
            }
        }
    }

    c.triangleRemoved.assign(F0_, false);

    // 10. The surface to keep, sampled from the cleaned input.
    stagesTeam.reset();
    if (params.keepSurface) {
        if (boundSetUp)
            boundSetUp->wait();
        else
            bound_.setUp(c);
        c.surfaceBound = &bound_;
        if (!params.collapseUnconnectedVertices && !c.ringNext.empty()) {
            coincident_.setUp(c);
            c.coincident = &coincident_;
        }
    }

    interval_ = std::max<std::uint64_t>(std::uint64_t(0.1 * double(V0)), 1000);
    faces_ = params.targetKind == 1;
    logInfo(4) << "Set up in " << secondsSince(start_) << "s on up to " << omp_get_max_threads() << " threads."
               << std::endl;
    logInfo(4) << "Start collapsing." << std::endl;
}

// The edge lists of the front candidate's ends, which its collapse walks
// first: asked for before the pop, so that they arrive while the queue is
// sifted (the front's edge and vertex records were asked for during the
// collapse before).
inline void prefetchFrontEdgeLists(const DecimationContext& c, const std::vector<CollapseCandidate>& queue) {
    if (queue.empty()) return;
    const CollapseEdge* edge = queue.front().edge;
    if (!isLive(*edge) || edge->stamp != queue.front().stamp) return;
    prefetchEdgeLists(c, edge->vertexA, edge->vertexB);
}

// 10-11. Collapsing.
template <int D>
void EdgeCollapseRun<D>::collapseTo(std::uint64_t count, SimplificationProgressUpdate* progress) {
    DecimationContext& c = c_;
    const DecimationParams& params = *c.params;
    std::vector<CollapseCandidate>& queue = queue_;
    std::deque<CollapseCandidate>& retry = retry_;
    // The queue's purges, as the set-up's loops.
    std::optional<LoadAwareThreads> team;
    if (F0_ >= kLoadAwareFrom) team.emplace();
    for (;;) {
        const std::uint64_t current = faces_ ? F_ : R_;
        if (!(current > count) || (queue.empty() && retry.empty())) break;
        CollapseCandidate candidate;
        bool retried = false;
        if ((queue.empty() || sinceRetry_ > 50) && !retry.empty()) {
            candidate = retry.front();
            retry.pop_front();
            sinceRetry_ = 0;
            retried = true;
        } else {
            prefetchFrontEdgeLists(c, queue);
            candidate = popCollapseCandidate(queue);
        }
        if (candidate.stamp != candidate.edge->stamp) continue;
        std::uint64_t rv = 0, rf = 0, ru = 0;
        if (tryCollapseEdge<D>(*candidate.edge, c, queue, rv, rf, ru)) {
            V_ -= std::min(V_, rv);
            F_ -= std::min(F_, rf);
            const std::uint64_t dr = params.referenceVertexCount ? ru : rv;
            R_ -= std::min(R_, dr);
            ++sinceLastPurge_;
            const bool intervalReached = sinceLastPurge_ >= interval_;
            if (intervalReached || queue.size() > queueLimit_) {
                purgeCollapseQueue(queue);
                if (intervalReached) {
                    interval_ = std::max<std::uint64_t>(std::uint64_t(0.1 * double(V_)), 1000);
                    sinceLastPurge_ = 0;
                }
            }
            if (retried) {
                ++fromRetry_;
            } else {
                ++fromQueue_;
                ++sinceRetry_;
            }
            if (progress) progress->update(faces_ ? F_ : V_);
        } else if (retry.empty()) {
            if (!(retried && queue.empty())) retry.push_back(candidate);
        }
    }
}

// 12. Report.
template <int D>
void EdgeCollapseRun<D>::report() const {
    DecimationParams& params = *c_.params;
    if (faces_ && F_ <= params.target) {
        logInfo(4) << "Target number of max. " << params.target << " faces reached (" << F_ << ")" << std::endl;
    } else if (!faces_ && R_ <= params.target) {
        logInfo(4) << "Target number of max. " << params.target << " vertices reached (" << R_ << ")" << std::endl;
    } else {
        logInfo(4) << "No edges left to collapse." << std::endl;
        logInfo(3) << std::endl;
        const std::uint64_t count = faces_ ? F_ : R_;
        const std::uint64_t initial = faces_ ? F0_ : V0_;
        const std::uint64_t percent = initial ? count * 100 / initial : 0;
        logWarning(3) << "Could not reach the decimation target. Final " << (faces_ ? "face" : "vertex") << " count "
                      << count << " (" << percent << "%)." << std::endl;
        if (bound_.refusals() > 0 || c_.openingRefusals > 0) {
            logInfo(3) << "Stopped at " << count << " " << (faces_ ? "faces" : "vertices")
                       << " to keep the surface: every further collapse would leave less than 95 % or more than "
                          "105 % of its area, or more than 0.1 % of it farther than 1 % of the bounding-box diagonal "
                          "from the result, or more than 0.1 % of the result that far from it"
                       << (c_.openingRefusals > 0 ? ", or open an edge where it was closed." : ".") << std::endl;
        } else {
            logInfo(3) << "Caused by geometry, topology or material preservation constraints." << std::endl;
        }
    }
    if (bound_.active())
        logInfo(4) << "Surface kept: " << bound_.areaKept() << " of the area, " << bound_.farSamples()
               << " samples beyond the bound." << std::endl;
    logInfo(4) << "Reported numbers: " << R_ << " vertices(" << V_ << "), " << F_ << " triangles." << std::endl;
    params.resultCount = faces_ ? F_ : R_;
}

// 13-15. Result.
template <int D>
void EdgeCollapseRun<D>::finish(Metrics* metrics) {
    DecimationContext& c = c_;
    logInfo(4) << "Finished collapsing. Setting up result." << std::endl;
    const Clock::time_point tResult = Clock::now();
    std::deque<CollapseCandidate>().swap(retry_);
    std::vector<CollapseCandidate>().swap(queue_);
    c.surfaceBound = nullptr;
    bound_ = SurfaceBound();
    c.coincident = nullptr;
    coincident_ = CoincidentVertices();
    std::vector<bool>().swap(c.triangleRemoved);
    if (c.scale != 1.0) scalePositions(*c.positions, 1.0 / c.scale);
    assembleDecimationResult<D>(c, F_, nullptr);
    // The edge records are freed after the result: the vertex records point at them.
    c.vertices.clear();
    std::vector<std::uint32_t>().swap(c.mergedInto);
    std::vector<std::uint8_t>().swap(c.texBorder);
    std::vector<std::uint8_t>().swap(c.seamRuns);
    std::vector<CollapseEdge>().swap(edges_);
    logInfo(4) << "Computed result, " << secondsSince(tResult) << "s" << std::endl;
    logInfo(4) << "Finished, took " << secondsSince(start_) << "s" << std::endl;
    logInfo(4) << c.positions->size() / 3 << " vertices, " << c.indices->size() / 3 << " triangles." << std::endl;
    recordCounters(metrics);
}

template <int D>
void EdgeCollapseRun<D>::copyResult(DecimationResultArrays& out) const {
    // The positions go back to the input's units before the result is read
    // from them, as finish does, so that its tests for coincident corners
    // see the same numbers.
    if (c_.scale != 1.0) {
        std::vector<double> positions = *c_.positions;
        scalePositions(positions, 1.0 / c_.scale);
        collectDecimationResult<D>(c_, positions, F_, out);
    } else {
        collectDecimationResult<D>(c_, *c_.positions, F_, out);
    }
}

// 16. Counters.
template <int D>
void EdgeCollapseRun<D>::recordCounters(Metrics* metrics) const {
    recordDebugStat(metrics, "countCollapses", fromQueue_);
    recordDebugStat(metrics, "countRetriedCollapses", fromRetry_);
    recordDebugStat(metrics, "countFailedCollapses", 0);
}

} // namespace edge_collapse_run

using edge_collapse_run::EdgeCollapseRun;

template <int D>
void runEdgeCollapse(Status& status, DecimationContext& c, SimplificationProgressUpdate* progress, Metrics* metrics) {
    EdgeCollapseRun<D> run(c, metrics);
    Status stageStatus;
    for (const DecimationStage& stage : *c.stages) {
        run.collapseTo(stage.count, progress);
        if (stage.fileName) {
            const Status saved = assembleDecimationResult<D>(c, run.faceCount(), stage.fileName);
            if (!saved.ok() && stageStatus.ok()) stageStatus = saved;
        }
    }
    run.report();
    run.finish(metrics);
    status = stageStatus.ok() ? Status() : Status(4, stageStatus.message());
}

// Each dimension's run is compiled in its own file (EdgeCollapseDriver<D>.cpp).
extern template class edge_collapse_run::EdgeCollapseRun<3>;
extern template class edge_collapse_run::EdgeCollapseRun<5>;
extern template class edge_collapse_run::EdgeCollapseRun<6>;
extern template class edge_collapse_run::EdgeCollapseRun<8>;

} // namespace tsn
