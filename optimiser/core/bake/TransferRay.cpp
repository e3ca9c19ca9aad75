#include "bake/TransferRay.h"

#include "raycast/SurfaceInterpolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A self-probe hit exactly at the probe offset is probed again from there;
// a bounded number of times, so a stack of coincident surfaces cannot loop.
constexpr int kMaxProbeRepeats = 16;
constexpr int kMaxWalkSteps = 10;
// The cosine and sine of the angle within which the probes' directions lie
// about N: the side probes' tilt, atan(1/2), and 10^-6 for the rounding of
// the directions to single precision.
const double kSpread[2] = {std::cos(std::atan(0.5) + 1e-6), std::sin(std::atan(0.5) + 1e-6)};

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

// The probes that may meet the caster's any-face context (the excluded
// triangle skipped) from `start` along them on, found with one packet query:
// bit k for probe k. A probe the caster would not cast stays clear, as its
// single query reports no hit. Without native packets of eight every probe
// counts as possibly hit.
unsigned possiblyHit(const RayCasterEmbree& caster, const CasterRay* rays, int count, float start = 0.0f) {
    if (!caster.isCommitted()) return 0;
    static const bool native =
        rtcGetDeviceProperty(caster.sceneData()->device, RTC_DEVICE_PROPERTY_NATIVE_RAY8_SUPPORTED) != 0;
    if (!native) return (1u << count) - 1u;
    alignas(32) RTCRay8 packet{};
    alignas(32) int valid[8] = {};
    for (int k = 0; k < count; ++k) {
        RTCRay ray;
        setupEmbreeRay(rays[k], ray);
        ray.tnear = start;
        valid[k] = isCastable(ray) ? -1 : 0;
        packet.org_x[k] = ray.org_x;
        packet.org_y[k] = ray.org_y;
        packet.org_z[k] = ray.org_z;
        packet.tnear[k] = ray.tnear;
        packet.dir_x[k] = ray.dir_x;
        packet.dir_y[k] = ray.dir_y;
        packet.dir_z[k] = ray.dir_z;
        packet.time[k] = ray.time;
        packet.tfar[k] = ray.tfar;
        packet.mask[k] = ray.mask;
        packet.id[k] = ray.id;
        packet.flags[k] = ray.flags;
    }
    rtcOccluded8(valid, caster.scene(), caster.context(0), &packet);
    unsigned lanes = 0;
    for (int k = 0; k < count; ++k) {
        if (valid[k] && packet.tfar[k] == -std::numeric_limits<float>::infinity()) lanes |= 1u << k;
    }
    return lanes;
}

// Where along the probes from `from` a packet may start and still meet
// every hit at `near` or more: near less 2^-16 of the largest coordinate in
// reach, far beyond the rounding by which a packet and a single cast of one
// ray may place a hit apart, rounded down to single precision. 0 when
// nothing is left.
float farStart(const Vec& from, double reach, double near) {
    const double scale = std::max({std::fabs(from[0]), std::fabs(from[1]), std::fabs(from[2])}) + reach;
    const double t = near - 0x1p-16 * scale;
    if (!(t > 0.0) || !std::isfinite(t)) return 0.0f;
    float f = float(t);
    if (double(f) > t) f = std::nextafter(f, 0.0f);
    return f;
}

// The probes of an automatic cage from W along N, offset origin `from`:
// calls shorten(d) with the distance from W of the hit that shortens the
// cage, if any. Only hits at `near` or more along a probe can do so (see
// the caller).
template <typename Shorten>
void probeCage(const RayCasterEmbree& target, std::uint32_t triangle, const Vec& W, const Vec& N, const Vec& from,
               double D, double I, double near, const Shorten& shorten) {
    const Vec a = smallestAxis(N);
    const Vec na = cross(N, a);
    const Vec t1{0.5 * na[0], 0.5 * na[1], 0.5 * na[2]};
    const Vec nan = cross(na, N);
    const Vec t2{0.5 * nan[0], 0.5 * nan[1], 0.5 * nan[2]};
    const CasterRay probes[5] = {makeRay(from, N, 2.0 * D, triangle),
                                 makeRay(from, normalised(add(N, t1, 1.0)), D, triangle),
                                 makeRay(from, normalised(add(N, t1, -1.0)), D, triangle),
                                 makeRay(from, normalised(add(N, t2, 1.0)), D, triangle),
                                 makeRay(from, normalised(add(N, t2, -1.0)), D, triangle)};
    // Most probes meet nothing beyond `near`, while the target close to W
    // may keep casts from W busy (a rough surface, or long slivers whose
    // bounds all overlap there): one packet cast from just short of `near`
    // that meets nothing settles the cage at D. Otherwise the probes are
    // cast from their origins, as the cage then also depends on the nearer
    // hits (a self probe's nearer hit keeps the side probes uncast).
    const float far = farStart(from, 2.0 * D, near);
    if (far > 0.0f && possiblyHit(target, probes, 5, far) == 0) return;
    const unsigned blocked = possiblyHit(target, probes, 5);
    bool decided = false;
    Vec start = from;
    RayHitInfo hit;
    for (int repeat = 0; repeat <= kMaxProbeRepeats && (blocked & 1u); ++repeat) {
        const CasterRay probe = makeRay(start, N, 2.0 * D, triangle);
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
        for (int k = 1; k < 5; ++k) {
            if (!(blocked & (1u << k))) continue;
            const CasterRay& probe = probes[k];
            if (!target.intersectAny(probe, hit)) continue;
            const double d = distance(hitPoint(probe, hit), W);
            if (d > D / 100.0) {
                shorten(d);
                break;
            }
        }
    }
}

} // namespace

TransferOutcome castTransferRay(const BakeContext& context, TexelSample& sample, double& cage,
                                const ProbeClearance* clearance) {
    if (!context.target || !context.source) return TransferOutcome::Miss;
    const RayCasterEmbree& target = *context.target;
    const RayCasterEmbree& source = *context.source;
    const double D = context.maxCageDistance;
    const double I = context.probeOffset;
    const Vec W = interpolateWorldPoint(target, sample.targetTriangle, sample.w0, sample.w1);
    const Vec N = interpolateNormal(target, sample.targetTriangle, sample.w0, sample.w1);
    // N is a unit vector or zero.
    const double unit = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);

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
        // The self probe along N and four side probes tilted about it. Most
        // meet nothing far away: the clearance table shows that for all of
        // them at once, or a packet cast from near their far part does;
        // otherwise one packet finds those that may meet something, and
        // only they are cast again, singly and in order, for their nearest
        // hit. Only hits farther than D / 100 from W change the
        // cage: a self probe's nearer hit leaves C = D, as no hit does. Such
        // hits lie more than D / 100 minus the origin's offset along the
        // probes.
        const Vec from = add(W, N, 0.001 * I);
        const double offset = 0.001 * I * unit;
        const double near = std::max(0.0, (D / 100.0 - offset) * (1.0 - 1e-6));
        if (!clearance || !clearance->noHitBeyond(sample.targetTriangle, from.data(), N.data(), kSpread[0],
                                                  kSpread[1], 2.0 * D, near)) {
            probeCage(target, sample.targetTriangle, W, N, from, D, I, near, shorten);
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
        // Only hits nearer to W than C are taken, so each step's ray need
        // not reach beyond the cage: its closest hit within the shorter
        // reach is the one the full length would give, and a hit beyond it
        // would be refused. The slack covers the rounding of the distances.
        // With a zero N every step stays at its start.
        const double slack = 1e-6 * (D + std::max({std::fabs(W[0]), std::fabs(W[1]), std::fabs(W[2])}));
        for (int step = 0; step < kMaxWalkSteps; ++step) {
            const double reach = unit > 0.5 ? std::min(D, (C - outward.distance) / unit + slack) : D;
            const CasterRay ray = makeRay(add(outward.point, N, 1e-13 * I), N, reach, outward.hit.triangle);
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
