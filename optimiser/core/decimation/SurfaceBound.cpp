#include "decimation/SurfaceBound.h"

#include "decimation/CollapseGraph.h"
#include "decimation/VariantAccess.h"

#include "base/HugePages.h"
#include "base/ParallelWork.h"
#include "base/TriangleDistance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

namespace tsn {
namespace {

using Vec = Eigen::Vector3d;

// Shares of the allowed distance: a triangle is measured against the input
// once its bound passes kMeasureFrom (the whole allowed distance: below it
// no point of it can be far); its grid leaves at most kGridReach between
// its points; a point is taken as near once a triangle of the input lies
// within kCloseEnough (that distance then stands for its own). After a
// measurement a flat triangle's bound is about kGridReach: later moves of
// about kMeasureFrom - kGridReach pass before the next.
constexpr double kMeasureFrom = 1.0, kGridReach = 0.5, kCloseEnough = 0.2;

// Inlined into the loops over samples, where it is called once per sample
// and triangle.
[[gnu::always_inline]] inline double squaredDistanceToTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    return offsetFromTriangle(p, a, b, c).squaredNorm();
}

[[gnu::always_inline]] inline double triangleArea(const Vec& a, const Vec& b, const Vec& c) {
    return 0.5 * (b - a).cross(c - a).norm();
}

} // namespace

double SurfaceBound::weightOf(std::uint32_t t) const {
    if (partWeight_.empty()) return 1.0;
    const auto at = std::upper_bound(partWeight_.begin(), partWeight_.end(), 3 * t,
                                     [](std::uint32_t corner, const auto& part) { return corner < part.first; });
    return at == partWeight_.end() ? 1.0 : at->second;
}

void SurfaceBound::setUp(DecimationContext& c) {
    const std::vector<double>& positions = *c.positions;
    const std::vector<std::uint32_t>& idx = *c.indices;
    const std::size_t triangles = idx.size() / 3;
    if (triangles == 0 || positions.empty()) return;
    const std::vector<double>* weights = c.params ? c.params->partWeights : nullptr;
    if (weights && c.partCornerEnds && weights->size() == c.partCornerEnds->size()) {
        bool uniform = true;
        for (std::size_t p = 0; p < weights->size(); ++p) {
            const double w = (*weights)[p];
            partWeight_.emplace_back((*c.partCornerEnds)[p], std::isfinite(w) && w > 0.0 ? w : 1.0);
            uniform = uniform && partWeight_.back().second == 1.0;
        }
        if (uniform) partWeight_.clear();
    }
    Vec lo = Vec::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
    for (std::size_t v = 0; v < positions.size() / 3; ++v) {
        const Vec p(positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
        lo = lo.cwiseMin(p);
        hi = hi.cwiseMax(p);
    }
    const double diagonal = (hi - lo).norm();
    auto corner = [&](std::size_t t, int k) {
        const double* p = positions.data() + 3 * std::size_t(idx[3 * t + std::size_t(k)]);
        return Vec(p[0], p[1], p[2]);
    };
    // Many triangles' areas are taken side by side into a transient array
    // (left uninitialised: the threads fault its pages in as they fill it);
    // both sums below take them in triangle order either way.
    std::unique_ptr<double[]> area;
    const int shares = parallelThreads(triangles, 1u << 14);
    if (shares > 1) {
        area.reset(new double[triangles]);
#pragma omp parallel for schedule(static) num_threads(shares)
        for (std::size_t t = 0; t < triangles; ++t) area[t] = triangleArea(corner(t, 0), corner(t, 1), corner(t, 2));
    }
    auto areaOf = [&](std::size_t t) {
        return area ? area[t] : triangleArea(corner(t, 0), corner(t, 1), corner(t, 2));
    };
    for (std::size_t t = 0; t < triangles; ++t) area0_ += weightOf(std::uint32_t(t)) * areaOf(t);
    if (!(diagonal > 0.0) || !(area0_ > 0.0) || !std::isfinite(area0_)) return;
    area_ = area0_;
    bound_ = kDiagonalShare * diagonal;
    // 65,536 samples, spread over the triangles by area (systematically, at
    // random places inside them): small models finely sampled (with fewer,
    // 16,384, a 224-triangle model kept the rule by the run's samples but
    // not by 100,000 others), large ones cheap (a collapse hands over only
    // the samples of the triangles it changes, and most triangles of a large
    // model carry none until late in the run). The run spends half the share
    // allowed beyond the bound, so that the rule holds as well for samples
    // drawn otherwise.
    const std::size_t count = 65536;
    farBudget_ = std::uint64_t(0.5 * kFarShare * double(count));
    sample_.reserve(count + 16);
    sampleTriangle_.reserve(count + 16);
    // Read at random by every collapse's evaluation, as the tree's nodes.
    reserveWithHugePages(state_, triangles, triangles);
    state_.assign(triangles, TriangleState{kNone, 0, 0});
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double step = area0_ / double(count);
    double carried = 0.5 * step;
    for (std::size_t t = 0; t < triangles; ++t) {
        carried -= weightOf(std::uint32_t(t)) * areaOf(t);
        if (!(carried < 0.0)) continue;
        const Vec a = corner(t, 0), b = corner(t, 1), d = corner(t, 2);
        while (carried < 0.0) {
            carried += step;
            double r1 = unit(random), r2 = unit(random);
            if (r1 + r2 > 1.0) r1 = 1.0 - r1, r2 = 1.0 - r2;
            sample_.push_back(Sample{a + r1 * (b - a) + r2 * (d - a), kNone, 0.0f});
            sampleTriangle_.push_back(std::uint32_t(t));
        }
    }
    for (std::size_t s = sample_.size(); s-- > 0;) {
        const std::uint32_t t = sampleTriangle_[s];
        sample_[s].next = state_[t].head;
        state_[t].head = std::uint32_t(s);
    }
    vertexDistance_.assign(positions.size() / 3, std::numeric_limits<float>::quiet_NaN());
    reachUnit_ = bound_ / 1024.0;
    // The areas go before the tree's build takes its own room.
    area.reset();
    input_.setUp(positions, idx);
}

std::uint16_t SurfaceBound::packReach(double reach) const {
    const double units = std::ceil(reach / reachUnit_);
    return units < 65535.0 ? std::uint16_t(std::max(units, 0.0)) : std::uint16_t(65535);
}

float SurfaceBound::vertexDistance(std::uint32_t v, const Vec& p, bool moved) {
    if (moved) {
        // The ends of a collapse, and the seam copies that go with them,
        // move to one place: a query depends on the point alone, so the
        // distance measured there for one of them is taken for the others.
        for (const MovedDistance& m : movedDistance_) {
            if (m.vertex == v) return m.distance;
            if (std::memcmp(m.position.data(), p.data(), 3 * sizeof(double)) == 0) {
                const float d = m.distance;
                movedDistance_.push_back(MovedDistance{v, d, p});
                return d;
            }
        }
        const float d = float(input_.distance(p, 2.0 * bound_, kCloseEnough * bound_));
        movedDistance_.push_back(MovedDistance{v, d, p});
        return d;
    }
    float& kept = vertexDistance_[v];
    if (std::isnan(kept)) kept = float(input_.distance(p, 2.0 * bound_, kCloseEnough * bound_));
    return kept;
}

void SurfaceBound::measureAgainstInput(const Vec* corners, const float* cornerDistances, float& reach,
                                       std::uint8_t& farPart) {
    const double longest =
        std::sqrt(std::max({(corners[1] - corners[0]).squaredNorm(), (corners[2] - corners[1]).squaredNorm(),
                            (corners[0] - corners[2]).squaredNorm()}));
    // No point of a triangle lies farther than its longest side over sqrt 3
    // from all its corners, and the distance from the input changes no
    // faster than the point moves: the corners alone bound the triangle
    // when that leaves room.
    const double nearest = std::max({double(cornerDistances[0]), double(cornerDistances[1]), double(cornerDistances[2])});
    int far = 0;
    for (int k = 0; k < 3; ++k) far += double(cornerDistances[k]) > bound_ ? 1 : 0;
    double bound = nearest + longest / std::sqrt(3.0);
    if (bound <= kMeasureFrom * bound_) {
        reach = float(bound);
        farPart = 0;
        return;
    }
    // Else a grid of n steps a side, whose points lie no farther than
    // longest / (n sqrt 3) from any point of the triangle.
    const int n = int(std::clamp(std::ceil(longest / (kGridReach * bound_ * std::sqrt(3.0))), 2.0, 8.0));
    const double cutoff = 2.0 * bound_;
    double farthest = nearest;
    int points = 3;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; i + j <= n; ++j) {
            if ((i == 0 && j == 0) || (i == n && j == 0) || (i == 0 && j == n)) continue;
            const double u = double(i) / n, v = double(j) / n;
            const Vec q = corners[0] + u * (corners[1] - corners[0]) + v * (corners[2] - corners[0]);
            // The input lies no farther from q than from the nearest corner
            // plus the way there: that prunes the walk.
            double reachable = cutoff;
            for (int k = 0; k < 3; ++k)
                reachable = std::min(reachable, double(cornerDistances[k]) + (q - corners[k]).norm());
            const double d = input_.distance(q, reachable, kCloseEnough * bound_);
            farthest = std::max(farthest, d);
            ++points;
            far += d > bound_ ? 1 : 0;
        }
    }
    reach = float(farthest + longest / (double(n) * std::sqrt(3.0)));
    farPart = std::uint8_t(std::lround(255.0 * double(far) / double(points)));
}

bool SurfaceBound::admits(DecimationContext& c, const std::vector<Move>& moves,
                          const std::vector<std::vector<std::uint32_t>>& removed, std::size_t lists,
                          const std::vector<std::uint32_t>* around) {
    if (!active()) return true;
    std::vector<std::uint32_t>& idx = *c.indices;
    // The triangles around the moved vertices, and those removed, each once
    // in increasing order, with whether the collapse removes them: met as
    // keys (the number and that bit), sorted and merged.
    TriangleState* state = state_.data();
    changedKeys_.clear();
    const std::vector<bool>& taken = c.triangleRemoved;
    auto meet = [this, &taken](std::uint32_t t) {
        if (!(t < taken.size() && taken[t])) changedKeys_.push_back(std::uint64_t(t) << 1);
    };
    if (around) {
        for (std::uint32_t t : *around) meet(t);
    } else {
        for (const Move& m : moves) {
            for (const CollapseEdge* x : c.vertices[m.vertex].edges) {
                if (isLive(*x) && isReal(*x)) forEachEdgeTriangle(c, *x, meet);
            }
        }
    }
    for (std::size_t i = 0; i < lists; ++i)
        for (std::uint32_t t : removed[i]) changedKeys_.push_back(std::uint64_t(t) << 1 | 1u);
    std::sort(changedKeys_.begin(), changedKeys_.end());
    changed_.clear();
    gone_.clear();
    for (const std::uint64_t key : changedKeys_) {
        const auto t = std::uint32_t(key >> 1);
        const bool removes = (key & 1u) != 0;
        if (!changed_.empty() && changed_.back() == t) {
            gone_.back() = std::uint8_t(gone_.back() | std::uint8_t(removes));
            continue;
        }
        changed_.push_back(t);
        gone_.push_back(std::uint8_t(removes));
    }
    // The first sample of each, which the hand-over below reads after the
    // triangles are weighed: asked for now.
    for (const std::uint32_t t : changed_)
        if (state[t].head != kNone) __builtin_prefetch(sample_.data() + state[t].head);
    auto movedTo = [&](std::uint32_t v, Vec& p) {
        for (const Move& m : moves) {
            if (m.vertex == v) {
                p = m.position;
                return true;
            }
        }
        return false;
    };
    surviving_.clear();
    corners_.clear();
    ownAt_.clear();
    pendingReach_.clear();
    pendingFarPart_.clear();
    movedDistance_.clear();
    double delta = 0.0, outFarDelta = 0.0;
    const double measureFrom = kMeasureFrom * bound_;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
        const std::uint32_t t = changed_[i];
        Vec before[3], after[3];
        std::uint32_t vertex[3];
        bool moved[3];
        double move = 0.0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = mergedRepresentative(c.mergedInto, idx[3 * std::size_t(t) + std::size_t(k)]);
            vertex[k] = v;
            before[k] = positionOf(c, v);
            after[k] = before[k];
            moved[k] = movedTo(v, after[k]);
            if (moved[k]) move = std::max(move, (after[k] - before[k]).squaredNorm());
        }
        const double w = weightOf(t);
        const double areaBefore = w * triangleArea(before[0], before[1], before[2]);
        delta -= areaBefore;
        outFarDelta -= areaBefore * (double(state[t].farPart) / 255.0);
        if (gone_[i]) {
            ownAt_.push_back(kNone);
            continue;
        }
        const double areaAfter = w * triangleArea(after[0], after[1], after[2]);
        delta += areaAfter;
        double reach = unpackReach(state[t].reach) + std::sqrt(move);
        std::uint8_t farPart = 0;
        if (reach > measureFrom) {
            float distances[3], measured = 0.0f;
            for (int k = 0; k < 3; ++k) distances[k] = vertexDistance(vertex[k], after[k], moved[k]);
            measureAgainstInput(after, distances, measured, farPart);
            reach = double(measured);
        }
        outFarDelta += areaAfter * (double(farPart) / 255.0);
        pendingReach_.push_back(packReach(reach));
        pendingFarPart_.push_back(farPart);
        ownAt_.push_back(std::uint32_t(surviving_.size()));
        surviving_.push_back(t);
        corners_.insert(corners_.end(), {after[0], after[1], after[2]});
    }
    // The samples of the changed triangles, each kept by its own triangle
    // while it stays well within the bound, otherwise handed to the nearest
    // triangle left.
    handed_.clear();
    handedDistance_.clear();
    const double keep = 0.25 * bound_ * bound_;
    std::int64_t farDelta = 0;
    for (std::size_t i = 0; i < changed_.size(); ++i) {
        const std::uint32_t t = changed_[i];
        if (state[t].head == kNone) continue;
        const bool survives = ownAt_[i] != kNone;
        const std::size_t ownAt = ownAt_[i];
        for (std::uint32_t s = state[t].head; s != kNone; s = sample_[s].next) {
            const Vec& p = sample_[s].point;
            std::uint32_t best = kNone;
            double bestSq = std::numeric_limits<double>::infinity();
            if (survives) {
                bestSq = squaredDistanceToTriangle(p, corners_[3 * ownAt], corners_[3 * ownAt + 1],
                                                   corners_[3 * ownAt + 2]);
                best = t;
            }
            if (!(bestSq <= keep)) {
                for (std::size_t j = 0; j < surviving_.size(); ++j) {
                    const double d = squaredDistanceToTriangle(p, corners_[3 * j], corners_[3 * j + 1], corners_[3 * j + 2]);
                    if (d < bestSq) {
                        bestSq = d;
                        best = surviving_[j];
                    }
                }
            }
            const float distance = best == kNone ? std::numeric_limits<float>::infinity() : float(std::sqrt(bestSq));
            const bool wasFar = double(sample_[s].distance) > bound_, isFar = double(distance) > bound_;
            farDelta += std::int64_t(isFar) - std::int64_t(wasFar);
            handed_.emplace_back(s, best);
            handedDistance_.push_back(distance);
        }
    }
    const double area = area_ + delta;
    const std::uint64_t far = std::uint64_t(std::int64_t(far_) + farDelta);
    const double outFarArea = std::max(0.0, outFarArea_ + outFarDelta);
    const bool areaHolds = delta >= 0.0 ? area <= kAreaGrown * area0_ : area >= kAreaKept * area0_;
    const bool farHolds = farDelta <= 0 || far <= farBudget_;
    // The output's share beyond the bound, held to half the share allowed
    // like the input's samples; a collapse that lowers it is always let
    // through.
    const bool outFarHolds = outFarDelta <= 0.0 || outFarArea <= 0.5 * kFarShare * area;
    if (!(areaHolds && farHolds && outFarHolds)) {
        ++refusals_;
        return false;
    }
    moved_.clear();
    for (const Move& m : moves) moved_.push_back(m.vertex);
    pendingArea_ = area;
    pendingFar_ = far;
    pendingOutFarArea_ = outFarArea;
    return true;
}

void SurfaceBound::commit() {
    if (!active()) return;
    for (std::uint32_t t : changed_) state_[t].head = kNone;
    for (std::size_t i = 0; i < handed_.size(); ++i) {
        const auto [s, t] = handed_[i];
        sample_[s].distance = handedDistance_[i];
        sampleTriangle_[s] = t;
        if (t == kNone) continue;
        sample_[s].next = state_[t].head;
        state_[t].head = s;
    }
    for (std::size_t i = 0; i < surviving_.size(); ++i) {
        state_[surviving_[i]].reach = pendingReach_[i];
        state_[surviving_[i]].farPart = pendingFarPart_[i];
    }
    // The moved vertices' distances where they stand now: measured, or to
    // be measured when next asked.
    for (std::uint32_t v : moved_) vertexDistance_[v] = std::numeric_limits<float>::quiet_NaN();
    for (const MovedDistance& m : movedDistance_) vertexDistance_[m.vertex] = m.distance;
    area_ = pendingArea_;
    far_ = pendingFar_;
    outFarArea_ = pendingOutFarArea_;
    changed_.clear();
    handed_.clear();
}

} // namespace tsn
