#pragma once
// A coverage oracle for rendered images, written apart from the renderer:
// one Embree ray per pixel centre through a pinhole camera with a vertical
// field of view, the image plane stretched horizontally by the aspect
// ratio. Pixel (x, y) is entry x + width * y; row 0 is the bottom of the
// view (towards -up), column 0 its left side (towards -(direction x up)).
#include <array>
#include <cstdint>
#include <vector>

namespace tsntest {

struct PinholeCamera {
    std::array<double, 3> eye{0, 0, 0};
    std::array<double, 3> direction{0, 0, -1}; // unit
    std::array<double, 3> up{0, 1, 0};         // unit, perpendicular to the direction
    double verticalFieldOfView = 0.8;          // radians
};

// 1 where the pixel centre's ray hits a triangle, 0 elsewhere.
std::vector<std::uint8_t> pinholeCoverage(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices,
                                          const PinholeCamera& camera, std::uint32_t width, std::uint32_t height);

} // namespace tsntest
