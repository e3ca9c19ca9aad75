/*
 * Traces a triangle mesh from cameras on a sphere and reduces the images to differences between
 * two meshes or to pixel counts per triangle. The bounds give the sphere's centre and radius, the
 * cameras follow from these, and each camera's image is rendered independently. The Embree and
 * brute-force paths take their rays from one helper, so both trace the same ray for a given pixel.
 * Worker threads share the mesh data read-only and each fill different elements of a presized
 * vector, which is why there is no locking.
 */
#include "testsupport/ViewSphereOracle.h"

#include <embree3/rtcore.h>

#include "testsupport/EmbreeMeshScene.h"
#include "testsupport/ObjText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

namespace tsntest {

namespace {

using Vec = std::array<double, 3>;

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Held in float so that the brute-force tracer, which widens the values to double again, starts
// from the same rounded ray that Embree gets.
struct Ray {
    std::array<float, 3> origin;
    std::array<float, 3> direction;
};

// The ray through the lower-left corner of pixel (x, y), in single precision
// as a packet tracer receives it.
Ray cornerRay(const SphereCamera& camera, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const double halfHeight = std::tan(0.4), halfWidth = halfHeight * width / height;
    // With forward (0, 0, -1) and up (0, 1, 0) this gives (1, 0, 0). Swapping the operands would
    // mirror every image.
    const Vec right = cross(camera.forward, camera.up);
    // Maps x = 0 to -halfWidth and stops one pixel short of +halfWidth: a width of 4 gives -1,
    // -0.5, 0 and 0.5 times halfWidth. Adding half a pixel would move the samples to the pixel
    // centres.
    const double sx = double(x) / width * 2 * halfWidth - halfWidth;
    const double sy = double(y) / height * 2 * halfHeight - halfHeight;
    Vec d;
    for (int k = 0; k < 3; ++k) d[k] = camera.forward[k] + right[k] * sx + camera.up[k] * sy;
    const double length = std::sqrt(dot(d, d));
    Ray ray;
    for (int k = 0; k < 3; ++k) {
        ray.origin[k] = float(camera.eye[k]);
        // A unit direction makes the ray parameter of a hit a distance in scene units, which the
        // depth images rely on. A zero vector is passed on undivided.
        ray.direction[k] = float(length > 0 ? d[k] / length : d[k]);
    }
    return ray;
}

// Runs body(i) for i in [0, count) on a few threads.
template <class Body> void parallelFor(std::size_t count, const Body& body) {
    // hardware_concurrency may return 0, hence the inner maximum. There are never more threads
    // than items: 3 items on 8 cores start 3 threads, and a count of 0 starts one that finds
    // nothing to do.
    const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Strided split: with 4 threads and 10 items, thread 1 takes 1, 5 and 9. Each index
            // belongs to exactly one thread, so body may write to a slot of its own index without
            // a lock.
            for (std::size_t i = t; i < count; i += threads) body(i);
        });
    // The threads hold references to body and count, so they must end before this call returns.
    for (auto& th : pool) th.join();
}

// A miss keeps triangle 0, which is also a valid triangle number, so readers must test hit before
// they use triangle.
void resetImage(OracleImage& image, std::size_t pixels) {
    image.hit.assign(pixels, 0);
    image.depth.assign(pixels, -1.0f);
    image.triangle.assign(pixels, 0);
}

void renderEmbree(RTCScene scene, const SphereCamera& camera, std::uint32_t width, std::uint32_t height,
                  OracleImage& image) {
    resetImage(image, std::size_t(width) * height);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Ray r = cornerRay(camera, x, y, width, height);
            RTCRayHit rh{};
            rh.ray.org_x = r.origin[0];
            rh.ray.org_y = r.origin[1];
            rh.ray.org_z = r.origin[2];
            rh.ray.dir_x = r.direction[0];
            rh.ray.dir_y = r.direction[1];
            rh.ray.dir_z = r.direction[2];
            rh.ray.tnear = 0.0f;
            rh.ray.tfar = std::numeric_limits<float>::infinity();
            rh.ray.mask = 0xFFFFFFFFu;
            // Embree writes the hit fields only when it finds something, so an id still invalid
            // after the call means a miss. Without this preset the zeroed struct would read as a
            // hit on geometry 0.
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
            const std::size_t p = x + std::size_t(width) * y;
            image.hit[p] = 1;
            // On a hit Embree shortens tfar to the hit distance.
            image.depth[p] = rh.ray.tfar;
            image.triangle[p] = rh.hit.primID;
        }
}

// One corner and the two edges leaving it. They don't depend on the ray, so they are worked out
// once per mesh and shared by all views.
struct PreparedTriangle {
    Vec a, e1, e2;
};

std::vector<PreparedTriangle> prepare(const TriangleArrays& mesh) {
    std::vector<PreparedTriangle> out;
    const std::size_t vertices = mesh.positions.size() / 3;
    auto vertex = [&](std::uint32_t i) {
        // An index past the vertices falls back to vertex 0, as in meshBounds, so the box and the
        // picture describe the same triangles.
        if (i >= vertices) i = 0;
        // Rounding through float gives the vertices single-precision coordinates, while the
        // intersection arithmetic stays in double.
        return Vec{double(float(mesh.positions[3 * i])), double(float(mesh.positions[3 * i + 1])),
                   double(float(mesh.positions[3 * i + 2]))};
    };
    // A trailing incomplete triple is dropped: 7 indices give 2 triangles. Zero-area triangles are
    // kept, because the position in the result serves as the triangle number.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vec a = vertex(mesh.indices[t]), b = vertex(mesh.indices[t + 1]), c = vertex(mesh.indices[t + 2]);
        out.push_back({a, sub(b, a), sub(c, a)});
    }
    return out;
}

// Moeller-Trumbore against every triangle; the nearest hit with t > 0 wins.
void renderBruteForce(const std::vector<PreparedTriangle>& triangles, const SphereCamera& camera, std::uint32_t width,
                      std::uint32_t height, OracleImage& image) {
    resetImage(image, std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Ray r = cornerRay(camera, x, y, width, height);
            const Vec o{r.origin[0], r.origin[1], r.origin[2]}, d{r.direction[0], r.direction[1], r.direction[2]};
            double nearest = std::numeric_limits<double>::infinity();
            std::uint32_t best = 0;
            for (std::size_t t = 0; t < triangles.size(); ++t) {
                const PreparedTriangle& tri = triangles[t];
                // Worked example: corner (0, 0, 0), edges (1, 0, 0) and (0, 1, 0), ray from (0.25,
                // 0.25, 1) along (0, 0, -1). Then p = (1, 0, 0), det = 1, u = 0.25, q = (0, 1,
                // -0.25), v = 0.25 and dist = 1.
                const Vec p = cross(d, tri.e2);
                const double det = dot(tri.e1, p);
                // Zero means that the ray runs parallel to the triangle's plane or that the
                // triangle has no area. The sign of det is not tested, so both faces count as
                // hits.
                if (det == 0.0) continue;
                const double inv = 1.0 / det;
                const Vec s = sub(o, tri.a);
                const double u = dot(s, p) * inv;
                if (u < 0.0 || u > 1.0) continue;
                const Vec q = cross(s, tri.e1);
                const double v = dot(d, q) * inv;
                // The limits are inclusive, so a ray through an edge or a corner hits. With u at
                // least 0, the sum test also bounds v by 1.
                if (v < 0.0 || u + v > 1.0) continue;
                const double dist = dot(tri.e2, q) * inv;
                // The strict comparison gives equal distances to the lower-numbered triangle, so
                // coincident triangles have a repeatable winner.
                if (dist > 0.0 && dist < nearest) {
                    nearest = dist;
                    best = std::uint32_t(t);
                }
            }
            if (!std::isfinite(nearest)) continue;
            const std::size_t px = x + std::size_t(width) * y;
            image.hit[px] = 1;
            image.depth[px] = float(nearest);
            image.triangle[px] = best;
        }
}

double halfDiagonal(const std::array<double, 6>& box) {
    // The inverted box that meshBounds returns for a mesh without indices counts as a point, not
    // as infinitely large. A box of 2 x 2 x 1 gives 1.5.
    if (box[0] > box[3]) return 0.0;
    const Vec d{box[3] - box[0], box[4] - box[1], box[5] - box[2]};
    return 0.5 * std::sqrt(dot(d, d));
}

Vec boxCentre(const std::array<double, 6>& box) {
    return {0.5 * (box[0] + box[3]), 0.5 * (box[1] + box[4]), 0.5 * (box[2] + box[5])};
}

} // namespace

std::array<double, 6> meshBounds(const TriangleArrays& mesh) {
    const double big = std::numeric_limits<double>::infinity();
    std::array<double, 6> box{big, big, big, -big, -big, -big};
    const std::size_t vertices = mesh.positions.size() / 3;
    // Walks the indices rather than the positions, so vertices that no triangle uses don't widen
    // the box.
    for (std::uint32_t i : mesh.indices) {
        if (i >= vertices) i = 0;
        for (int k = 0; k < 3; ++k) {
            const double v = float(mesh.positions[3 * std::size_t(i) + k]);
            box[k] = std::min(box[k], v);
            box[3 + k] = std::max(box[3 + k], v);
        }
    }
    return box;
}

std::vector<SphereCamera> sphereCameras(const std::array<double, 3>& centre, double radius, std::uint32_t azimuthSteps,
                                        std::uint32_t elevationSteps, std::uint32_t width, std::uint32_t height) {
    const double pi = 3.14159265358979323846;
    // A picture narrower than it is tall sees less sideways than upwards, so the camera must back
    // off: 100 x 200 gives 0.5 and doubles the first term of the distance. Wider pictures are
    // limited by their height and keep 1.
    const double aspect = width < height ? double(width) / height : 1.0;
    // For a square picture and radius 1 this is about 2.365 + 0.389 = 2.755. The sphere just fits
    // at 1 / sin(0.4), about 2.568, so a margin remains.
    const double distance = radius / (aspect * std::tan(0.4)) + radius * std::sin(0.4);
    // Keeps the rings off the poles: 3 rings span 120 degrees and lie at 60, 0 and -60, 2 rings
    // lie at 45 and -45. A single ring sits on the equator, handled apart below because the step
    // would divide by zero.
    const double span = pi * (1.0 - 1.0 / elevationSteps);
    std::vector<SphereCamera> cameras;
    double azimuth = 0.0;
    for (std::uint32_t i = 0; i < elevationSteps; ++i) {
        const double e = elevationSteps == 1 ? 0.0 : span / 2 - i * span / (elevationSteps - 1);
        for (std::uint32_t j = 0; j < azimuthSteps; ++j) {
            SphereCamera c;
            // At elevation and azimuth 0 the camera looks along -z with +y up. A positive
            // elevation puts the eye above the centre, looking down.
            c.forward = {-std::cos(e) * std::sin(azimuth), -std::sin(e), -std::cos(e) * std::cos(azimuth)};
            c.up = {-std::sin(azimuth) * std::sin(e), std::cos(e), -std::cos(azimuth) * std::sin(e)};
            for (int k = 0; k < 3; ++k) c.eye[k] = centre[k] - distance * c.forward[k];
            cameras.push_back(c);
            azimuth += 2 * pi / azimuthSteps;
        }
    }
    return cameras;
}

std::vector<OracleImage> renderViews(const TriangleArrays& mesh, const std::vector<SphereCamera>& cameras,
                                     std::uint32_t width, std::uint32_t height, OracleTracer tracer) {
    // Sized before the threads start, so no element moves while they write.
    std::vector<OracleImage> images(cameras.size());
    if (tracer == OracleTracer::Embree) {
        // Robust traversal: a ray through the shared edge of two triangles
        // hits one of them instead of slipping into what lies behind.
        const EmbreeMeshScene scene(mesh.positions, mesh.indices, RTC_SCENE_FLAG_ROBUST);
        parallelFor(cameras.size(), [&](std::size_t v) { renderEmbree(scene.scene(), cameras[v], width, height, images[v]); });
    } else {
        const std::vector<PreparedTriangle> triangles = prepare(mesh);
        parallelFor(cameras.size(), [&](std::size_t v) { renderBruteForce(triangles, cameras[v], width, height, images[v]); });
    }
    return images;
}

SilhouetteOracle compareOnViewSphere(const TriangleArrays& reference, const TriangleArrays& second,
                                     std::uint32_t azimuthSteps, std::uint32_t elevationSteps, std::uint32_t size,
                                     OracleTracer tracer) {
    const std::array<double, 6> firstBox = meshBounds(reference), secondBox = meshBounds(second);
    const double radius = std::max(halfDiagonal(firstBox), halfDiagonal(secondBox));
    // Both meshes are seen through the same cameras, placed around the reference's centre. A pixel
    // index therefore stands for the same ray in both image sets, and a shift of the second mesh
    // shows up as a difference.
    const auto cameras = sphereCameras(boxCentre(firstBox), radius, azimuthSteps, elevationSteps, size, size);
    const auto first = renderViews(reference, cameras, size, size, tracer);
    const auto other = renderViews(second, cameras, size, size, tracer);
    SilhouetteOracle m;
    for (std::size_t v = 0; v < cameras.size(); ++v) {
        std::uint64_t changed = 0, covered = 0, both = 0;
        double depthSum = 0;
        for (std::size_t p = 0; p < first[v].hit.size(); ++p) {
            const bool a = first[v].hit[p] != 0, b = other[v].hit[p] != 0;
            // Counts pixels that just one of the meshes covers, whichever it is. If the reference
            // covers 200 pixels and the second mesh loses 6 and gains 4, changed is 10 and the
            // silhouette change is 0.05.
            changed += a != b;
            covered += a;
            if (a && b) {
                const double e = std::abs(double(first[v].depth[p]) - double(other[v].depth[p]));
                depthSum += e;
                ++both;
                m.maxDepthError = std::max(m.maxDepthError, e);
            }
        }
        // Averages within the view first, so each view weighs the same however many pixels it
        // shares. A view without shared pixels adds nothing but still counts in the division by
        // views.
        if (both > 0) m.meanDepthError += depthSum / both;
        m.maxChangedPixels = std::max(m.maxChangedPixels, changed);
        m.meanChangedPixels += double(changed);
        const double change = double(changed) / double(covered);
        m.maxSilhouetteChange = std::max(m.maxSilhouetteChange, change);
        m.meanSilhouetteChange += change;
    }
    const double views = double(cameras.size());
    m.meanChangedPixels /= views;
    m.meanSilhouetteChange /= views;
    m.meanDepthError /= views;
    return m;
}

std::vector<std::uint64_t> viewSpherePixelCounts(const TriangleArrays& mesh, std::uint32_t azimuthSteps,
                                                 std::uint32_t elevationSteps, std::uint32_t width,
                                                 std::uint32_t height) {
    const std::array<double, 6> box = meshBounds(mesh);
    const auto cameras = sphereCameras(boxCentre(box), halfDiagonal(box), azimuthSteps, elevationSteps, width, height);
    const auto images = renderViews(mesh, cameras, width, height, OracleTracer::Embree);
    std::vector<std::uint64_t> counts(mesh.indices.size() / 3, 0);
    // The hit test keeps background pixels, whose triangle entry is 0, from being counted for
    // triangle 0.
    for (const auto& image : images)
        for (std::size_t p = 0; p < image.hit.size(); ++p)
            if (image.hit[p] && image.triangle[p] < counts.size()) ++counts[image.triangle[p]];
    return counts;
}

TriangleArrays parseObjTriangles(const std::string& text) {
    const ObjFaces obj = parseObjFaces(text);
    return TriangleArrays{obj.positions, fanTriangles(obj)};
}

} // namespace tsntest
