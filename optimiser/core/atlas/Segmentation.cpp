/*
 * Grows charts over the triangles of a mesh from drawn seeds, merges the small ones and writes the
 * result out as Chart objects. segmentCharts drives it: it computes the opposite half-edges, lets
 * Grower label triangles round by round, hands the labels to mergeSmallCharts and then calls
 * buildChartsFromLabels. Within a round each seed has two cost-ordered queues of half-edges, and
 * Grower::process decides for one popped half-edge whether the triangle behind it joins. The seeds
 * share the labels, the per-vertex bit masks and the caller's topology array, so growth is
 * sequential; just the final UV index setup runs in parallel.
 */
#include "atlas/Segmentation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <ostream>

#include "atlas/ChartMerging.h"
#include "base/CoreLog.h"
#include "geometry/Halfedges.h"

namespace tsn {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint32_t kNoChart = 0xFFFFFFFFu;

// A half-edge is named by its corner: k lies in triangle k / 3 and runs from vertex(k) to
// vertex(nextCorner(k)). Stepping wraps inside the triangle, so for k = 5 the next corner is 3 and
// the previous one is 4.
std::size_t nextCorner(std::size_t k) { return 3 * (k / 3) + (k + 1) % 3; }
std::size_t prevCorner(std::size_t k) { return 3 * (k / 3) + (k + 2) % 3; }
double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// halfedge belongs to the chart-side triangle and the candidate is found through its opposite;
// cost is the path cost from the seed to that candidate.
struct QueueEntry {
    std::uint64_t halfedge;
    double cost;
};

// Binary min-heap on cost; a NaN cost sorts as +infinity, so the order stays
// strict whatever the centroids hold.
class CostQueue {
public:
    bool empty() const { return heap_.empty(); }
    void push(std::uint64_t halfedge, double cost) {
        heap_.push_back({halfedge, std::isnan(cost) ? std::numeric_limits<double>::infinity() : cost});
        std::push_heap(heap_.begin(), heap_.end(), later);
    }
    // The queue must not be empty. pop_heap moves the cheapest entry to the back, from where it is
    // taken.
    QueueEntry pop() {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        const QueueEntry top = heap_.back();
        heap_.pop_back();
        return top;
    }

private:
    // The standard heap functions keep the largest element on top, so the comparison is reversed
    // to bring up the smallest cost.
    static bool later(const QueueEntry& a, const QueueEntry& b) { return a.cost > b.cost; }
    std::vector<QueueEntry> heap_;
};

// The growth of one seed during one round. chart stays kNoChart until createChart runs, which may
// never happen if another seed's chart takes the triangle first.
struct SeedState {
    std::uint64_t triangle = 0;
    std::uint32_t chart = kNoChart;
    std::uint32_t bit = 0;
    NormalCone cone;
    CostQueue primitiveQueue;
    CostQueue otherQueue;
};

// Assigns the triangles of one mesh to charts numbered from 0. It keeps references and pointers to
// the constructor's arguments, apart from settings, so these must outlive it. topologyBase_ has to
// be set before grow when the topology array already holds records.
class Grower {
public:
    Grower(const UIntVector& indices, const std::vector<std::uint32_t>& opposite, const std::vector<double>* normals,
           const DoubleVector* centroids, const UIntVector* primitiveIds, std::uint64_t vertexCount,
           std::vector<ChartTopology>& topology, const SegmentationOptions& options,
           const SegmentationSettings& settings)
        : indices_(indices), opposite_(opposite), normals_(normals), centroids_(centroids),
          primitiveIds_(primitiveIds != nullptr && !primitiveIds->empty() ? primitiveIds : nullptr),
          topology_(topology), options_(options), triangleCount_(indices.size() / 3),
          labels_(triangleCount_, kUnassignedTriangle), masks_(vertexCount, 0u) {
        // The budget is nine tenths of the setting, rounded down but at least 1, because 0 means
        // no budget: 10000 gives 9000, and 1 gives 1 instead of 0.
        budget_ = settings.maxPrimitivesPerChart == 0
                      ? 0
                      : std::max<std::uint64_t>(
                            1, static_cast<std::uint64_t>(0.9 * static_cast<double>(settings.maxPrimitivesPerChart)));
        const double cutAngle = settings.cutAngleDeg * kPi / 180.0;
        // The cosine falls steadily only from 0 to pi, so comparing cosines stands for comparing
        // angles just in that range. From pi on the cut-angle test is off.
        cutAngleOn_ = cutAngle < kPi;
        cosCut_ = std::cos(cutAngle);
        coneLimit_ = settings.chartAngleDeg * kPi / 180.0;
    }

    void grow(std::uint64_t seedsPerRound, std::uint64_t progressTotal, CommonProgressUpdate* progress) {
        std::vector<std::uint64_t> seedList;
        // The cursor lives across rounds, so the search for a free triangle goes on where the
        // previous round left it.
        std::uint64_t cursor = 0;
        // At least one seed per round, so every round assigns a triangle.
        const std::uint64_t draws = std::max<std::uint64_t>(1, seedsPerRound);
        while (assigned_ < triangleCount_) {
            pickSeedTriangles(triangleCount_, draws, labels_, seedList, cursor);
            if (seedList.empty()) break;
            round(seedList);
            if (progress != nullptr && progressTotal != 0) {
                progress->update(nullptr, 100.0 * static_cast<double>(assigned_) / static_cast<double>(progressTotal));
            }
        }
    }

    std::vector<std::uint64_t>& labels() { return labels_; }
    std::uint64_t chartCount() const { return seedTriangles_.size(); }

private:
    bool primitivesActive() const { return primitiveIds_ != nullptr; }
    std::uint32_t primitive(std::size_t t) const { return (*primitiveIds_)[t]; }
    bool isBorder(std::size_t h) const { return opposite_[h] == kNoIndex; }
    // Two half-edges that share an ordinary edge point at each other. With three or more the links
    // form a cycle such as 2 to 7 to 9 to 2, where the opposite of the opposite of 2 is 9 and not
    // 2.
    bool isNonManifold(std::size_t h) const {
        const std::uint32_t o = opposite_[h];
        return o != kNoIndex && opposite_[o] != h;
    }
    std::uint32_t vertex(std::size_t k) const { return indices_[k]; }

    // Distance between the two centroids. Without centroids each step costs 1, so the queues order
    // candidates by their number of steps from the seed.
    double stepCost(std::size_t a, std::size_t b) const {
        if (centroids_ == nullptr) return 1.0;
        const DoubleVector& c = *centroids_;
        const double dx = c[3 * a] - c[3 * b], dy = c[3 * a + 1] - c[3 * b + 1], dz = c[3 * a + 2] - c[3 * b + 2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    // Calls visit(x) for every half-edge of h's non-manifold cycle except h.
    template <typename Visit>
    void forCycle(std::size_t h, Visit visit) const {
        std::uint32_t x = opposite_[h];
        // The step limit ends the walk even if the links never lead back to h.
        for (std::size_t step = 0; step < opposite_.size() && x != h && x != kNoIndex; ++step) {
            visit(x);
            x = opposite_[x];
        }
    }

    std::uint64_t cycleMembersIn(std::size_t e, std::uint64_t chart) const {
        std::uint64_t count = 0;
        forCycle(e, [&](std::uint32_t x) { count += labels_[x / 3] == chart ? 1 : 0; });
        return count;
    }

    // Besides setting the bit, this widens the range of vertices that the next round has to clear.
    // v must be below the mesh's vertex count.
    void touch(std::uint32_t v, std::uint32_t bit) {
        masks_[v] |= bit;
        if (!touched_) {
            touchLow_ = touchHigh_ = v;
            touched_ = true;
        } else {
            touchLow_ = std::min(touchLow_, v);
            touchHigh_ = std::max(touchHigh_, v);
        }
    }

    void createChart(SeedState& seed, std::size_t i) {
        const std::uint64_t s = seed.triangle;
        // The chart id is the number of charts created so far, which is why seedTriangles_ must
        // grow right after it is read.
        seed.chart = static_cast<std::uint32_t>(seedTriangles_.size());
        // A mask has 32 bits, and shifting a 32-bit one by 32 or more places is undefined.
        seed.bit = i < 32 ? (1u << i) : 0u;
        seedTriangles_.push_back(s);
        chartTriangles_.push_back(1);
        labels_[s] = seed.chart;
        for (std::size_t k = 0; k < 3; ++k) touch(vertex(3 * s + k), seed.bit);
        ++assigned_;
        // A lone triangle has 3 vertices, 3 edges and 1 face, so its Euler characteristic is 3 - 3
        // + 1 = 1, that of a disc. The record's position must match the chart id, since other
        // methods find it by topologyBase_ plus the id.
        topology_.push_back(ChartTopology{3, 3, 1});
    }

    // h is the half-edge of from, the triangle on the chart's side. Steps within one primitive get
    // their own queue, which is emptied first whatever the costs in the other.
    void pushNeighbour(SeedState& seed, std::size_t h, std::size_t from, std::size_t to, double cost) {
        if (primitivesActive() && primitive(from) == primitive(to)) {
            seed.primitiveQueue.push(h, cost);
        } else {
            seed.otherQueue.push(h, cost);
        }
    }

    bool finished(const SeedState& seed) const {
        // This test must come first, because kNoChart would index far outside the topology array.
        if (seed.chart == kNoChart) return true;
        if (seed.primitiveQueue.empty() && seed.otherQueue.empty()) return true;
        return budget_ != 0 && topology_[topologyBase_ + seed.chart - firstChartOfCall_].faceCount >= budget_;
    }

    // Grows all seeds of the list until each has run out of candidates or reached the budget.
    // Entries still queued then are dropped, and triangles left unassigned wait for a later round.
    void round(const std::vector<std::uint64_t>& seedList) {
        const std::size_t m = seedList.size();
        std::vector<SeedState> seeds(m);
        // Bits are handed out by position in the seed list, so marks of the last round would be
        // taken for vertices of this round's charts. Clearing just the touched range spares a pass
        // over the whole mesh.
        if (touched_) {
            std::fill(masks_.begin() + touchLow_, masks_.begin() + touchHigh_ + 1, 0u);
            touched_ = false;
        }
        for (std::size_t i = 0; i < m; ++i) {
            SeedState& seed = seeds[i];
            seed.triangle = seedList[i];
            const std::uint64_t s = seed.triangle;
            if (labels_[s] != kUnassignedTriangle) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t h = 3 * s + k;
                const std::uint32_t o = opposite_[h];
                if (o == kNoIndex) continue;
                if (labels_[o / 3] != kUnassignedTriangle) continue;
                pushNeighbour(seed, h, s, o / 3, stepCost(o / 3, s));
            }
            if (normals_ != nullptr) {
                for (int j = 0; j < 3; ++j) seed.cone.axis[j] = (*normals_)[3 * s + j];
                seed.cone.halfAngle = 0.0;
            }
            // When interleaving, every seed owns its triangle before any chart grows. Otherwise
            // the chart is created on the seed's first turn below, and an earlier seed may have
            // absorbed the triangle by then.
            if (options_.interleaveGrowth) createChart(seed, i);
        }
        for (;;) {
            bool anyActive = false;
            for (std::size_t i = 0; i < m; ++i) {
                SeedState& seed = seeds[i];
                if (!options_.interleaveGrowth) {
                    const std::uint64_t s = seed.triangle;
                    if (labels_[s] == kUnassignedTriangle) {
                        createChart(seed, i);
                    } else if (labels_[s] != seed.chart) {
                        continue;
                    }
                }
                // Past this point at least one queue holds an entry, which the unconditional pop
                // in the loop relies on.
                if (finished(seed)) continue;
                anyActive = true;
                // A turn takes at least one entry and then empties the primitive queue regardless
                // of the budget, so a chart can end above it. With interleaving the turn stops
                // there and the next seed follows; without it the seed goes on through the other
                // queue until that is empty or the budget is exceeded.
                do {
                    const QueueEntry entry =
                        !seed.primitiveQueue.empty() ? seed.primitiveQueue.pop() : seed.otherQueue.pop();
                    process(seed, entry);
                } while (!seed.primitiveQueue.empty() ||
                         (!options_.interleaveGrowth && !seed.otherQueue.empty() &&
                          (budget_ == 0 || faceCount(seed) <= budget_)));
            }
            if (!anyActive) break;
        }
    }

    std::uint64_t faceCount(const SeedState& seed) const {
        return topology_[topologyBase_ + seed.chart - firstChartOfCall_].faceCount;
    }

    // Tests the triangle t across the entry's half-edge in a fixed order: topology, manifoldness
    // and winding, then angles. A refusal uses up the entry but leaves t unassigned, so another
    // half-edge or a later round can still reach it.
    void process(SeedState& seed, const QueueEntry& entry) {
        const std::size_t h = entry.halfedge;
        const std::uint32_t o = opposite_[h];
        if (o == kNoIndex) return;
        const std::size_t t = o / 3;
        const std::uint64_t c = seed.chart;
        // Entries are not removed when a triangle is taken, so another chart may have claimed t
        // since this one was queued.
        if (labels_[t] != kUnassignedTriangle && labels_[t] != c) return;
        const std::size_t f = h / 3;

        if (labels_[t] == kUnassignedTriangle) {
            // Counts the edges of t that already border the chart; this decides how many edges t
            // would add.
            std::uint64_t shared = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t e = 3 * t + k;
                if (isBorder(e)) continue;
                if (!isNonManifold(e)) {
                    shared += labels_[opposite_[e] / 3] == c ? 1 : 0;
                } else {
                    shared += cycleMembersIn(e, c);
                }
            }
            ChartTopology& topo = topology_[topologyBase_ + c - firstChartOfCall_];
            std::uint64_t v = topo.vertexCount;
            for (std::size_t k = 0; k < 3; ++k) v += (masks_[vertex(3 * t + k)] & seed.bit) == 0 ? 1 : 0;
            // One shared edge leaves two new ones, two leave one, and three leave none.
            const std::uint64_t e = topo.edgeCount + (shared == 2 ? 1 : (shared == 1 ? 2 : 0));
            const std::uint64_t fc = topo.faceCount + 1;
            // Crossing one edge to a new vertex turns 3, 3, 1 into 4, 5, 2 and the sum stays 1. If
            // the third vertex is already in the chart but just one edge is shared, the sum drops
            // to 0: the chart would close into a ring, so t is refused. This holds inside a
            // primitive too.
            if (options_.keepDiscTopology &&
                static_cast<std::int64_t>(v) - static_cast<std::int64_t>(e) + static_cast<std::int64_t>(fc) != 1) {
                return;
            }
            topo = ChartTopology{v, e, fc};
        }

        const bool samePrim = primitivesActive() && primitive(f) == primitive(t);
        if (!manifoldAndWindingAllow(h, o, c)) {
            // Primitive membership waives the angle rules but not this one, so a primitive can end
            // up split between charts.
            if (samePrim) logWarning(3) << "Stopped growing chart inside a primtive..." << std::endl;
            return;
        }

        NormalCone grown;
        bool coneComputed = false;
        if (!samePrim && normals_ != nullptr) {
            const double* nt = normals_->data() + 3 * t;
            const double* nf = normals_->data() + 3 * f;
            if (cutAngleOn_ && dot3(nt, nf) < cosCut_) return;
            const NormalCone& k = seed.cone;
            const double d = dot3(nt, k.axis);
            // Angles are measured from the new normal towards the old axis: the normal sits at 0
            // and the old cone covers theta - halfAngle to theta + halfAngle. The new cone spans
            // both. With theta 0.5 and half-angle 0.2 it covers 0 to 0.7, so the half-angle
            // becomes 0.35 and the axis lies 0.35 from the normal. A normal already inside the
            // cone leaves it unchanged.
            if (std::fabs(d) < 0.9999) {
                const double theta = std::acos(d);
                const double lo = std::fmin(theta - k.halfAngle, -0.0);
                const double hi = std::fmax(theta + k.halfAngle, 0.0);
                grown.halfAngle = (hi - lo) / 2;
                const double s = (hi + lo) / 2;
                const double s1 = std::sin(theta - s), s2 = std::sin(s), st = std::sin(theta);
                // Spherical interpolation at angle s from the normal. It divides by sin(theta),
                // which is why nearly parallel and nearly opposite directions are handled apart.
                for (int j = 0; j < 3; ++j) grown.axis[j] = (s1 * nt[j] + s2 * k.axis[j]) / st;
            } else {
                for (int j = 0; j < 3; ++j) grown.axis[j] = nt[j];
                // Nearly opposite directions have no definite axis between them. The oversized
                // half-angle makes the limit test below refuse t whenever that limit is active.
                grown.halfAngle = d > 0 ? std::fmax(k.halfAngle, 0.0) : kTwoPi;
            }
            coneComputed = true;
            // The limit applies to the full opening of the cone, hence the factor 2.
            if (coneLimit_ < kTwoPi && 2 * grown.halfAngle > coneLimit_) return;
        }
        // t can be queued over several of its edges and may have joined through an earlier entry;
        // adding it again would count it twice.
        if (labels_[t] == c) return;

        // The cone is replaced only once t is accepted. Triangles taken within a primitive leave
        // it as it is, so their normals do not narrow later choices.
        if (coneComputed) seed.cone = grown;
        ++chartTriangles_[c];
        labels_[t] = c;
        for (std::size_t k = 0; k < 3; ++k) touch(vertex(3 * t + k), seed.bit);
        ++assigned_;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t e = 3 * t + k;
            if (e == o) continue;
            const std::uint32_t x = opposite_[e];
            if (x == kNoIndex) continue;
            if (labels_[x / 3] != kUnassignedTriangle) continue;
            // Costs add up along the path, so the queue favours triangles near the seed as
            // measured across the surface.
            pushNeighbour(seed, e, t, x / 3, entry.cost + stepCost(t, x / 3));
        }
    }

    // The non-manifold rule (steps over o, next(o), prev(o)) and the winding
    // rule of the shared edge and of t's two other edges.
    bool manifoldAndWindingAllow(std::size_t h, std::size_t o, std::uint64_t c) const {
        // The count leaves out e itself. Across o it includes h, so a value above 1 means that two
        // chart triangles already meet at the edge and t would be the third.
        for (std::size_t e : {o, nextCorner(o), prevCorner(o)}) {
            if (isNonManifold(e) && cycleMembersIn(e, c) > 1) return false;
        }
        // Neighbours with the same winding run along their shared edge in opposite directions: if
        // h goes from vertex 4 to 9, o must go from 9 to 4.
        if (!(vertex(h) == vertex(nextCorner(o)) && vertex(nextCorner(h)) == vertex(o))) return false;
        auto consistent = [&](std::size_t e, std::size_t x) {
            return vertex(e) == vertex(nextCorner(x)) && vertex(nextCorner(e)) == vertex(x);
        };
        // t may also touch the chart along its two other edges, and a flipped neighbour there is
        // just as unacceptable. Neighbours outside the chart do not matter.
        for (std::size_t e : {nextCorner(o), prevCorner(o)}) {
            if (isBorder(e)) continue;
            if (!isNonManifold(e)) {
                const std::uint32_t x = opposite_[e];
                if (labels_[x / 3] == c && !consistent(e, x)) return false;
            } else {
                bool ok = true;
                forCycle(e, [&](std::uint32_t x) {
                    if (labels_[x / 3] == c && !consistent(e, x)) ok = false;
                });
                if (!ok) return false;
            }
        }
        return true;
    }

    const UIntVector& indices_;
    const std::vector<std::uint32_t>& opposite_;
    const std::vector<double>* normals_;
    const DoubleVector* centroids_;
    const UIntVector* primitiveIds_;
    std::vector<ChartTopology>& topology_;
    const SegmentationOptions& options_;
    // Must stay declared before labels_, whose initialiser uses it; members are initialised in
    // order of declaration.
    std::size_t triangleCount_;
    std::vector<std::uint64_t> labels_;
    // One word per mesh vertex; bit i is set once the chart of the round's seed i contains the
    // vertex.
    std::vector<std::uint32_t> masks_;
    std::uint32_t touchLow_ = 0, touchHigh_ = 0;
    bool touched_ = false;
    std::vector<std::uint64_t> seedTriangles_;
    std::vector<std::uint64_t> chartTriangles_;
    std::uint64_t assigned_ = 0;
    std::uint64_t budget_ = 0;
    bool cutAngleOn_ = true;
    double cosCut_ = 0.0;
    double coneLimit_ = 0.0;

public:
    // Index of this call's first topology record in the caller's array.
    std::size_t topologyBase_ = 0;
    std::uint64_t firstChartOfCall_ = 0;
};

} // namespace

void initChartUVIndices(Chart& chart) {
    const UIntVector& ids = chart.vertexIndices;
    // A chart without corners keeps its UV arrays untouched.
    if (ids.empty()) return;
    chart.uvIndices = ids;
    std::vector<std::uint32_t> distinct(ids.begin(), ids.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (std::uint32_t& v : chart.uvIndices) {
        // The position in the sorted distinct ids is the new index: corners 7, 3, 9, 9, 3, 12
        // become 1, 0, 2, 2, 0, 3, with four UV vertices and eight coordinates.
        v = static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), v) - distinct.begin());
    }
    chart.uvs.resize(2 * distinct.size(), 0.0);
}

void buildChartsFromLabels(const UIntVector& indices, ChartList& charts, UIntVector* triangleOrder,
                           std::uint64_t chartCount, const std::vector<std::uint64_t>& labels) {
    // Labels count from 0 for this mesh, so they are offset by the number of charts already in the
    // list.
    const std::size_t first = charts.size();
    const std::size_t n = indices.size() / 3;
    for (std::uint64_t j = 0; j < chartCount; ++j) charts.append(Chart::create());
    std::vector<std::vector<std::uint32_t>> lists(triangleOrder != nullptr ? chartCount : 0);
    for (std::size_t t = 0; t < n; ++t) {
        Chart& chart = charts.at(first + labels[t]);
        for (std::size_t k = 0; k < 3; ++k) chart.vertexIndices.push_back(indices[3 * t + k]);
        if (triangleOrder != nullptr) lists[labels[t]].push_back(static_cast<std::uint32_t>(t));
    }
    if (triangleOrder != nullptr) {
        triangleOrder->clear();
        triangleOrder->reserve(n);
        // Labels 1, 0, 1 give the order 1, 0, 2. Position i of the order thus matches the i-th
        // triangle read from the new charts' vertexIndices.
        for (const auto& list : lists) {
            for (std::uint32_t t : list) triangleOrder->push_back(t);
        }
    }
}

void segmentCharts(const UIntVector& indices, const std::vector<double>* triangleNormals,
                   const std::vector<double>* triangleAreas, const DoubleVector& /*positions*/,
                   const DoubleVector* triangleCentroids, const UIntVector* primitiveIds,
                   std::uint64_t meshVertexCount, ChartList& charts, UIntVector* triangleOrder,
                   std::vector<ChartTopology>& topology, const SegmentationOptions& options,
                   const SegmentationSettings& settings, bool keepExistingCharts,
                   std::uint64_t& processedTriangles, std::uint64_t progressTotal, CommonProgressUpdate* progress,
                   bool initUVIndices, Metrics* metrics) {
    if (!keepExistingCharts) charts.clear();
    if (!charts.isCreated()) charts.create();
    processedTriangles = 0;
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(indices, meshVertexCount, opposite, nullptr);
    const std::uint64_t n = indices.size() / 3;

    Grower grower(indices, opposite, triangleNormals, triangleCentroids, primitiveIds, meshVertexCount, topology,
                  options, settings);
    // The caller's array may hold records from earlier meshes; this call's chart 0 gets the record
    // after them.
    grower.topologyBase_ = topology.size();
    if (n >= 1) grower.grow(options.seedsPerRound, progressTotal, progress);
    processedTriangles += n;
    std::uint64_t chartCount = grower.chartCount();
    // Kept for the log line, as chartCount is the merged count by then. The topology records are
    // not passed to the merge, so they stay numbered by grown chart and must not be indexed by
    // final chart.
    const std::uint64_t before = chartCount;
    recordDebugStat(metrics, "numChartsBeforeMerge", before);
    std::vector<std::uint64_t>& labels = grower.labels();
    if (chartCount > 0) {
        mergeSmallCharts(indices, opposite, labels, chartCount, triangleNormals, triangleAreas,
                         options.minDesiredChartCount, settings.cutAngleDeg, settings.chartAngleDeg, metrics);
    } else {
        recordDebugStat(metrics, "countSmallChartsMergeRounds", 0);
    }
    logInfo(4) << "Optimization reduced chart count to " << chartCount << " (by " << (before - chartCount) << ")"
               << std::endl;
    buildChartsFromLabels(indices, charts, triangleOrder, chartCount, labels);

    if (initUVIndices) {
        // Covers the whole list, so charts kept from earlier calls have their UV indices set again
        // as well.
        const std::int64_t count = static_cast<std::int64_t>(charts.size());
        std::exception_ptr failure;
        bool failed = false;
#pragma omp parallel for schedule(static)
        for (std::int64_t i = 0; i < count; ++i) {
            bool skip = false;
#pragma omp atomic read
            skip = failed;
            if (skip) continue;
            // An exception must not leave an OpenMP parallel region. The first one is stored and
            // rethrown after the loop, and the flag makes the remaining iterations skip their
            // work, since a parallel loop cannot be left with break.
            try {
                initChartUVIndices(charts.at(static_cast<std::size_t>(i)));
            } catch (...) {
#pragma omp critical
                {
                    if (!failure) failure = std::current_exception();
#pragma omp atomic write
                    failed = true;
                }
            }
        }
        if (failure) std::rethrow_exception(failure);
    }
}

} // namespace tsn
