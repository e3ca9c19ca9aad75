// The remesh command through the tsnx program on the scanned bunny (npm
// "bunny"): quads near the face target, regular interior vertices, and a
// surface close to the scan; a remeshed bunny becomes decimable once
// triangulated. The sanitizer trees skip these runs: the unit tests remesh
// a torus under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BunnyObj.h"
#include "ChildProcess.h"
#include "testsupport/ObjText.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/SurfaceDistance.h"
#include "testsupport/TextContains.h"
#include "OptimisedBuild.h"

// Named apart: the test files of this program share translation units.
namespace bunny_remesh {
namespace {

using tsnx::test::contains;
using tsnx::testing::runTsnx;

constexpr bool kOptimised = tsnx::testing::kOptimisedBuild;

// An OBJ export of tsnx read back.
tsntest::ObjFaces readObj(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return tsntest::parseObjFaces(text.str());
}

std::string writeBunny(const tsnx::test::ScratchDirectory& folder, tsn::DoubleVector& positions,
                       tsn::UIntVector& indices) {
    const std::string obj = tsnx::testing::bunnyObj(positions, indices);
    if (!obj.empty()) folder.write("bunny.obj", obj);
    return obj;
}

TEST(BunnyRemesh, QuadsNearTheFaceTargetOnTheScannedSurface) {
    if (!kOptimised) GTEST_SKIP() << "optimised tree only";
    const tsnx::test::ScratchDirectory folder("bunny_remesh");
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    if (writeBunny(folder, positions, indices).empty()) GTEST_SKIP() << "npm bunny is not installed";
    const auto run = runTsnx(folder.path(), {"-i", "bunny.obj", "-r", "f:2000", "-e", "out/r.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Executing remesh command.\n")) << run.out;

    const tsntest::ObjFaces mesh = readObj(folder.file("out/r.obj"));
    std::size_t quads = 0;
    for (const auto& face : mesh.faces) quads += face.size() == 4;
    EXPECT_GE(double(quads), 0.95 * double(mesh.faces.size()));
    EXPECT_NEAR(double(mesh.faces.size()), 2000.0, 0.3 * 2000.0);
    EXPECT_EQ(mesh.texCoords, 0u);
    EXPECT_EQ(mesh.normals, 0u) << "face normals only";

    // Valence of the vertices off the boundary (edges of one face).
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& face : mesh.faces)
        for (std::size_t k = 0; k < face.size(); ++k) {
            const std::uint32_t a = face[k], b = face[(k + 1) % face.size()];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    const std::size_t vertices = mesh.positions.size() / 3;
    std::vector<int> valence(vertices, 0);
    std::vector<bool> boundary(vertices, false);
    for (const auto& [edge, faces] : edges) {
        ++valence[edge.first];
        ++valence[edge.second];
        if (faces == 1) boundary[edge.first] = boundary[edge.second] = true;
    }
    std::size_t interior = 0, regular = 0;
    for (std::size_t v = 0; v < vertices; ++v) {
        if (boundary[v] || valence[v] == 0) continue;
        ++interior;
        regular += valence[v] == 4;
    }
    ASSERT_GT(interior, 0u);
    EXPECT_GE(double(regular), 0.9 * double(interior));

    const std::vector<double> scan(positions.begin(), positions.end());
    const std::vector<std::uint32_t> scanTriangles(indices.begin(), indices.end());
    const tsntest::SurfaceDistance distance =
        tsntest::measureSurfaceDistance(scan, scanTriangles, mesh.positions, tsntest::fanTriangles(mesh), 20000);
    // Measured here: Hausdorff 2.5 % and RMS 0.12 % of the diagonal. The
    // bounds keep those figures from growing.
    EXPECT_LE(distance.hausdorff, 0.03);
    EXPECT_LE(distance.rms, 0.003);
    std::printf("[ bunny remesh ] %zu faces (%zu quads); %zu of %zu interior vertices of valence 4; Hausdorff %.5f, "
                "RMS %.5f of the diagonal\n",
                mesh.faces.size(), quads, regular, interior, distance.hausdorff, distance.rms);
}

TEST(BunnyRemesh, TriangulatedRemeshIsDecimated) {
    if (!kOptimised) GTEST_SKIP() << "optimised tree only";
    const tsnx::test::ScratchDirectory folder("bunny_remesh_triangulate");
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
    if (writeBunny(folder, positions, indices).empty()) GTEST_SKIP() << "npm bunny is not installed";
    const auto quads = runTsnx(folder.path(), {"-i", "bunny.obj", "-r", "-e", "out/q.obj"});
    ASSERT_EQ(quads.exitCode, 0) << quads.out << quads.err;
    const std::size_t quadFaces = readObj(folder.file("out/q.obj")).faces.size();

    const auto run = runTsnx(folder.path(), {"-i", "bunny.obj", "-r", "--triangulate", "-d", "50%", "-e", "out/t.obj"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Triangulating mesh.\n")) << run.out;
    EXPECT_FALSE(contains(run.out + run.err, "already triangulated")) << run.out << run.err;
    const tsntest::ObjFaces mesh = readObj(folder.file("out/t.obj"));
    for (const auto& face : mesh.faces) ASSERT_EQ(face.size(), 3u);
    // Two triangles per quad, then half of them.
    EXPECT_NEAR(double(mesh.faces.size()), double(quadFaces), 0.1 * double(quadFaces));
}

} // namespace
} // namespace bunny_remesh
