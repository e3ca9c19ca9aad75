#include "raycast/TiledLayoutScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsn {
namespace {

// The hits one tile query collects; a ray meeting more is left undecided.
constexpr int kMaxHits = 8;
// Where the outer tiles end: beyond any coordinate a cast ray has.
constexpr double kFar = 1e30;

// The query context with the hits the filter collects; the Embree context
// comes first, so that the filter finds the record from it.
struct CollectContext {
    RTCIntersectContext base;
    struct Hit {
        float t;
        unsigned primitive;
        float u, v;
        float normal[3];
    } hits[kMaxHits];
    int count = 0;
    bool overflow = false;
};

// Records every candidate hit and rejects it, so that the query meets all
// of them.
void collectFilter(const RTCFilterFunctionNArguments* args) noexcept {
    auto* context = reinterpret_cast<CollectContext*>(args->context);
    const unsigned n = args->N;
    for (unsigned lane = 0; lane < n; ++lane) {
        if (args->valid[lane] != -1) continue;
        args->valid[lane] = 0;
        if (context->count == kMaxHits) {
            context->overflow = true;
            continue;
        }
        context->hits[context->count++] = {RTCRayN_tfar(args->ray, n, lane),
                                           RTCHitN_primID(args->hit, n, lane),
                                           RTCHitN_u(args->hit, n, lane),
                                           RTCHitN_v(args->hit, n, lane),
                                           {RTCHitN_Ng_x(args->hit, n, lane), RTCHitN_Ng_y(args->hit, n, lane),
                                            RTCHitN_Ng_z(args->hit, n, lane)}};
    }
}

// The triangle's projection onto the xy plane with each edge line moved out
// by `margin`: every point not beyond some edge line by more than the margin
// lies in it. Its corners are where the moved lines meet, far beyond a
// needle's tip. False for a triangle without area in the plane.
bool widened(const double (&p)[3][2], double margin, double (&out)[3][2]) {
    const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    if (!(std::fabs(area) > 0.0) || !std::isfinite(area)) return false;
    const double sign = area > 0.0 ? 1.0 : -1.0;
    double line[3][3]; // inward unit normal and offset: n . x + c >= -margin
    for (int e = 0; e < 3; ++e) {
        const double* a = p[e];
        const double* b = p[(e + 1) % 3];
        const double nx = sign * (a[1] - b[1]), ny = sign * (b[0] - a[0]);
        const double length = std::hypot(nx, ny);
        if (!(length > 0.0) || !std::isfinite(length)) return false;
        line[e][0] = nx / length;
        line[e][1] = ny / length;
        line[e][2] = -(line[e][0] * a[0] + line[e][1] * a[1]) + margin;
    }
    // Corner k lies on the lines of the edges k - 1 and k.
    for (int k = 0; k < 3; ++k) {
        const double* f = line[(k + 2) % 3];
        const double* g = line[k];
        const double det = f[0] * g[1] - f[1] * g[0];
        if (!(std::fabs(det) > 0.0)) return false;
        out[k][0] = (-f[2] * g[1] + g[2] * f[1]) / det;
        out[k][1] = (-g[2] * f[0] + f[2] * g[0]) / det;
        if (!std::isfinite(out[k][0]) || !std::isfinite(out[k][1])) return false;
    }
    return true;
}

// Whether a triangle and a rectangle of the plane may overlap: no separating
// axis among the rectangle's and the triangle's edge normals.
bool mayOverlap(const double (&p)[3][2], const double lo[2], const double hi[2]) {
    for (int k = 0; k < 2; ++k) {
        const double a = std::min({p[0][k], p[1][k], p[2][k]}), b = std::max({p[0][k], p[1][k], p[2][k]});
        if (a > hi[k] || b < lo[k]) return false;
    }
    const double corners[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
    for (int e = 0; e < 3; ++e) {
        const double* a = p[e];
        const double* b = p[(e + 1) % 3];
        const double* c = p[(e + 2) % 3];
        const double nx = b[1] - a[1], ny = a[0] - b[0];
        const double side = nx * (c[0] - a[0]) + ny * (c[1] - a[1]);
        if (side == 0.0) continue;
        bool beyond = true;
        for (const auto& q : corners) {
            if ((nx * (q[0] - a[0]) + ny * (q[1] - a[1])) * side >= 0.0) {
                beyond = false;
                break;
            }
        }
        if (beyond) return false;
    }
    return true;
}

} // namespace

TiledLayoutScene::TiledLayoutScene(const RayCasterEmbree& layout, std::uint32_t trianglesPerTile,
                                   std::uint32_t maxSide) {
    const std::shared_ptr<EmbreeData>& data = layout.sceneData();
    if (!layout.isCommitted() || !data || !data->vertices || !data->indices || !data->device) return;
    const auto triangles = std::uint64_t(std::max<std::int64_t>(data->triangleCount, 0));
    const auto vertices = std::uint64_t(std::max<std::int64_t>(data->vertexCount, 0));
    if (triangles == 0) return;
    lo_[0] = lo_[1] = std::numeric_limits<double>::max();
    hi_[0] = hi_[1] = std::numeric_limits<double>::lowest();
    double largest = 0.0;
    for (std::uint64_t v = 0; v < vertices; ++v) {
        for (int k = 0; k < 3; ++k) {
            const double c = data->vertices[4 * v + std::uint64_t(k)];
            if (!std::isfinite(c)) return;
            largest = std::max(largest, std::fabs(c));
            if (k == 2) continue;
            lo_[k] = std::min(lo_[k], c);
            hi_[k] = std::max(hi_[k], c);
        }
    }
    // Far beyond the rounding of the single-precision hit tests, measured
    // against the largest coordinate.
    margin_ = 0x1p-16 * (1.0 + largest);
    // The hit tests err by a few single-precision steps (2^-24) of the
    // distance from the ray's origin to a corner, which is within four times
    // 1 + the largest coordinate while the origin's height is within that
    // (checked per ray): 2^-18 of it is beyond that several times over.
    clear_ = 0x1p-18 * (1.0 + largest);
    largest_ = largest;
    const double perTile = double(std::max<std::uint32_t>(trianglesPerTile, 1));
    side_ = std::uint32_t(std::clamp(std::sqrt(double(triangles) / perTile), 1.0, double(std::max<std::uint32_t>(maxSide, 1))));
    const double cell[2] = {(hi_[0] - lo_[0]) / side_, (hi_[1] - lo_[1]) / side_};
    tiles_.resize(std::size_t(side_) * side_);
    for (std::uint64_t t = 0; t < triangles; ++t) {
        double corner[3][2];
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t i = data->indices[3 * t + std::uint64_t(c)];
            valid = valid && i < vertices;
            for (int k = 0; k < 2 && valid; ++k) corner[c][k] = data->vertices[4 * std::uint64_t(i) + std::uint64_t(k)];
        }
        if (!valid) continue;
        // A tile lists the triangle wherever a point is not clearly beyond
        // one of its edge lines. A triangle without area in the plane may be
        // met anywhere along its line: the layout is then left whole.
        double p[3][2];
        if (!widened(corner, margin_, p)) {
            tiles_.clear();
            return;
        }
        const double a[2] = {std::min({p[0][0], p[1][0], p[2][0]}), std::min({p[0][1], p[1][1], p[2][1]})};
        const double b[2] = {std::max({p[0][0], p[1][0], p[2][0]}), std::max({p[0][1], p[1][1], p[2][1]})};
        std::uint32_t first[2], last[2];
        for (int k = 0; k < 2; ++k) {
            const double f = cell[k] > 0.0 ? std::floor((a[k] - lo_[k]) / cell[k]) - 1.0 : 0.0;
            const double l = cell[k] > 0.0 ? std::floor((b[k] - lo_[k]) / cell[k]) + 1.0 : 0.0;
            first[k] = std::uint32_t(std::clamp(f, 0.0, double(side_ - 1)));
            last[k] = std::uint32_t(std::clamp(l, 0.0, double(side_ - 1)));
        }
        for (std::uint32_t y = first[1]; y <= last[1]; ++y) {
            for (std::uint32_t x = first[0]; x <= last[0]; ++x) {
                // The outer tiles reach to infinity, so that a ray beyond the
                // grid finds every triangle it could meet.
                const double tlo[2] = {x == 0 ? -kFar : lo_[0] + x * cell[0], y == 0 ? -kFar : lo_[1] + y * cell[1]};
                const double thi[2] = {x + 1 == side_ ? kFar : lo_[0] + (x + 1) * cell[0],
                                       y + 1 == side_ ? kFar : lo_[1] + (y + 1) * cell[1]};
                if (mayOverlap(p, tlo, thi)) tiles_[std::size_t(y) * side_ + x].triangles.push_back(std::uint32_t(t));
            }
        }
    }
    // Each tile scene holds its triangles' corners as the layout stores
    // them, corner order kept, with the layout's scene flags and quality.
    for (Tile& tile : tiles_) {
        if (tile.triangles.empty()) continue;
        const std::size_t count = tile.triangles.size();
        RTCScene scene = rtcNewScene(data->device);
        RTCGeometry geometry = scene ? rtcNewGeometry(data->device, RTC_GEOMETRY_TYPE_TRIANGLE) : nullptr;
        float* corners = geometry ? static_cast<float*>(rtcSetNewGeometryBuffer(
                                        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 4 * sizeof(float), 3 * count))
                                  : nullptr;
        auto* indices = geometry ? static_cast<std::uint32_t*>(rtcSetNewGeometryBuffer(
                                       geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(std::uint32_t), count))
                                 : nullptr;
        if (!corners || !indices) {
            if (geometry) rtcReleaseGeometry(geometry);
            if (scene) rtcReleaseScene(scene);
            tile.failed = true;
            continue;
        }
        rtcSetSceneFlags(scene, RTCSceneFlags(RTC_SCENE_FLAG_ROBUST | RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION));
        tile.lines.resize(count);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t t = tile.triangles[k];
            for (int c = 0; c < 3; ++c) {
                const float* from = data->vertices + 4 * std::uint64_t(data->indices[3 * t + std::uint64_t(c)]);
                float* to = corners + 4 * (3 * k + std::size_t(c));
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                to[3] = 0.0f;
                indices[3 * k + std::size_t(c)] = std::uint32_t(3 * k + std::size_t(c));
            }
            Lines& lines = tile.lines[k];
            double q[3][2];
            for (int c = 0; c < 3; ++c)
                for (int d = 0; d < 2; ++d) q[c][d] = corners[4 * (3 * k + std::size_t(c)) + std::size_t(d)];
            const double area = (q[1][0] - q[0][0]) * (q[2][1] - q[0][1]) - (q[2][0] - q[0][0]) * (q[1][1] - q[0][1]);
            lines.flat = !(std::fabs(area) > 0.0);
            for (int e = 0; e < 3 && !lines.flat; ++e) {
                const double* a = q[e];
                const double* b = q[(e + 1) % 3];
                double nx = a[1] - b[1], ny = b[0] - a[0];
                const double length = std::hypot(nx, ny);
                if (!(length > 0.0) || !std::isfinite(length)) {
                    lines.flat = true;
                    break;
                }
                // Counter-clockwise corners have the inside on the left.
                const double sign = area > 0.0 ? 1.0 : -1.0;
                nx *= sign / length;
                ny *= sign / length;
                lines.l[e][0] = nx;
                lines.l[e][1] = ny;
                lines.l[e][2] = -(nx * a[0] + ny * a[1]);
            }
            tile.flat = tile.flat || lines.flat;
        }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
        if (rtcGetDeviceError(data->device) != RTC_ERROR_NONE) {
            rtcReleaseScene(scene);
            tile.failed = true;
            continue;
        }
        tile.scene = scene;
    }
}

TiledLayoutScene::~TiledLayoutScene() {
    for (Tile& tile : tiles_)
        if (tile.scene) rtcReleaseScene(tile.scene);
}

TiledLayoutScene::Answer TiledLayoutScene::intersect(const CasterRay& ray, RayHitInfo& hit) const {
    if (tiles_.empty() || ray.direction[0] != 0.0 || ray.direction[1] != 0.0 || ray.direction[2] == 0.0)
        return Answer::Undecided;
    RTCRayHit rayHit;
    setupEmbreeRay(ray, rayHit.ray);
    if (!isCastable(rayHit.ray)) return Answer::Miss;
    // The tile under the ray as cast, in single precision.
    const double at[2] = {rayHit.ray.org_x, rayHit.ray.org_y};
    std::uint32_t index[2];
    for (int k = 0; k < 2; ++k) {
        const double cell = (hi_[k] - lo_[k]) / side_;
        const double f = cell > 0.0 ? std::floor((at[k] - lo_[k]) / cell) : 0.0;
        if (!std::isfinite(f)) return Answer::Undecided;
        index[k] = std::uint32_t(std::clamp(f, 0.0, double(side_ - 1)));
    }
    const Tile& tile = tiles_[std::size_t(index[1]) * side_ + index[0]];
    // A triangle without area in the plane may be met anywhere along its
    // line: its tile is left to the whole layout.
    if (tile.failed || tile.flat) return Answer::Undecided;
    if (!tile.scene) return Answer::Miss;
    // The origin's height enters the rounding of the tests (see clear_).
    if (!(std::fabs(double(rayHit.ray.org_z)) <= 1.0 + largest_)) return Answer::Undecided;
    const std::uint32_t excluded = rayHit.ray.id;
    int inside = 0;
    for (std::size_t k = 0; k < tile.triangles.size(); ++k) {
        if (tile.triangles[k] == excluded) continue;
        // Outside by the margin beyond some edge line. Not the triangle's
        // bounds: near the tip of a needle both long edges pass within the
        // rounding of the point well beyond the tip, and the tests may meet
        // it there.
        const Lines& lines = tile.lines[k];
        bool in = true, out = false;
        for (int e = 0; e < 3 && !out; ++e) {
            const double d = lines.l[e][0] * at[0] + lines.l[e][1] * at[1] + lines.l[e][2];
            in = in && d > clear_;
            out = d < -clear_;
        }
        if (out) continue;
        if (!in) return Answer::Undecided;
        ++inside;
    }
    if (inside == 0) return Answer::Miss;
    CollectContext context;
    rtcInitIntersectContext(&context.base);
    context.base.flags = RTC_INTERSECT_CONTEXT_FLAG_INCOHERENT;
    context.base.filter = collectFilter;
    // The layout's context never reports the triangle named by the ray's
    // id: here it is passed over among the collected hits.
    rayHit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.primID = RTC_INVALID_GEOMETRY_ID;
    rayHit.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(tile.scene, &context.base, &rayHit);
    if (context.overflow) return Answer::Undecided;
    int nearest = -1, ties = 0, met = 0;
    for (int k = 0; k < context.count; ++k) {
        if (context.hits[k].primitive >= tile.triangles.size()) return Answer::Undecided;
        if (tile.triangles[context.hits[k].primitive] == excluded) continue;
        ++met;
        if (nearest < 0 || context.hits[k].t < context.hits[nearest].t) {
            nearest = k;
            ties = 0;
        } else if (context.hits[k].t == context.hits[nearest].t) {
            ++ties;
        }
    }
    // The triangles met are those the point lies inside, or the tests are
    // not what was assumed.
    if (met != inside || ties > 0 || nearest < 0) return Answer::Undecided;
    const auto& h = context.hits[nearest];
    hit.distance = h.t;
    hit.triangle = tile.triangles[h.primitive];
    hit.u = h.u;
    hit.v = h.v;
    for (int k = 0; k < 3; ++k) hit.normal[k] = h.normal[k];
    return Answer::Hit;
}

} // namespace tsn
