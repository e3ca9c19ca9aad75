#include "raycast/TriangleVisibility.h"

#include "geometry/Halfedges.h"
#include "raycast/RayCasterEmbree.h"
#include "raycast/SamplingDirections.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace tsn {
namespace {

constexpr int kFirstSetSize = 100;
constexpr int kSetCount = 150;

struct Vec3 {
    double x, y, z;
};

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 unit(Vec3 a) {
    const double length = std::sqrt(dot(a, a));
    return length > 0.0 ? scale(a, 1.0 / length) : a;
}

Vec3 vertex(const EmbreeData& scene, std::uint32_t index) {
    const float* p = scene.vertices + 4 * std::size_t(index);
    return {p[0], p[1], p[2]};
}

// True when the ray from p along d leaves the scene without meeting anything.
bool escapes(RTCScene scene, RTCIntersectContext* context, Vec3 p, const Direction& d) {
    RTCRay ray;
    ray.org_x = float(p.x);
    ray.org_y = float(p.y);
    ray.org_z = float(p.z);
    ray.tnear = 1e-6f;
    ray.dir_x = float(d[0]);
    ray.dir_y = float(d[1]);
    ray.dir_z = float(d[2]);
    ray.time = 0.0f;
    ray.tfar = std::numeric_limits<float>::infinity();
    ray.mask = 0xFFFFFFFFu;
    ray.id = 0xFFFFFFFFu;
    ray.flags = 0;
    // A point of non-finite or huge geometry proves nothing.
    if (!isCastable(ray)) return false;
    rtcOccluded1(scene, context, &ray);
    return ray.tfar > 0.0f;
}

// The point of the unit square's (u, v) on triangle abc: the half above the
// diagonal is folded back onto the triangle.
Vec3 pointInTriangle(Vec3 a, Vec3 b, Vec3 c, double u, double v) {
    if (u + v >= 1.0) {
        u = 1.0 - u;
        v = 1.0 - v;
    }
    return add(a, add(scale(sub(b, a), u), scale(sub(c, a), v)));
}

// The ray phase for one triangle: true when one of its rays escapes.
bool triangleEscapes(RTCScene scene, Vec3 a, Vec3 b, Vec3 c, const std::vector<Direction>& directions,
                     const std::vector<Direction>& fallback) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const int n = int(directions.size());
    for (int j = 0; j < n; ++j) {
        Vec3 p;
        if (j < 7) {
            p = add(a, scale(sub(b, a), j / 7.0));
        } else if (j < 14) {
            p = add(b, scale(sub(c, b), (j - 7) / 7.0));
        } else if (j < 21) {
            p = add(c, scale(sub(a, c), (j - 14) / 7.0));
        } else {
            auto [u, v] = r2Point(j);
            p = pointInTriangle(a, b, c, u, v);
        }
        if (escapes(scene, &context, p, directions[std::size_t(j)])) return true;
    }
    // One try from just inside a sharp corner at A or B.
    const Vec3* corner = nullptr;
    const Vec3* x = nullptr;
    const Vec3* y = nullptr;
    if (dot(unit(sub(b, a)), unit(sub(c, a))) > 0.8) {
        corner = &a, x = &b, y = &c;
    } else if (dot(unit(sub(c, b)), unit(sub(a, b))) > 0.8) {
        corner = &b, x = &c, y = &a;
    }
    if (!corner) return false;
    const Vec3 q = add(*corner, add(scale(sub(*x, *corner), 0.025), scale(sub(*y, *corner), 0.025)));
    for (const Direction& d : fallback) {
        if (escapes(scene, &context, q, d)) return true;
    }
    return false;
}

// The point of the R2 sequence in double precision: the single-precision
// form loses its low-discrepancy spread after a few thousand points.
Vec3 r2Sample(Vec3 a, Vec3 b, Vec3 c, int j) {
    return pointInTriangle(a, b, c, std::fmod(0.7548776662466927 * (j + 1), 1.0),
                           std::fmod(0.5698402909980532 * (j + 1), 1.0));
}

// The closer look at a triangle next to a visible one: points spread over
// its boundary and its inside, each paired with its own direction of a dense
// set over the sphere. Even rays start on the boundary, where a face turned
// away from an opening still sees out past its visible neighbour; odd rays
// start inside. This finds escaping shares far below what the first rays
// resolve.
bool triangleEscapesCloser(RTCScene scene, Vec3 a, Vec3 b, Vec3 c, const std::vector<Direction>& directions) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    const Vec3 corners[3] = {a, b, c};
    const int n = int(directions.size());
    for (int j = 0; j < n; ++j) {
        const int k = j / 2;
        Vec3 p;
        if (j % 2 == 0) {
            // Along the three edges in turn, at a well-spread fraction of each.
            const Vec3& from = corners[k % 3];
            const Vec3& to = corners[(k + 1) % 3];
            const double s = std::fmod(0.41421356237309503 * (k / 3 + 1), 1.0);
            p = add(from, scale(sub(to, from), s));
        } else {
            p = r2Sample(a, b, c, k);
        }
        if (escapes(scene, &context, p, directions[std::size_t(j)])) return true;
    }
    return false;
}

// Rays of the closer look at one triangle.
constexpr int kCloserLookRays = 4096;

// A triangle next to a seen or escaped one is often visible through a narrow
// opening (a window, a slot) along directions that the views and the first
// rays both missed, or only along its edges, past the visible neighbour.
// Each unseen triangle bordering one with evidence (a pixel count or an
// escaped ray) gets the closer look once; every triangle found that way
// passes the look on to its own unseen neighbours, round after round until a
// round finds nothing. Each round reads the flags as they stood before it,
// so the result does not depend on the thread count.
void lookCloserAtBorders(const EmbreeData& scene, const std::vector<std::uint32_t>& opposite,
                         const UIntVector& seen, std::vector<std::uint8_t>& escaped) {
    const std::size_t triangleCount = escaped.size();
    std::vector<std::uint8_t> looked(triangleCount, 0);
    std::vector<std::uint32_t> round;
    auto gather = [&](std::size_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t o = opposite[3 * t + std::size_t(k)];
            if (o == kNoIndex) continue;
            const std::uint32_t u = o / 3;
            if (looked[u] || seen[u] || escaped[u]) continue;
            looked[u] = 1;
            round.push_back(u);
        }
    };
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (seen[t] || escaped[t]) gather(t);
    }
    if (round.empty()) return;
    std::vector<Direction> directions;
    fibonacciDirections(kCloserLookRays, directions);
    std::vector<std::uint32_t> done;
    while (!round.empty()) {
        std::sort(round.begin(), round.end());
        done.swap(round);
        round.clear();
        const auto count = std::int64_t(done.size());
#pragma omp parallel for schedule(dynamic, 16)
        for (std::int64_t i = 0; i < count; ++i) {
            const std::size_t t = done[std::size_t(i)];
            const std::uint32_t* corner = scene.indices + 3 * t;
            escaped[t] = triangleEscapesCloser(scene.scene, vertex(scene, corner[0]), vertex(scene, corner[1]),
                                               vertex(scene, corner[2]), directions)
                             ? 1
                             : 0;
        }
        for (std::uint32_t t : done) {
            if (escaped[t]) gather(t);
        }
    }
}

void report(CommonProgressUpdate* progress, double percent, std::exception_ptr& failure, bool& stop) {
    if (!progress || stop) return;
    try {
        progress->update(nullptr, percent);
    } catch (...) {
        failure = std::current_exception();
#pragma omp atomic write
        stop = true;
    }
}

} // namespace

Status computeTriangleVisibility(const std::uint32_t* sceneHandle, const ViewSphereParams& params,
                                 UIntVector& result, CommonProgressUpdate* progress) {
    if (!sceneHandle) return Status(Status::Failure);
    const std::shared_ptr<EmbreeData> held = getSceneData(*sceneHandle);
    if (!held || !held->scene || !held->committed) return Status(Status::Failure);
    if (params.imageWidth == 0 || params.imageHeight == 0) return Status(Status::Failure);
    const EmbreeData& scene = *held;
    const auto triangleCount = std::size_t(scene.triangleCount);

    result.clear();
    if (triangleCount == 0) return Status();
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(scene.indices, 3 * triangleCount, std::size_t(scene.vertexCount), opposite, nullptr);
    result.resize(triangleCount, 0u);

    std::exception_ptr failure;
    bool stop = false;

    if (params.useViews) {
        const double box[6] = {scene.boundsMin[0], scene.boundsMin[1], scene.boundsMin[2],
                               scene.boundsMax[0], scene.boundsMax[1], scene.boundsMax[2]};
        std::vector<RayCamera> cameras;
        viewSphereCameras(params, box, cameras);
        HitImage image;
        image.width = params.imageWidth;
        image.height = params.imageHeight;
        image.wantDepth = false;
        for (std::size_t view = 0; view < cameras.size(); ++view) {
            const Status rendered = renderHitImage(scene, cameras[view], image, nullptr);
            if (!rendered.ok()) return rendered;
            for (std::size_t pixel = 0; pixel < image.mask.size(); ++pixel) {
                if (!image.mask[pixel]) continue;
                std::uint32_t& count = result[image.triangles[pixel]];
                if (count != 0xFFFFFFFFu) ++count;
            }
            report(progress, double(view + 1) / double(cameras.size()) * 50.0, failure, stop);
            if (failure) std::rethrow_exception(failure);
        }
    }

    // W: the working copy the ray phase reads; it is not written while the
    // rays run, so every thread sees the same set of triangles to test.
    std::vector<std::uint32_t> working(result.data(), result.data() + triangleCount);
    auto spread = [&](std::size_t t) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t o = opposite[3 * t + std::size_t(k)];
            if (o != kNoIndex) working[o / 3] = 1;
        }
    };
    if (params.useViews && params.diffuse) {
        for (std::size_t t = 0; t < triangleCount; ++t) {
            if (result[t]) spread(t);
        }
    }

    const double start = params.useViews ? 50.0 : 0.0;
    const double range = params.useViews ? 50.0 : 100.0;
    std::vector<std::vector<Direction>> sets(kSetCount);
    for (int s = 0; s < kSetCount; ++s) fibonacciDirections(kFirstSetSize + s, sets[std::size_t(s)]);
    const int fallbackCount = std::min(40, kSetCount - 1);
    const std::vector<Direction> fallback(sets[std::size_t(fallbackCount)].begin(),
                                          sets[std::size_t(fallbackCount)].begin() + fallbackCount);

    std::vector<double> areas(triangleCount, 0.0);
    double areaSum = 0.0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (working[t]) continue;
        const std::uint32_t* corner = scene.indices + 3 * t;
        const Vec3 a = vertex(scene, corner[0]);
        const Vec3 n = cross(sub(vertex(scene, corner[1]), a), sub(vertex(scene, corner[2]), a));
        areas[t] = 0.5 * std::sqrt(dot(n, n));
        areaSum += areas[t];
    }
    const double budget = 75.0 * double(triangleCount);

    std::vector<std::uint8_t> escaped(triangleCount, 0);
    const auto count = std::int64_t(triangleCount);
#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t i = 0; i < count; ++i) {
        const auto t = std::size_t(i);
        bool skip;
#pragma omp atomic read
        skip = stop;
        if (skip || working[t]) continue;
        std::uint64_t rays = 249;
        if (areaSum != 0.0) {
            const double share = budget * (areas[t] / areaSum);
            rays = share >= 0.0 && share < 1e18 ? clampCount(std::uint64_t(share), 100, 249) : 249;
        }
        const std::uint32_t* corner = scene.indices + 3 * t;
        escaped[t] = triangleEscapes(scene.scene, vertex(scene, corner[0]), vertex(scene, corner[1]),
                                     vertex(scene, corner[2]), sets[std::size_t(rays) - kFirstSetSize], fallback)
                         ? 1
                         : 0;
        if (progress) {
#pragma omp critical
            report(progress, start + double(t) / double(triangleCount) * range, failure, stop);
        }
    }
    if (failure) std::rethrow_exception(failure);

    lookCloserAtBorders(scene, opposite, result, escaped);

    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (!escaped[t]) continue;
        working[t] = 1;
        if (params.diffuse) spread(t);
    }

    if (!params.diffuse) {
        for (std::size_t t = 0; t < triangleCount; ++t) result[t] = working[t];
        return Status();
    }
    for (std::size_t t = 0; t < triangleCount; ++t) {
        if (working[t]) {
            result[t] = working[t];
            continue;
        }
        std::uint32_t value = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t o = opposite[3 * t + std::size_t(k)];
            if (o != kNoIndex && working[o / 3] == 1) value = 1;
        }
        result[t] = value;
    }
    return Status();
}

std::uint64_t countNonZero(const UIntVector& result) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < result.size(); ++i) count += result[i] != 0 ? 1 : 0;
    return count;
}

} // namespace tsn
