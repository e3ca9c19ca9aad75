/*
 * Measures how far apart two triangle meshes are by drawing random points on each and finding the
 * closest point on the other. measureSurfaceDistance builds one Embree scene per mesh and sends
 * each mesh's samples through the other's scene. Embree works on single-precision copies to choose
 * which triangles to visit, while the callback computes the distances from the caller's double
 * arrays, so those arrays must outlive the scenes. Both directions feed one maximum and one sum of
 * squares, which are divided by the first mesh's diagonal at the end.
 */
#include "testsupport/SurfaceDistance.h"

#include "testsupport/ClosestPoint.h"

#include <embree3/rtcore.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace tsntest {
namespace {

using Vec = Eigen::Vector3d;

Vec closestOnTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    double out[3];
    closestPointOnTriangle(p.data(), a.data(), b.data(), c.data(), out);
    return {out[0], out[1], out[2]};
}

// Borrows the caller's arrays and checks no index against them. Triangle 2, corner 1 reads index
// entry 7; if that holds 5, the position starts at value 15.
struct Mesh {
    const std::vector<double>* positions;
    const std::vector<std::uint32_t>* indices;
    Vec corner(std::size_t t, int k) const {
        const double* p = positions->data() + 3 * std::size_t((*indices)[3 * t + k]);
        return {p[0], p[1], p[2]};
    }
};

// Travels through Embree's untyped user pointer; best starts at infinity, so the first triangle
// measured is accepted.
struct Query {
    const Mesh* mesh;
    Vec point;
    double best;
};

// Embree calls this for candidate triangles within the current radius. primID can be used directly
// as the triangle number because the scene holds a single geometry whose index buffer keeps the
// mesh's order.
bool queryCallback(RTCPointQueryFunctionArguments* args) {
    Query& q = *static_cast<Query*>(args->userPtr);
    const std::size_t t = args->primID;
    const Vec c = closestOnTriangle(q.point, q.mesh->corner(t, 0), q.mesh->corner(t, 1), q.mesh->corner(t, 2));
    const double d = (c - q.point).norm();
    if (d < q.best) {
        q.best = d;
        // Shrinking the radius lets Embree skip parts of its tree farther away than the best hit;
        // returning true tells it that the radius has changed.
        args->query->radius = float(d);
        return true;
    }
    return false;
}

class Scene {
public:
    // The order matters: the buffers are filled before the geometry is committed, and the scene is
    // committed last, after the attach, because queries need a committed scene.
    Scene(RTCDevice device, const Mesh& mesh) : mesh_(mesh) {
        scene_ = rtcNewScene(device);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        const std::size_t n = mesh.positions->size() / 3, f = mesh.indices->size() / 3;
        float* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), n));
        for (std::size_t i = 0; i < 3 * n; ++i) v[i] = float((*mesh.positions)[i]);
        unsigned* idx = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), f));
        std::copy(mesh.indices->begin(), mesh.indices->end(), idx);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene_, g);
        // The scene keeps its own reference after the attach, so this gives up only the local one.
        rtcReleaseGeometry(g);
        rtcCommitScene(scene_);
    }
    ~Scene() { rtcReleaseScene(scene_); }
    // Stays at infinity when the query reaches no triangle. The infinite starting radius keeps
    // anything from being culled before the first distance is known.
    double distance(const Vec& p) const {
        Query q{&mesh_, p, std::numeric_limits<double>::infinity()};
        RTCPointQuery query;
        query.x = float(p.x());
        query.y = float(p.y());
        query.z = float(p.z());
        query.radius = std::numeric_limits<float>::infinity();
        query.time = 0.0f;
        RTCPointQueryContext context;
        rtcInitPointQueryContext(&context);
        rtcPointQuery(scene_, &query, &context, queryCallback, &q);
        return q.best;
    }

private:
    // A reference, not a copy: the Mesh passed in has to live as long as the scene.
    const Mesh& mesh_;
    RTCScene scene_;
};

// Area-weighted uniform samples on the triangles.
std::vector<Vec> samples(const Mesh& mesh, std::size_t count, std::uint32_t seed) {
    const std::size_t f = mesh.indices->size() / 3;
    std::vector<double> cumulative(f);
    double total = 0.0;
    for (std::size_t t = 0; t < f; ++t) {
        total += 0.5 * (mesh.corner(t, 1) - mesh.corner(t, 0)).cross(mesh.corner(t, 2) - mesh.corner(t, 0)).norm();
        cumulative[t] = total;
    }
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Vec> out;
    // The negated comparison also catches a NaN total.
    if (f == 0 || !(total > 0.0)) return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pick = unit(random) * total;
        // Picks a triangle in proportion to its area: areas 1 and 3 give cumulative sums 1 and 4,
        // so a pick of 0.9 selects triangle 0 and 2.5 selects triangle 1.
        const std::size_t t = std::min<std::size_t>(
            std::size_t(std::lower_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin()), f - 1);
        double r1 = unit(random), r2 = unit(random);
        // Two free fractions span a parallelogram; folding its far half back keeps the point in
        // the triangle and the density even. For example, 0.8 and 0.7 become 0.2 and 0.3.
        if (r1 + r2 > 1.0) r1 = 1.0 - r1, r2 = 1.0 - r2;
        out.push_back(mesh.corner(t, 0) + r1 * (mesh.corner(t, 1) - mesh.corner(t, 0)) +
                      r2 * (mesh.corner(t, 2) - mesh.corner(t, 0)));
    }
    return out;
}

} // namespace

std::vector<double> sampleSurface(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                  std::size_t count, std::uint32_t seed) {
    std::vector<double> out;
    for (const Vec& p : samples(Mesh{&positions, &indices}, count, seed)) out.insert(out.end(), {p.x(), p.y(), p.z()});
    return out;
}

SurfaceDistance measureSurfaceDistance(const std::vector<double>& positionsA, const std::vector<std::uint32_t>& indicesA,
                                       const std::vector<double>& positionsB, const std::vector<std::uint32_t>& indicesB,
                                       std::size_t samplesPerSide) {
    SurfaceDistance result;
    const Mesh a{&positionsA, &indicesA}, b{&positionsB, &indicesB};
    Vec lo = Vec::Constant(std::numeric_limits<double>::infinity()), hi = -lo;
    for (std::size_t v = 0; v < positionsA.size() / 3; ++v) {
        const Vec p(positionsA[3 * v], positionsA[3 * v + 1], positionsA[3 * v + 2]);
        lo = lo.cwiseMin(p);
        hi = hi.cwiseMax(p);
    }
    const double diagonal = (hi - lo).norm();
    // Without an extent to divide by, or without triangles on either side, both results are
    // infinite, so a test with an upper limit fails.
    if (!(diagonal > 0.0) || indicesA.empty() || indicesB.empty()) {
        result.hausdorff = result.rms = std::numeric_limits<double>::infinity();
        return result;
    }
    RTCDevice device = rtcNewDevice(nullptr);
    double sum = 0.0;
    std::size_t count = 0;
    {
        // The inner block destroys both scenes before the device is released.
        Scene sceneA(device, a), sceneB(device, b);
        for (const Vec& p : samples(a, samplesPerSide, 1)) {
            const double d = sceneB.distance(p);
            result.hausdorff = std::max(result.hausdorff, d);
            sum += d * d;
            ++count;
        }
        for (const Vec& p : samples(b, samplesPerSide, 2)) {
            const double d = sceneA.distance(p);
            result.hausdorff = std::max(result.hausdorff, d);
            sum += d * d;
            ++count;
        }
    }
    rtcReleaseDevice(device);
    result.hausdorff /= diagonal;
    // The lower limit of 1 avoids 0 / 0 when no samples were drawn. Distances 3 and 4 with
    // diagonal 10 give sqrt(25 / 2) / 10, about 0.354, and a hausdorff of 0.4.
    result.rms = std::sqrt(sum / double(std::max<std::size_t>(count, 1))) / diagonal;
    return result;
}

} // namespace tsntest
