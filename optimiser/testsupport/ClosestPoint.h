#pragma once
// The exact closest point of a triangle surface to a query point, through
// Embree's point query, with the triangle it lies on and its barycentric
// weights there: the reference that accuracy tests compare transferred
// attributes against.
#include <cstdint>
#include <memory>
#include <vector>

namespace tsntest {

// The closest point of triangle (a, b, c) to p (three coordinates each).
void closestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                            double out[3]);

struct SurfacePoint {
    std::uint32_t triangle = 0;
    double weights[3] = {1.0, 0.0, 0.0}; // of the triangle's three corners
    double point[3] = {0.0, 0.0, 0.0};
    double distance = 0.0; // infinite when the surface has no triangle
};

class ClosestPointLocator {
public:
    // Keeps references to both arrays, which must outlive the locator.
    ClosestPointLocator(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);
    ~ClosestPointLocator();
    ClosestPointLocator(const ClosestPointLocator&) = delete;
    ClosestPointLocator& operator=(const ClosestPointLocator&) = delete;

    SurfacePoint find(const double p[3]) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tsntest
