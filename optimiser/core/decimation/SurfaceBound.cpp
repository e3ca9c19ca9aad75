#include "decimation/SurfaceBound.h"

#include "decimation/CollapseGraph.h"
#include "decimation/VariantAccess.h"

#include "base/ParallelWork.h"
#include "base/TriangleDistance.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace tsn {
namespace {

using Vec = Eigen::Vector3d;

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
    slot_.assign(triangles, Slot{kNone, 0u});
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
        sample_[s].next = slot_[t].head;
        slot_[t].head = std::uint32_t(s);
    }
}

bool SurfaceBound::admits(DecimationContext& c, const std::vector<Move>& moves,
                          const std::vector<std::vector<std::uint32_t>>& removed, std::size_t lists,
                          const std::vector<std::uint32_t>* around) {
    if (!active()) return true;
    std::vector<std::uint32_t>& idx = *c.indices;
    // The triangles around the moved vertices, and those removed, each once
    // (marked with this evaluation's stamp: changed, or changed and removed),
    // in increasing order.
    if (stamp_ >= kNone - 2) {
        for (Slot& slot : slot_) slot.mark = 0;
        stamp_ = 0;
    }
    stamp_ += 2;
    const std::uint32_t seen = stamp_, gone = stamp_ + 1;
    Slot* slot = slot_.data();
    changed_.clear();
    auto meet = [this, slot, seen](std::uint32_t t) {
        if (slot[t].mark >= seen) return;
        slot[t].mark = seen;
        changed_.push_back(t);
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
    for (std::size_t i = 0; i < lists; ++i) {
        for (std::uint32_t t : removed[i]) {
            if (slot[t].mark < seen) changed_.push_back(t);
            slot[t].mark = gone;
        }
    }
    std::sort(changed_.begin(), changed_.end());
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
    double delta = 0.0;
    for (std::uint32_t t : changed_) {
        Vec before[3], after[3];
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = mergedRepresentative(c.mergedInto, idx[3 * std::size_t(t) + std::size_t(k)]);
            before[k] = positionOf(c, v);
            after[k] = before[k];
            movedTo(v, after[k]);
        }
        const double w = weightOf(t);
        delta -= w * triangleArea(before[0], before[1], before[2]);
        if (slot[t].mark == gone) {
            ownAt_.push_back(kNone);
            continue;
        }
        delta += w * triangleArea(after[0], after[1], after[2]);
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
        if (slot[t].head == kNone) continue;
        const bool survives = ownAt_[i] != kNone;
        const std::size_t ownAt = ownAt_[i];
        for (std::uint32_t s = slot[t].head; s != kNone; s = sample_[s].next) {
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
    const bool areaHolds = delta >= 0.0 || area >= kAreaKept * area0_;
    const bool farHolds = farDelta <= 0 || far <= farBudget_;
    if (!(areaHolds && farHolds)) {
        ++refusals_;
        return false;
    }
    pendingArea_ = area;
    pendingFar_ = far;
    return true;
}

void SurfaceBound::commit() {
    if (!active()) return;
    for (std::uint32_t t : changed_) slot_[t].head = kNone;
    for (std::size_t i = 0; i < handed_.size(); ++i) {
        const auto [s, t] = handed_[i];
        sample_[s].distance = handedDistance_[i];
        sampleTriangle_[s] = t;
        if (t == kNone) continue;
        sample_[s].next = slot_[t].head;
        slot_[t].head = s;
    }
    area_ = pendingArea_;
    far_ = pendingFar_;
    changed_.clear();
    handed_.clear();
}

} // namespace tsn
