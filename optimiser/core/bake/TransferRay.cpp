#include "bake/TransferRay.h"

#include "raycast/SurfaceInterpolation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A self-probe hit exactly at the probe offset is probed again from there;
// a bounded number of times, so a stack of coincident surfaces cannot loop.
constexpr int kMaxProbeRepeats = 16;
constexpr int kMaxWalkSteps = 10;

Vec add(const Vec& a, const Vec& b, double s) { return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double distance(const Vec& a, const Vec& b) {
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}
Vec normalised(const Vec& v) {
    const double l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (!(l2 > 0.0)) return v;
    const double l = std::sqrt(l2);
    return {v[0] / l, v[1] / l, v[2] / l};
}

CasterRay makeRay(const Vec& origin, const Vec& direction, double length, std::uint32_t excluded) {
    CasterRay ray;
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = origin[k];
        ray.direction[k] = direction[k];
    }
    ray.length = length;
    ray.excluded = excluded;
    return ray;
}

Vec hitPoint(const CasterRay& ray, const RayHitInfo& hit) {
    return {ray.origin[0] + hit.distance * ray.direction[0], ray.origin[1] + hit.distance * ray.direction[1],
            ray.origin[2] + hit.distance * ray.direction[2]};
}

struct Candidate {
    bool found = false;
    double distance = 0.0; // from W
    Vec point{};
    RayHitInfo hit;
};

// The side-probe axis: the unit axis of the normal's smallest component,
// x before y before z on ties.
Vec smallestAxis(const Vec& n) {
    int axis = 0;
    if (std::fabs(n[1]) < std::fabs(n[axis])) axis = 1;
    if (std::fabs(n[2]) < std::fabs(n[axis])) axis = 2;
    Vec a{0, 0, 0};
    a[std::size_t(axis)] = 1.0;
    return a;
}

} // namespace

TransferOutcome castTransferRay(const BakeContext& context, TexelSample& sample, double& cage) {
    if (!context.target || !context.source) return TransferOutcome::Miss;
    const RayCasterEmbree& target = *context.target;
    const RayCasterEmbree& source = *context.source;
    const double D = context.maxCageDistance;
    const double I = context.probeOffset;
    const Vec W = interpolateWorldPoint(target, sample.targetTriangle, sample.w0, sample.w1);
    const Vec N = interpolateNormal(target, sample.targetTriangle, sample.w0, sample.w1);

    double C = D;
    TransferOutcome code = TransferOutcome::Outward;
    if (cage > 0.0) {
        C = cage;
    } else {
        const auto shorten = [&](double d) {
            C = std::max(std::min(D, d / 2.0), D / 1000.0);
            code = TransferOutcome::OutwardShortened;
            cage = C;
        };
        bool decided = false;
        Vec start = add(W, N, 0.001 * I);
        RayHitInfo hit;
        for (int repeat = 0; repeat <= kMaxProbeRepeats; ++repeat) {
            const CasterRay probe = makeRay(start, N, 2.0 * D, sample.targetTriangle);
            if (!target.intersectAny(probe, hit)) break;
            decided = true; // a self hit: no side probes
            const Vec p = hitPoint(probe, hit);
            const double d = distance(p, W);
            if (d > D / 100.0) {
                shorten(d);
                break;
            }
            if (d < D / 100.0 || repeat == kMaxProbeRepeats) break; // C stays D, Outward
            start = add(p, N, 0.001 * I);
        }
        if (!decided) {
            const Vec a = smallestAxis(N);
            const Vec na = cross(N, a);
            const Vec t1{0.5 * na[0], 0.5 * na[1], 0.5 * na[2]};
            const Vec nan = cross(na, N);
            const Vec t2{0.5 * nan[0], 0.5 * nan[1], 0.5 * nan[2]};
            const Vec directions[4] = {normalised(add(N, t1, 1.0)), normalised(add(N, t1, -1.0)),
                                       normalised(add(N, t2, 1.0)), normalised(add(N, t2, -1.0))};
            const Vec from = add(W, N, 0.001 * I);
            for (const Vec& dir : directions) {
                const CasterRay probe = makeRay(from, dir, D, sample.targetTriangle);
                if (!target.intersectAny(probe, hit)) continue;
                const double d = distance(hitPoint(probe, hit), W);
                if (d > D / 100.0) {
                    shorten(d);
                    break;
                }
            }
        }
    }

    Candidate outward;
    {
        const CasterRay ray = makeRay(W, N, D, kNone);
        RayHitInfo hit;
        if (source.intersectBackfacing(ray, hit)) {
            outward.found = true;
            outward.point = hitPoint(ray, hit);
            outward.distance = distance(outward.point, W);
            outward.hit = hit;
        }
    }
    Candidate taken;
    double sign = 1.0;
    TransferOutcome outcome = code;
    if (outward.found && outward.distance < C) {
        // Walk on through the back faces inside the cage to the outermost.
        for (int step = 0; step < kMaxWalkSteps; ++step) {
            const CasterRay ray = makeRay(add(outward.point, N, 1e-13 * I), N, D, outward.hit.triangle);
            RayHitInfo hit;
            if (!source.intersectBackfacing(ray, hit)) break;
            const Vec p = hitPoint(ray, hit);
            const double d = distance(p, W);
            if (!(d < C && d > outward.distance)) break;
            outward.point = p;
            outward.distance = d;
            outward.hit = hit;
        }
        taken = outward;
    } else {
        const CasterRay ray = makeRay(add(W, N, 0.001 * I), {-N[0], -N[1], -N[2]}, D, kNone);
        RayHitInfo hit;
        Candidate inward;
        if (source.intersectFacing(ray, hit)) {
            inward.found = true;
            inward.point = hitPoint(ray, hit);
            inward.distance = distance(inward.point, W);
            inward.hit = hit;
        }
        if (inward.found && (!outward.found || inward.distance <= outward.distance)) {
            taken = inward;
            sign = -1.0;
            outcome = TransferOutcome::Inward;
        } else if (outward.found) {
            taken = outward;
        } else {
            return TransferOutcome::Miss;
        }
    }

    const double signedDistance = sign * taken.distance;
    sample.signedDistance = signedDistance;
    sample.minDistance = std::min(sample.minDistance, signedDistance);
    sample.maxDistance = std::max(sample.maxDistance, signedDistance);
    sample.sourceTriangle = taken.hit.triangle;
    sample.sourceW0 = 1.0 - taken.hit.u - taken.hit.v;
    sample.sourceW1 = taken.hit.u;
    for (int k = 0; k < 3; ++k) sample.hitPoint[k] = taken.point[std::size_t(k)];
    return outcome;
}

} // namespace tsn
