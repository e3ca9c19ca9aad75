// The per-vertex occlusion command through the tsnx program on a generated
// cup: every vertex gets an opaque colour, the inner floor comes out darker
// than the rim, and the values follow a reference estimate cast with Embree
// in the test (as many rays per vertex, as long, from as far off the
// surface): the occlusion measure the command documents, the squared share
// of blocked rays within 60 degrees of the normal, drawn at random here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "ChildProcess.h"
#include "GlbFiles.h"
#include "ply/PlyFormat.h"
#include "testsupport/RayOcclusion.h"
#include "testsupport/TextContains.h"

// Named apart: the test files of this program share translation units.
namespace cup_occlusion {
namespace {

using tsnx::test::contains;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

TEST(CupOcclusionEndToEnd, VertexColoursFollowAReferenceEstimate) {
    const std::string folder = makeScratchFolder("cup_vertex_ao");
    const tsnx::Asset cup = tsnx::test::cup(32, 4, true);
    tsnx::testing::writeGlb(cup, folder + "/cup.glb");
    ASSERT_FALSE(HasFailure());
    constexpr std::uint32_t kSamples = 256;
    const auto run = runTsnx(folder, {"-s", "ao:vertexSamples", std::to_string(kSamples), "-i", "cup.glb",
                                      "--colorize_vertex_ao", "-e", "out/ao.ply"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Executing vertex color from ambient occlusion command (256 samples/vertex)."))
        << run.out;

    // Four colour values per vertex in the file, every alpha opaque.
    const std::string ply = readText(folder + "/out/ao.ply");
    const std::string header = ply.substr(0, ply.find("end_header"));
    EXPECT_TRUE(contains(header, " red\n") && contains(header, " alpha\n")) << header;
    tsnx::Asset asset;
    ASSERT_TRUE(tsnx::importPLY(folder + "/out/ao.ply", asset));
    ASSERT_EQ(asset.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *asset.meshes[0];
    const std::size_t vertices = mesh.vertexCount();
    ASSERT_EQ(mesh.colors.size(), 4 * vertices);
    for (std::size_t v = 0; v < vertices; ++v) ASSERT_EQ(mesh.colors[4 * v + 3], 1.0) << "vertex " << v;

    // The references on the generated cup (the file carries no normals):
    // same sample count, 0.1 x the largest side of the bounds, rays starting
    // a fiftieth of that off the surface. File vertices are matched to the
    // cup's by position. The plain hemisphere share is only reported: it
    // counts grazing rays along the inner floor and wall that the measure
    // leaves out.
    const tsnx::Mesh& source = *cup.meshes[0];
    const std::vector<double> positions(source.positions->begin(), source.positions->end());
    const std::vector<std::uint32_t> indices(source.indices.begin(), source.indices.end());
    const std::vector<double> normals(source.normals.begin(), source.normals.end());
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], positions[i]);
        hi[i % 3] = std::max(hi[i % 3], positions[i]);
    }
    const double distance = 0.1 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    tsntest::OcclusionRays rays;
    rays.samples = kSamples;
    rays.distance = distance;
    rays.offset = 0.02 * distance;
    const std::vector<double> hemisphere = tsntest::rayOcclusion(positions, indices, normals, rays);
    rays.maxAngleDegrees = 60.0;
    rays.squared = true;
    const std::vector<double> occlusion = tsntest::rayOcclusion(positions, indices, normals, rays);
    std::map<std::array<long long, 3>, std::array<double, 2>> referenceAt;
    const auto key = [](const double* p) {
        return std::array<long long, 3>{std::llround(p[0] * 1e5), std::llround(p[1] * 1e5), std::llround(p[2] * 1e5)};
    };
    for (std::size_t v = 0; v < positions.size() / 3; ++v)
        referenceAt[key(&positions[3 * v])] = {1.0 - occlusion[v], 1.0 - hemisphere[v]};

    double difference = 0.0, hemisphereDifference = 0.0, floor = 0.0, rim = 0.0;
    std::size_t floorVertices = 0, rimVertices = 0;
    for (std::size_t v = 0; v < vertices; ++v) {
        const double* p = &(*mesh.positions)[3 * v];
        const double grey = mesh.colors[4 * v];
        EXPECT_EQ(mesh.colors[4 * v + 1], grey);
        EXPECT_EQ(mesh.colors[4 * v + 2], grey);
        const auto reference = referenceAt.find(key(p));
        ASSERT_NE(reference, referenceAt.end()) << "vertex " << v << " is not a vertex of the cup";
        difference += std::fabs(grey - reference->second[0]);
        hemisphereDifference += std::fabs(grey - reference->second[1]);
        const double radius = std::hypot(p[0], p[2]);
        if (std::fabs(p[1] - tsnx::test::kCupFloorHeight) < 1e-6 && radius < tsnx::test::kCupInnerRadius - 1e-3) {
            floor += grey;
            ++floorVertices;
        } else if (std::fabs(p[1] - tsnx::test::kCupRimHeight) < 1e-6) {
            rim += grey;
            ++rimVertices;
        }
    }
    ASSERT_GT(floorVertices, 0u);
    ASSERT_GT(rimVertices, 0u);
    floor /= double(floorVertices);
    rim /= double(rimVertices);
    difference /= double(vertices);
    hemisphereDifference /= double(vertices);
    EXPECT_LT(floor, rim);
    EXPECT_LE(difference, 0.05);
    std::cout << "[ cup vertex occlusion ] mean inner floor " << floor << ", rim " << rim
              << "; mean absolute difference to the reference " << difference << " (to the hemisphere share "
              << hemisphereDifference << ") over " << vertices << " vertices" << std::endl;
}

} // namespace
} // namespace cup_occlusion
