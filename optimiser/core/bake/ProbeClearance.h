#pragma once
// Probe rays that cannot meet the target far from where they start. Around
// each triangle the target is bounded by how high it rises above the
// triangle's plane: per slope k, every point of every other triangle within
// reach lies no higher than a(k) + k times its distance from the triangle's
// outline in the plane. A ray that starts above the triangle and climbs
// faster than k leaves that bound behind within a distance that follows
// from a(k); beyond it the ray meets nothing. On a rough but open surface
// (a noisy scan) neighbours rise above the plane, yet not steeply, so the
// probes that climb away from it are shown to meet nothing far away.
#include "raycast/RayCasterEmbree.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tsn {

class ProbeClearance {
public:
    // The slopes k of the bounds, in increasing order.
    static constexpr int kSlopes = 4;

    // reach: the longest ray the table answers for, measured from the
    // triangle's corners. Keeps a reference to the caster.
    ProbeClearance(const RayCasterEmbree& target, double reach);
    ~ProbeClearance();
    ProbeClearance(const ProbeClearance&) = delete;
    ProbeClearance& operator=(const ProbeClearance&) = delete;

    // True when no ray of a bundle, as cast in single precision, can report
    // a hit on a target triangle other than `triangle` (which every ray of
    // the bundle excludes) at a distance of `near` or more along the ray
    // from its origin; a closer hit is not ruled out, and near 0 asks that
    // the rays meet nothing at all. The rays start at the origin rounded to
    // single precision, reach at most `reach`, and their directions, unit
    // vectors rounded to single precision, lie within the angle of cosine
    // spreadCos and sine spreadSin about the unit axis; that angle must
    // cover the rounding. False when that cannot be shown; the rays must then
    // be cast. Each triangle's surroundings are examined once, on first use;
    // safe from any number of threads.
    bool noHitBeyond(std::uint32_t triangle, const double* origin, const double* axis, double spreadCos,
                     double spreadSin, double reach, double near) const;

    struct Neighbourhood;

private:
    bool examine(std::uint32_t triangle) const;
    // The height h0 of point o above the triangle's plane and the distance
    // r0 of its foot in the plane from the triangle.
    bool place(const Neighbourhood& n, std::uint32_t triangle, const std::array<double, 3>& o, double& h0,
               double& r0) const;

    const RayCasterEmbree& target_;
    double reach_ = 0.0;
    std::uint64_t triangles_ = 0;
    // Per triangle: 0 not yet examined, 1 bounded, 2 no bound, 3 being
    // examined by some thread. The thread that claims a triangle writes its
    // neighbourhood before it publishes 1.
    std::unique_ptr<std::atomic<std::uint8_t>[]> state_;
    std::unique_ptr<Neighbourhood[]> near_;
};

} // namespace tsn
