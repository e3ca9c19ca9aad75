#pragma once
// The surface a decimation must keep, both ways: between 95 % and 105 % of
// the input's area, at most 0.1 % of the input's sampled surface farther
// than 1 % of its bounding-box diagonal from the output, and at most 0.1 % of
// the output's surface that far from the input.
// - Input to output: area-weighted samples of the input are each carried by
//   one current triangle with a bound on their distance from it (the
//   distance to that triangle, which the output surface can only undercut).
//   A collapse hands over the samples of the triangles it changes to the
//   nearest of those it leaves.
// - Output to input: each current triangle carries a bound on how far any
//   of its points lies from the input. A collapse that moves a corner by d
//   moves every point of the triangle by at most d, so the bound grows by d;
//   once it passes half the allowed distance, the triangle is measured
//   against the input itself (a tree over the input's triangles, built
//   once, InputSurfaceTree.h): at its corners first, whose distances are
//   kept per vertex, and where that leaves too much room on a grid of
//   points fine enough that its spacing bounds the rest; the share of its
//   area beyond the allowed distance is noted.
// A collapse is admitted only when the area and both shares still keep the
// rule: collapses that would tear the surface open, fold a thin shell into a
// ribbon that stands off the input or pull a seam away are refused, and a
// run that cannot go on without them ends where it is.
#include "decimation/DecimationContext.h"
#include "decimation/InputSurfaceTree.h"

#include <Eigen/Dense>

#include <cstdint>
#include <limits>
#include <vector>

namespace tsn {

class SurfaceBound {
public:
    static constexpr double kAreaKept = 0.95;
    static constexpr double kAreaGrown = 1.05;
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
    // Asks for triangle t's record, which admits() reads for each
    // triangle it meets: a caller that meets the triangles earlier (the fold
    // test) lets the misses overlap with its own work.
    void prefetchTriangle(std::uint32_t t) const {
        if (t < state_.size()) __builtin_prefetch(state_.data() + t);
    }

    std::uint64_t refusals() const { return refusals_; }
    std::uint64_t farSamples() const { return far_; }
    // The share of the current area farther than the bound from the input
    // (by the triangles' measured shares).
    double outputFarShare() const { return area_ > 0.0 ? outFarArea_ / area_ : 0.0; }
    double areaKept() const { return area0_ > 0.0 ? area_ / area0_ : 1.0; }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // The weight of triangle t's area: how often its part is drawn.
    double weightOf(std::uint32_t t) const;
    // Measures a triangle (its corners, moved, and their distances from the
    // input) against the input: the bound on how far any of its points lies
    // from it, and the share of its area beyond the allowed distance in
    // 255ths.
    void measureAgainstInput(const Eigen::Vector3d* corners, const float* cornerDistances, float& reach,
                             std::uint8_t& farPart);
    // The distance from the input of vertex v at p (kept per vertex while
    // it stays there).
    float vertexDistance(std::uint32_t v, const Eigen::Vector3d& p, bool moved);
    // A triangle's bound as kept: in 1/1024 of the allowed distance, rounded
    // up, the largest value meaning at least that much.
    std::uint16_t packReach(double reach) const;
    double unpackReach(std::uint16_t packed) const { return double(packed) * reachUnit_; }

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
    // Per triangle, side by side (what admits() reads of a triangle comes
    // in one memory access): the first of the samples it carries, the bound
    // on how far its points lie from the input, and the share of its area
    // beyond the allowed distance (in 255ths).
    struct TriangleState {
        std::uint32_t head;
        std::uint16_t reach;
        std::uint8_t farPart;
    };
    std::vector<TriangleState> state_;
    std::vector<std::pair<std::uint32_t, double>> partWeight_; // (part's corner end, weight), empty: all 1
    // Per vertex, its distance from the input where it stands (NaN: not
    // measured yet).
    std::vector<float> vertexDistance_;
    InputSurfaceTree input_;
    double reachUnit_ = 0.0;
    double bound_ = 0.0, area0_ = 0.0, area_ = 0.0, outFarArea_ = 0.0;
    std::uint64_t far_ = 0, farBudget_ = 0, refusals_ = 0;

    // The evaluation that commit() applies.
    std::vector<std::uint64_t> changedKeys_;        // (triangle << 1 | removed), as met
    std::vector<std::uint32_t> changed_;            // triangles whose lists are rebuilt
    std::vector<std::uint8_t> gone_;                // per changed triangle, whether it is removed
    std::vector<std::uint32_t> surviving_;          // of them, the ones left
    std::vector<std::uint32_t> ownAt_;              // per changed triangle, its place among those left (or kNone)
    std::vector<Eigen::Vector3d> corners_;          // three per surviving triangle, moved
    std::vector<std::pair<std::uint32_t, std::uint32_t>> handed_; // (sample, triangle or kNone)
    std::vector<float> handedDistance_;
    std::vector<std::uint16_t> pendingReach_;       // per triangle left
    std::vector<std::uint8_t> pendingFarPart_;
    // A moved vertex's distance from the input where it goes, as measured
    // in the evaluation under way.
    struct MovedDistance {
        std::uint32_t vertex;
        float distance;
        Eigen::Vector3d position;
    };
    std::vector<MovedDistance> movedDistance_;
    std::vector<std::uint32_t> moved_;              // every moved vertex
    double pendingArea_ = 0.0, pendingOutFarArea_ = 0.0;
    std::uint64_t pendingFar_ = 0;
};

} // namespace tsn
