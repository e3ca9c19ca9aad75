#pragma once
// The surface a decimation must keep: at least 95 % of the input's area, and
// at most 0.1 % of the input's sampled surface farther than 1 % of its
// bounding-box diagonal from the output. Area-weighted samples of the input
// are each carried by one current triangle with a bound on their distance
// from it (the distance to that triangle, which the output surface can only
// undercut). A collapse hands over the samples of the triangles it changes to
// the nearest of those it leaves, and is admitted only when the area and the
// share of samples beyond the bound still keep the rule: collapses that would
// tear the surface open, fold a thin shell onto itself or pull a seam away are
// refused, and a run that cannot go on without them ends where it is.
#include "decimation/DecimationContext.h"

#include <Eigen/Dense>

#include <cstdint>
#include <limits>
#include <vector>

namespace tsn {

class SurfaceBound {
public:
    static constexpr double kAreaKept = 0.95;
    static constexpr double kFarShare = 0.001;
    static constexpr double kDiagonalShare = 0.01;

    // Samples the context's current surface (after the run's set-up).
    void setUp(DecimationContext& c);
    bool active() const { return !sampleTriangle_.empty(); }

    // A vertex whose position a collapse changes, with its new position.
    struct Move {
        std::uint32_t vertex;
        Eigen::Vector3d position;
    };
    // Whether the rule holds after the collapse that removes the given
    // triangles and moves the given vertices; when it does, commit() applies
    // it. The removed lists hold triangle numbers. around, when given, holds
    // the triangles on the live real edges of the moved vertices but for
    // those the removed lists hold (the fold test's list of a lone edge), so
    // that the edges are not walked again.
    bool admits(DecimationContext& c, const std::vector<Move>& moves,
                const std::vector<std::vector<std::uint32_t>>& removed, std::size_t lists,
                const std::vector<std::uint32_t>* around = nullptr);
    void commit();
    // Asks for triangle t's record, which admits() reads first for each
    // triangle it meets: a caller that meets the triangles earlier (the fold
    // test) lets the misses overlap with its own work.
    void prefetchTriangle(std::uint32_t t) const {
        if (t < slot_.size()) __builtin_prefetch(slot_.data() + t);
    }

    std::uint64_t refusals() const { return refusals_; }
    std::uint64_t farSamples() const { return far_; }
    double areaKept() const { return area0_ > 0.0 ? area_ / area0_ : 1.0; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The weight of triangle t's area: how often its part is drawn.
    double weightOf(std::uint32_t t) const;

    // Per sample, what a collapse that changes its triangle reads, side by
    // side (the samples of a triangle are a linked list, walked at random):
    // the point, the next sample of the same triangle and its bound.
    struct Sample {
        Eigen::Vector3d point;
        std::uint32_t next;
        float distance;
    };
    std::vector<Sample> sample_;
    std::vector<std::uint32_t> sampleTriangle_;
    // Per triangle, side by side (one memory access for both): the first of
    // the samples it carries, and the stamp of the last evaluation that met
    // it.
    struct Slot {
        std::uint32_t head, mark;
    };
    std::vector<Slot> slot_;
    std::vector<std::pair<std::uint32_t, double>> partWeight_; // (part's corner end, weight), empty: all 1
    double bound_ = 0.0, area0_ = 0.0, area_ = 0.0;
    std::uint64_t far_ = 0, farBudget_ = 0, refusals_ = 0;

    // The evaluation that commit() applies.
    std::vector<std::uint32_t> changed_;            // triangles whose lists are rebuilt
    std::vector<std::uint32_t> surviving_;          // of them, the ones left
    std::vector<std::uint32_t> ownAt_;              // per changed triangle, its place among those left (or kNone)
    std::uint32_t stamp_ = 0;
    std::vector<Eigen::Vector3d> corners_;          // three per surviving triangle, moved
    std::vector<std::pair<std::uint32_t, std::uint32_t>> handed_; // (sample, triangle or kNone)
    std::vector<float> handedDistance_;
    double pendingArea_ = 0.0;
    std::uint64_t pendingFar_ = 0;
};

} // namespace tsn
