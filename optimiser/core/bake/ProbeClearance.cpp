#include "bake/ProbeClearance.h"

#include "base/TriangleDistance.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

// A neighbourhood holding more triangles than this is not examined further:
// its probes are cast as they are.
constexpr std::uint64_t kMaxExamined = 4096;
// The slopes of the bounds (see the header).
constexpr double kSlope[ProbeClearance::kSlopes] = {0.0, 0.125, 0.5, 1.0};
// How far, as a fraction of the largest coordinate in reach, a hit that
// single-precision ray-triangle tests report may lie from the triangle,
// divided by the sine of the angle between ray and triangle: 2^-16, over a
// hundred single-precision steps, far beyond the rounding of those tests.
constexpr double kSlack = 1.52587890625e-05;
// Rays more nearly parallel than this to some triangle in reach (the sine
// of the angle) are cast: the reported hit may move far along such a ray.
constexpr double kMinSine = 0.0625;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec& a) { return std::sqrt(dot(a, a)); }

// The point of triangle v nearest to p.
Vec closestPoint(const Vec (&v)[3], const Vec& p) {
    using E = Eigen::Vector3d;
    auto e = [](const Vec& x) { return E(x[0], x[1], x[2]); };
    const E q = e(p) - offsetFromTriangle(e(p), e(v[0]), e(v[1]), e(v[2]));
    return {q[0], q[1], q[2]};
}

} // namespace

// The plane, the ball of reach and the bounds of one triangle, from the
// corners as the scene stores them (single precision). Heights are measured
// along the normal from the plane; the outline distance of a point is the
// distance of its projection onto the plane from the triangle.
struct ProbeClearance::Neighbourhood {
    Vec normal{};      // unit
    Vec centre{};      // of the ball
    double radius = 0; // of the ball: the farthest corner plus the reach
    double scale = 0;  // the largest coordinate magnitude within the ball
    // The least |cosine| between this normal and another triangle's in
    // reach, and the sine of that angle.
    double tilt = 1;
    double sineTilt = 0;
    // Per slope k: every point of another triangle in reach lies at most
    // rise[k] + k x its outline distance above the plane.
    double rise[kSlopes] = {};
};

namespace {

using Neighbourhood = ProbeClearance::Neighbourhood;

bool corners(const EmbreeData& data, std::uint64_t triangle, Vec (&v)[3]) {
    if (!data.vertices || !data.indices || triangle >= std::uint64_t(data.triangleCount)) return false;
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t i = data.indices[3 * triangle + std::uint64_t(k)];
        if (i >= std::uint64_t(data.vertexCount)) return false;
        for (int c = 0; c < 3; ++c) v[k][std::size_t(c)] = double(data.vertices[4 * i + std::uint64_t(c)]);
    }
    return true;
}

bool unitNormal(const Vec (&v)[3], Vec& n) {
    n = cross(sub(v[1], v[0]), sub(v[2], v[0]));
    const double l = length(n);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    n = {n[0] / l, n[1] / l, n[2] / l};
    return true;
}

struct Examination {
    const EmbreeData* data = nullptr;
    std::uint64_t triangle = 0;
    Vec v[3]{};   // the triangle's corners
    Vec out[3]{}; // per edge (corner e to e + 1) its outward unit normal in the plane
    Neighbourhood near;
    double ballRadius = 0; // widened against the rounding of the query
    std::uint64_t examined = 0;
    bool bounded = true;
};

// Widens the bounds by one triangle x of the neighbourhood. A bound holds for
// x when, for some line that supports the triangle in the plane (an edge, or
// the line at the nearest point to x's centre), every corner c of x has
// height(c) - k L(c) <= rise[k], L(c) being the distance of c beyond that
// line: the outline distance is at least L, and the height is linear in x.
void widenBounds(Examination& e, const Vec (&x)[3]) {
    const Neighbourhood& n = e.near;
    double h[3];
    for (int c = 0; c < 3; ++c) h[c] = dot(n.normal, sub(x[c], e.v[0]));
    // The distances of the corners beyond each supporting line; the last
    // line is the one facing x's centre, when that lies off the triangle.
    double L[4][3];
    int lines = 3;
    for (int l = 0; l < 3; ++l) {
        for (int c = 0; c < 3; ++c) L[l][c] = dot(e.out[l], sub(x[c], e.v[l]));
    }
    Vec centre{};
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) centre[std::size_t(k)] += x[c][std::size_t(k)] / 3.0;
    }
    const double above = dot(n.normal, sub(centre, e.v[0]));
    const Vec projected{centre[0] - above * n.normal[0], centre[1] - above * n.normal[1],
                        centre[2] - above * n.normal[2]};
    const Vec nearest = closestPoint(e.v, projected);
    const Vec away = sub(projected, nearest);
    const double gap = length(away);
    if (gap > 0.0 && std::isfinite(gap)) {
        // Along the plane only: the projection and the nearest point both lie in it up to rounding.
        Vec u{away[0] / gap, away[1] / gap, away[2] / gap};
        const double off = dot(u, n.normal);
        u = {u[0] - off * n.normal[0], u[1] - off * n.normal[1], u[2] - off * n.normal[2]};
        const double ul = length(u);
        if (ul > 0.5) {
            u = {u[0] / ul, u[1] / ul, u[2] / ul};
            for (int c = 0; c < 3; ++c) L[3][c] = dot(u, sub(x[c], nearest));
            lines = 4;
        }
    }
    for (int s = 0; s < ProbeClearance::kSlopes; ++s) {
        const double k = kSlope[s];
        double best = std::max({h[0], h[1], h[2]});
        if (k > 0.0) {
            for (int l = 0; l < lines; ++l) {
                best = std::min(best, std::max({h[0] - k * L[l][0], h[1] - k * L[l][1], h[2] - k * L[l][2]}));
            }
        }
        e.near.rise[s] = std::max(e.near.rise[s], best);
    }
}

// Called for the triangles of every leaf the query ball touches.
bool examineTriangle(RTCPointQueryFunctionArguments* args) {
    auto& e = *static_cast<Examination*>(args->userPtr);
    if (!e.bounded || args->primID == e.triangle) return false;
    Vec x[3];
    if (!corners(*e.data, args->primID, x)) return false; // not in the scene's triangles: never hit
    double gap = 0.0;                                      // from the ball's centre to the triangle's box
    for (int c = 0; c < 3; ++c) {
        const auto k = std::size_t(c);
        const double lo = std::min({x[0][k], x[1][k], x[2][k]}), hi = std::max({x[0][k], x[1][k], x[2][k]});
        const double p = e.near.centre[k];
        const double d = p < lo ? lo - p : p > hi ? p - hi : 0.0;
        gap += d * d;
    }
    if (gap > e.ballRadius * e.ballRadius) return false;
    Vec normal;
    // A degenerate triangle has no plane to bound the angle of a ray with.
    if (++e.examined > kMaxExamined || !unitNormal(x, normal)) {
        e.bounded = false;
        args->query->radius = 0.0f;
        return true;
    }
    e.near.tilt = std::min(e.near.tilt, std::fabs(dot(normal, e.near.normal)));
    widenBounds(e, x);
    return false;
}

bool neighbourhood(const EmbreeData& data, std::uint64_t triangle, double reach, Examination& e) {
    if (!corners(data, triangle, e.v)) return false;
    Neighbourhood& out = e.near;
    if (!unitNormal(e.v, out.normal)) return false;
    for (int l = 0; l < 3; ++l) {
        const Vec edge = sub(e.v[(l + 1) % 3], e.v[l]);
        Vec o = cross(edge, out.normal);
        const double ol = length(o);
        if (!(ol > 0.0)) return false;
        e.out[l] = {o[0] / ol, o[1] / ol, o[2] / ol};
    }
    for (int c = 0; c < 3; ++c) {
        out.centre[std::size_t(c)] = (e.v[0][std::size_t(c)] + e.v[1][std::size_t(c)] + e.v[2][std::size_t(c)]) / 3.0;
    }
    double far = 0.0;
    for (const Vec& p : e.v) far = std::max(far, length(sub(p, out.centre)));
    out.radius = far + reach;
    double largest = 0.0;
    for (double c : out.centre) largest = std::max(largest, std::fabs(c));
    out.scale = largest + out.radius;
    return std::isfinite(out.scale);
}

} // namespace

ProbeClearance::ProbeClearance(const RayCasterEmbree& target, double reach) : target_(target), reach_(reach) {
    if (!target.isCommitted() || !(reach >= 0.0) || !std::isfinite(reach)) return;
    triangles_ = std::uint64_t(std::max<std::int64_t>(target.sceneData()->triangleCount, 0));
    state_ = std::make_unique<std::atomic<std::uint8_t>[]>(triangles_);
    for (std::uint64_t t = 0; t < triangles_; ++t) state_[t].store(0, std::memory_order_relaxed);
    near_ = std::make_unique<Neighbourhood[]>(triangles_);
}

ProbeClearance::~ProbeClearance() = default;

bool ProbeClearance::examine(std::uint32_t triangle) const {
    Examination e;
    e.data = target_.sceneData().get();
    e.triangle = triangle;
    if (!neighbourhood(*e.data, triangle, reach_, e)) return false;
    e.ballRadius = e.near.radius * (1.0 + 1e-6) + 1e-6 * e.near.scale;
    alignas(16) RTCPointQuery query;
    query.x = float(e.near.centre[0]);
    query.y = float(e.near.centre[1]);
    query.z = float(e.near.centre[2]);
    query.time = 0.0f;
    // Single precision, widened so that the query ball holds the ball.
    query.radius = float(e.ballRadius * (1.0 + 1e-5) + 1e-5 * e.near.scale);
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    rtcPointQuery(target_.scene(), &query, &context, examineTriangle, &e);
    if (!e.bounded) return false;
    e.near.sineTilt = std::sqrt(std::max(0.0, 1.0 - e.near.tilt * e.near.tilt));
    near_[triangle] = e.near;
    return true;
}

bool ProbeClearance::place(const Neighbourhood& n, std::uint32_t triangle, const std::array<double, 3>& o, double& h0,
                           double& r0) const {
    Vec v[3];
    if (!corners(*target_.sceneData(), triangle, v)) return false;
    h0 = dot(n.normal, sub(o, v[0]));
    const Vec foot{o[0] - h0 * n.normal[0], o[1] - h0 * n.normal[1], o[2] - h0 * n.normal[2]};
    // Over the triangle, by a margin far above the rounding of the test (the
    // corners run counter-clockwise about the normal): the outline distance
    // is 0. Otherwise it is measured to the triangle.
    const double margin = 1e-12 * n.scale * n.scale;
    bool over = true;
    for (int l = 0; l < 3 && over; ++l) {
        over = dot(cross(sub(v[(l + 1) % 3], v[l]), sub(foot, v[l])), n.normal) > margin;
    }
    r0 = over ? 0.0 : length(sub(foot, closestPoint(v, foot)));
    return std::isfinite(h0) && std::isfinite(r0);
}

bool ProbeClearance::noHitBeyond(std::uint32_t triangle, const double* origin, const double* axis, double spreadCos,
                                 double spreadSin, double reach, double near) const {
    if (triangle >= triangles_ || !(near >= 0.0) || !(reach >= 0.0)) return false;
    std::uint8_t state = state_[triangle].load(std::memory_order_acquire);
    if (state == 0 && state_[triangle].compare_exchange_strong(state, 3, std::memory_order_acquire)) {
        // Claimed: other threads cast their probes meanwhile, which gives
        // the same outcome.
        state = examine(triangle) ? 1 : 2;
        state_[triangle].store(state, std::memory_order_release);
    }
    if (state != 1) return false;
    const Neighbourhood& n = near_[triangle];
    // The rays start where single precision puts the origin.
    const Vec o{float(origin[0]), float(origin[1]), float(origin[2])};
    if (!std::isfinite(o[0]) || !std::isfinite(o[1]) || !std::isfinite(o[2])) return false;
    const Vec a{axis[0], axis[1], axis[2]};
    if (!(std::fabs(dot(a, a) - 1.0) < 1e-9)) return false;
    // The rays stay in the ball, where the bounds were taken; the margin
    // covers the single-precision length and direction.
    if (!(length(sub(o, n.centre)) + reach * (1.0 + 1e-6) <= n.radius)) return false;
    double h0 = 0, r0 = 0;
    if (!place(n, triangle, o, h0, r0)) return false;
    // Each ray climbs by at least s and moves along the plane by at most c
    // per unit of its length: the angle between the normal and a ray is at
    // most the axis's angle plus the spread.
    const double sa = dot(n.normal, a), ca = std::sqrt(std::max(0.0, 1.0 - sa * sa));
    const double s = sa * spreadCos - ca * spreadSin, c = std::min(1.0, ca * spreadCos + sa * spreadSin);
    if (!(s > 0.0)) return false;
    // The sine of the angle between a ray and any triangle in reach is at
    // least cos(angle to this normal + largest tilt).
    const double sine = s * n.tilt - c * n.sineTilt;
    if (!(sine >= kMinSine)) return false;
    // Hits closer than this to the origin are not ruled out; the margin
    // covers the rounding of the caller's distances.
    const double far = near - 0x1p-40 * n.scale;
    const double slack = kSlack * n.scale;
    // A point of a triangle within slack / sine of a ray at distance t obeys
    // h0 + s t <= rise + slack (1 + k) / sine + k (r0 + c t): t is below
    // (rise + slack (1 + k) / sine + k r0 - h0) / (s - k c). Steeper bounds
    // first: they suit the steep rays, which are most.
    for (int k = kSlopes - 1; k >= 0; --k) {
        const double climb = s - kSlope[k] * c;
        if (!(climb > 0.0)) continue;
        if ((n.rise[k] + kSlope[k] * r0 - h0 - far * climb) * sine + slack * (1.0 + kSlope[k]) < 0.0) return true;
    }
    return false;
}

} // namespace tsn
