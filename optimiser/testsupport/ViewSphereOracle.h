#pragma once
// A per-pixel coverage and depth oracle for the view-sphere renders of the
// visibility and QA services, written apart from the renderer. The cameras
// sit on a sphere around the box centre looking inwards (vertical field of
// view 0.8 rad, rings from high to low elevation, an azimuth that keeps
// growing across rings); every pixel casts one ray through its lower-left
// corner. Each image is computed either with Embree (a scene of its own) or
// by testing every triangle (Moeller-Trumbore), so the two can check each
// other on small meshes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tsntest {

struct TriangleArrays {
    std::vector<double> positions;      // x, y, z per vertex
    std::vector<std::uint32_t> indices; // three per triangle
};

struct SphereCamera {
    std::array<double, 3> eye{};
    std::array<double, 3> forward{}; // unit
    std::array<double, 3> up{};      // unit, perpendicular to forward
};

// One view's image; pixel (x, y) is entry x + width * y, row 0 the bottom.
struct OracleImage {
    std::vector<std::uint8_t> hit;
    std::vector<float> depth;            // hit distance, -1 on a miss
    std::vector<std::uint32_t> triangle; // nearest triangle where hit
};

// The single-precision bounds of the triangles' vertices (min xyz, max xyz).
std::array<double, 6> meshBounds(const TriangleArrays& mesh);

// The cameras of azimuthSteps x elevationSteps views around centre at the
// distance that keeps a sphere of the given radius in the picture.
std::vector<SphereCamera> sphereCameras(const std::array<double, 3>& centre, double radius, std::uint32_t azimuthSteps,
                                        std::uint32_t elevationSteps, std::uint32_t width, std::uint32_t height);

enum class OracleTracer { Embree, BruteForce };

// Renders every camera's image of the mesh.
std::vector<OracleImage> renderViews(const TriangleArrays& mesh, const std::vector<SphereCamera>& cameras,
                                     std::uint32_t width, std::uint32_t height, OracleTracer tracer);

struct SilhouetteOracle {
    double meanChangedPixels = 0;
    std::uint64_t maxChangedPixels = 0;
    double meanSilhouetteChange = 0;
    double maxSilhouetteChange = 0;
    double meanDepthError = 0;
    double maxDepthError = 0;
};

// Compares a reference and a second mesh over the same view sphere: centre
// of the reference's box, radius half the larger box diagonal.
SilhouetteOracle compareOnViewSphere(const TriangleArrays& reference, const TriangleArrays& second,
                                     std::uint32_t azimuthSteps, std::uint32_t elevationSteps, std::uint32_t size,
                                     OracleTracer tracer);

// Per triangle, the pixels over all views of the mesh's own view sphere in
// which it is the nearest surface.
std::vector<std::uint64_t> viewSpherePixelCounts(const TriangleArrays& mesh, std::uint32_t azimuthSteps,
                                                 std::uint32_t elevationSteps, std::uint32_t width,
                                                 std::uint32_t height);

// The triangles of a Wavefront OBJ text (v and f lines; polygons fanned).
TriangleArrays parseObjTriangles(const std::string& text);

} // namespace tsntest
