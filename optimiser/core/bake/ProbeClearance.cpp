#include "bake/ProbeClearance.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

// A neighbourhood holding more triangles than this is not examined further:
// its probes are cast as they are.
constexpr std::uint64_t kMaxExamined = 4096;
// Heights within this fraction of the coordinates count as on the plane: the
// triangle's own corners and the corners it shares with its neighbours.
constexpr double kOnPlane = 1e-9;
// A ray must start this many single-precision steps of the largest
// coordinate in reach above the plane, far beyond the rounding of the
// ray-triangle tests.
constexpr double kClearSteps = 8.0 * 1.1920928955078125e-07;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

} // namespace

// The plane and the ball of reach of one triangle, from the corners as the
// scene stores them (single precision).
struct ProbeClearance::Neighbourhood {
    Vec corner{};      // corner 0, on the plane
    Vec normal{};      // unit
    Vec centre{};      // of the ball
    double radius = 0; // of the ball: the farthest corner plus the reach
    double scale = 0;  // the largest coordinate magnitude within the ball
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

bool neighbourhood(const EmbreeData& data, std::uint64_t triangle, double reach, Neighbourhood& out) {
    Vec v[3];
    if (!corners(data, triangle, v)) return false;
    const Vec e1 = sub(v[1], v[0]), e2 = sub(v[2], v[0]);
    const Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double l = std::sqrt(dot(n, n));
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    out.corner = v[0];
    out.normal = {n[0] / l, n[1] / l, n[2] / l};
    for (int c = 0; c < 3; ++c) out.centre[std::size_t(c)] = (v[0][std::size_t(c)] + v[1][std::size_t(c)] + v[2][std::size_t(c)]) / 3.0;
    double far = 0.0;
    for (const Vec& p : v) {
        const Vec d = sub(p, out.centre);
        far = std::max(far, std::sqrt(dot(d, d)));
    }
    out.radius = far + reach;
    double largest = 0.0;
    for (double c : out.centre) largest = std::max(largest, std::fabs(c));
    out.scale = largest + out.radius;
    return std::isfinite(out.scale);
}

struct Examination {
    const EmbreeData* data = nullptr;
    Neighbourhood near;
    double ballRadius = 0; // widened against the rounding of the query
    std::uint64_t examined = 0;
    bool open = true;
};

// Called for the triangles of every leaf the query ball touches: a triangle
// within the ball with a corner above the plane closes the neighbourhood.
bool examineTriangle(RTCPointQueryFunctionArguments* args) {
    auto& e = *static_cast<Examination*>(args->userPtr);
    if (!e.open) return false;
    Vec v[3];
    if (!corners(*e.data, args->primID, v)) return false; // not in the scene's triangles: never hit
    double gap = 0.0;                                      // from the ball's centre to the triangle's box
    for (int c = 0; c < 3; ++c) {
        const auto k = std::size_t(c);
        const double lo = std::min({v[0][k], v[1][k], v[2][k]}), hi = std::max({v[0][k], v[1][k], v[2][k]});
        const double x = e.near.centre[k];
        const double d = x < lo ? lo - x : x > hi ? x - hi : 0.0;
        gap += d * d;
    }
    if (gap > e.ballRadius * e.ballRadius) return false;
    bool below = ++e.examined <= kMaxExamined;
    const double onPlane = kOnPlane * e.near.scale;
    for (const Vec& p : v) below = below && dot(e.near.normal, sub(p, e.near.corner)) <= onPlane;
    if (below) return false;
    e.open = false;
    args->query->radius = 0.0f;
    return true;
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
    if (!neighbourhood(*e.data, triangle, reach_, e.near)) return false;
    near_[triangle] = e.near;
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
    return e.open;
}

bool ProbeClearance::allMiss(std::uint32_t triangle, const CasterRay* rays, int count) const {
    if (triangle >= triangles_) return false;
    std::uint8_t state = state_[triangle].load(std::memory_order_acquire);
    if (state == 0 && state_[triangle].compare_exchange_strong(state, 3, std::memory_order_acquire)) {
        // Claimed: other threads cast their probes meanwhile, which gives
        // the same outcome.
        state = examine(triangle) ? 1 : 2;
        state_[triangle].store(state, std::memory_order_release);
    }
    if (state != 1) return false;
    const Neighbourhood& near = near_[triangle];
    const double clear = kClearSteps * near.scale;
    for (int k = 0; k < count; ++k) {
        RTCRay ray;
        setupEmbreeRay(rays[k], ray);
        if (!isCastable(ray)) continue; // never cast: a miss
        const Vec o{ray.org_x, ray.org_y, ray.org_z}, d{ray.dir_x, ray.dir_y, ray.dir_z};
        // Starts clearly above the plane, does not descend, and stays in the
        // ball: every point of the ray lies above every triangle in reach.
        if (!(dot(near.normal, sub(o, near.corner)) >= clear) || !(dot(near.normal, d) >= 0.0)) return false;
        const Vec fromCentre = sub(o, near.centre);
        const double length = double(ray.tfar) * std::sqrt(dot(d, d));
        if (!(std::sqrt(dot(fromCentre, fromCentre)) + length <= near.radius)) return false;
    }
    return true;
}

} // namespace tsn
