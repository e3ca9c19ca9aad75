/*
 * Finds the nearest point of a mesh by letting Embree walk a float copy of it while each candidate
 * triangle is measured in double precision. A search starts with an unlimited radius; Embree calls
 * back for triangles within reach, and the callback reads the caller's arrays, keeps the best hit
 * so far in the shared query record and shrinks the radius so that farther triangles are skipped.
 * The arrays are read again during searches, so they must stay unchanged while the locator is in
 * use.
 */
#include "testsupport/ClosestPoint.h"

#include <embree3/rtcore.h>

#include "testsupport/EmbreeMeshScene.h"

#include "base/TriangleDistance.h"

#include <Eigen/Dense>

#include <cmath>
#include <limits>

namespace tsntest {
namespace {

using Vec = Eigen::Vector3d;

Vec closestOnTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    return p - tsn::offsetFromTriangle(p, a, b, c);
}

Vec corner(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices, std::size_t t, int k) {
    const double* p = positions.data() + 3 * std::size_t(indices[3 * t + std::size_t(k)]);
    return {p[0], p[1], p[2]};
}

struct Query {
    const std::vector<double>* positions;
    const std::vector<std::uint32_t>* indices;
    Vec point;
    SurfacePoint best;
};

bool queryCallback(RTCPointQueryFunctionArguments* args) {
    Query& q = *static_cast<Query*>(args->userPtr);
    // The scene holds one geometry built in index order, so Embree's primitive number is also the
    // triangle number in the index array.
    const std::size_t t = args->primID;
    const Vec a = corner(*q.positions, *q.indices, t, 0), b = corner(*q.positions, *q.indices, t, 1),
              c = corner(*q.positions, *q.indices, t, 2);
    const Vec x = closestOnTriangle(q.point, a, b, c);
    const double d = (x - q.point).norm();
    // A tie keeps the triangle met first, and a distance that is not a number is dropped here too.
    if (!(d < q.best.distance)) return false;
    q.best.distance = d;
    q.best.triangle = std::uint32_t(t);
    for (int k = 0; k < 3; ++k) q.best.point[k] = x[k];
    // Barycentric weights of x, which lies in the triangle.
    const Vec v0 = b - a, v1 = c - a, v2 = x - a;
    // Solves x = a + w1 v0 + w2 v1 through dot products. With a = (0, 0, 0), b = (2, 0, 0), c =
    // (0, 2, 0) and x = (1, 0.5, 0), den is 16, w1 is 8 / 16 = 0.5 and w2 is 4 / 16 = 0.25, which
    // leaves 0.25 for a. When den is 0 the whole weight goes to a.
    const double d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
    const double den = d00 * d11 - d01 * d01;
    const double w1 = den != 0.0 ? (d11 * d20 - d01 * d21) / den : 0.0;
    const double w2 = den != 0.0 ? (d00 * d21 - d01 * d20) / den : 0.0;
    q.best.weights[0] = 1.0 - w1 - w2;
    q.best.weights[1] = w1;
    q.best.weights[2] = w2;
    args->query->radius = float(d);
    // True tells Embree that the radius has changed.
    return true;
}

} // namespace

void closestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                            double out[3]) {
    const Vec x = closestOnTriangle(Vec(p[0], p[1], p[2]), Vec(a[0], a[1], a[2]), Vec(b[0], b[1], b[2]),
                                    Vec(c[0], c[1], c[2]));
    for (int k = 0; k < 3; ++k) out[k] = x[k];
}

struct ClosestPointLocator::Impl {
    Impl(const std::vector<double>& p, const std::vector<std::uint32_t>& i) : positions(&p), indices(&i), mesh(p, i) {}
    const std::vector<double>* positions;
    const std::vector<std::uint32_t>* indices;
    EmbreeMeshScene mesh;
};

ClosestPointLocator::ClosestPointLocator(const std::vector<double>& positions,
                                         const std::vector<std::uint32_t>& indices)
    : impl_(std::make_unique<Impl>(positions, indices)) {}

ClosestPointLocator::~ClosestPointLocator() = default;

SurfacePoint ClosestPointLocator::find(const double p[3]) const {
    Query q{impl_->positions, impl_->indices, Vec(p[0], p[1], p[2]), SurfacePoint{}};
    // Without triangles the callback does not run, and this infinity reaches the caller.
    q.best.distance = std::numeric_limits<double>::infinity();
    RTCPointQuery query;
    query.x = float(p[0]);
    query.y = float(p[1]);
    query.z = float(p[2]);
    query.radius = std::numeric_limits<float>::infinity();
    query.time = 0.0f;
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    rtcPointQuery(impl_->mesh.scene(), &query, &context, queryCallback, &q);
    return q.best;
}

} // namespace tsntest
