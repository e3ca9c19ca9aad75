// The render-image command through the tsnx program: the alpha mask of the
// written image against a coverage oracle that casts one Embree ray per
// pixel centre through the same pinhole camera (the renders take one sample
// per pixel, at its centre, so the masks agree but for rounding at the
// silhouette), for a generated cup seen from above from a camera given in
// the settings, for the helmet at the camera placed to fit its bounds, and
// for every image of a turntable series of the helmet. The operations'
// accuracy program runs these again optimised, the helmet at the default
// image size and sample count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "testsupport/PinholeCoverage.h"
#include "testsupport/TexelSampling.h"
#include "texture/TextureImage.h"

// Named apart: the test files of this program share translation units.
namespace render_coverage {
namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

#ifdef NDEBUG
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Intersection over union of the rendered alpha mask (alpha of at least
// half) and the oracle's coverage, both with row 0 at the bottom of the view.
double maskIou(const tsn::TextureView& view, const std::vector<std::uint8_t>& expected, std::size_t& covered) {
    std::size_t both = 0, either = 0;
    covered = 0;
    for (std::uint64_t y = 0; y < view.height; ++y)
        for (std::uint64_t x = 0; x < view.width; ++x) {
            double texel[4];
            tsntest::readTexel(view, x, y, texel);
            const bool rendered = texel[3] >= 127.5, hit = expected[std::size_t(y * view.width + x)] != 0;
            both += rendered && hit;
            either += rendered || hit;
            covered += hit;
        }
    return either ? double(both) / double(either) : 1.0;
}

void expectTransparentCorners(const tsn::TextureView& view) {
    for (std::uint64_t y : {std::uint64_t(0), view.height - 1})
        for (std::uint64_t x : {std::uint64_t(0), view.width - 1}) {
            double texel[4];
            tsntest::readTexel(view, x, y, texel);
            EXPECT_EQ(texel[3], 0.0) << "corner " << x << ", " << y;
        }
}

TEST(RenderCoverageEndToEnd, AlphaMaskMatchesTheCoverageOfThePinholeCamera) {
    const std::string folder = makeScratchFolder("render_coverage");
    const tsnx::Asset cup = tsnx::test::cup(32, 4);
    tsnx::testing::writeGlb(cup, folder + "/cup.glb");
    ASSERT_FALSE(HasFailure());
    constexpr std::uint32_t kWidth = 256, kHeight = 192;
    // Looking down into the cup at about 37 degrees; direction and up are
    // orthonormal.
    const auto run = runTsnx(folder, {"-s", "rendering:enableDropShadow", "false", "-s", "rendering:sampleCount", "1", "-s", "rendering:cameraPosition",
                                      "0 3.1 2.8", "-s", "rendering:cameraViewVector", "0 -0.6 -0.8", "-s",
                                      "rendering:cameraUpVector", "0 0.8 -0.6", "-s", "rendering:imageWidth",
                                      std::to_string(kWidth), "-s", "rendering:imageHeight", std::to_string(kHeight),
                                      "-i", "cup.glb", "--render_image", "out/c.png"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    tsnx::TextureImage image(folder + "/out/c.png", false);
    ASSERT_TRUE(image.load());
    const tsn::TextureView& view = image.image();
    ASSERT_EQ(view.width, kWidth);
    ASSERT_EQ(view.height, kHeight);
    ASSERT_EQ(view.format, tsn::RGBA8);
    expectTransparentCorners(view);

    // The renderer's field of view is 0.8 in single precision.
    tsntest::PinholeCamera camera;
    camera.eye = {0.0, 3.1, 2.8};
    camera.direction = {0.0, -0.6, -0.8};
    camera.up = {0.0, 0.8, -0.6};
    camera.verticalFieldOfView = double(0.8f);
    const tsnx::Mesh& mesh = *cup.meshes[0];
    const std::vector<double> positions(mesh.positions->begin(), mesh.positions->end());
    const std::vector<std::uint32_t> indices(mesh.indices.begin(), mesh.indices.end());
    const std::vector<std::uint8_t> expected = tsntest::pinholeCoverage(positions, indices, camera, kWidth, kHeight);
    std::size_t covered = 0;
    const double iou = maskIou(view, expected, covered);
    ASSERT_GT(covered, std::size_t(kWidth) * kHeight / 10) << "the cup fills a good part of the view";
    EXPECT_GE(iou, 0.995);
    std::cout << "[ render coverage ] IoU " << iou << " over " << covered << " covered pixels" << std::endl;
}

// World positions and triangles of every mesh instance of the scene (node
// transforms applied, skins not).
void worldTriangles(const tsnx::Asset& asset, std::vector<double>& positions, std::vector<std::uint32_t>& indices) {
    const std::function<void(const tsnx::Node&, const Eigen::Matrix4d&)> visit = [&](const tsnx::Node& node,
                                                                                      const Eigen::Matrix4d& parent) {
        const Eigen::Matrix4d world = parent * node.getLocalTransform();
        if (node.meshIndex >= 0 && std::size_t(node.meshIndex) < asset.meshes.size()) {
            const tsnx::Mesh& mesh = *asset.meshes[std::size_t(node.meshIndex)];
            const std::uint32_t base = std::uint32_t(positions.size() / 3);
            for (std::size_t v = 0; v + 2 < mesh.positions->size(); v += 3) {
                const Eigen::Vector4d p = world * Eigen::Vector4d((*mesh.positions)[v], (*mesh.positions)[v + 1],
                                                                  (*mesh.positions)[v + 2], 1.0);
                positions.insert(positions.end(), {p[0], p[1], p[2]});
            }
            for (std::uint32_t i : mesh.indices) indices.push_back(base + i);
        }
        for (const tsnx::Node& child : node.children) visit(child, world);
    };
    visit(asset.root, Eigen::Matrix4d::Identity());
}

TEST(RenderCoverageEndToEnd, HelmetAlphaMaskAtTheFittedCamera) {
    const std::string folder = makeScratchFolder("render_coverage_helmet");
    const std::string helmet = tsnx::testing::kFormats + "/gltf/tests/data/helmet.glb";
    // The optimised tree renders as a user does, at the default 1024 x 1024
    // with 4 samples per pixel, where the silhouette's pixels are partly
    // covered; the sanitizer trees render 192 x 192 with one sample at each
    // pixel centre, which the oracle matches but for rounding.
    std::vector<std::string> args = {"-s", "rendering:enableDropShadow", "false"};
    if (!kOptimised) {
        for (const char* a : {"-s", "rendering:sampleCount", "1", "-s", "rendering:imageWidth", "192", "-s",
                              "rendering:imageHeight", "192"})
            args.push_back(a);
    }
    for (const std::string& a : {std::string("-i"), helmet, std::string("--render_image"), std::string("out/h.png")})
        args.push_back(a);
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    tsnx::TextureImage image(folder + "/out/h.png", false);
    ASSERT_TRUE(image.load());
    const tsn::TextureView& view = image.image();
    const std::uint32_t side = kOptimised ? 1024 : 192;
    ASSERT_EQ(view.width, side);
    ASSERT_EQ(view.height, side);
    ASSERT_EQ(view.format, tsn::RGBA8);
    expectTransparentCorners(view);

    // The default camera looks down -z with up +y; the eye backs off from
    // the centre of the world bounds until the bounds' larger side, seen
    // along the view, fills the field of view, and then 1 % further.
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    worldTriangles(tsnx::testing::readGlb(helmet), positions, indices);
    ASSERT_FALSE(indices.empty());
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], positions[i]);
        hi[i % 3] = std::max(hi[i % 3], positions[i]);
    }
    tsntest::PinholeCamera camera;
    camera.verticalFieldOfView = double(0.8f);
    const double t = std::tan(camera.verticalFieldOfView / 2);
    const double distance = (hi[2] - lo[2]) / 2 + std::max((hi[1] - lo[1]) / (2 * t), (hi[0] - lo[0]) / (2 * t));
    camera.eye = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2 + 1.01 * distance};
    const auto expected = tsntest::pinholeCoverage(positions, indices, camera, side, side);
    std::size_t covered = 0;
    const double iou = maskIou(view, expected, covered);
    ASSERT_GT(covered, side * side / 10) << "the helmet fills a good part of the view";
    EXPECT_GE(iou, kOptimised ? 0.98 : 0.995);
    std::cout << "[ render coverage ] helmet IoU " << iou << " over " << covered << " covered pixels" << std::endl;
}

TEST(RenderCoverageEndToEnd, TurntableImagesMatchTheCoverageOfTheirCameras) {
    const std::string folder = makeScratchFolder("render_coverage_turntable");
    const std::string helmet = tsnx::testing::kFormats + "/gltf/tests/data/helmet.glb";
    constexpr std::uint32_t kSide = 96;
    constexpr int kPerRow = 4, kRows = 3;
    const auto run = runTsnx(folder, {"-s", "rendering:enableDropShadow", "false", "-s", "rendering:sampleCount", "1", "-s", "rendering:imageWidth",
                                      std::to_string(kSide), "-s", "rendering:imageHeight", std::to_string(kSide), "-i",
                                      helmet, "--render_turntable", "out/tt", "4:3"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // The cameras circle the centre of the world bounds at a distance that
    // keeps the bounding sphere in view, in rows at +60, 0 and -60 degrees,
    // the azimuth running on from row to row.
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    worldTriangles(tsnx::testing::readGlb(helmet), positions, indices);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], positions[i]);
        hi[i % 3] = std::max(hi[i % 3], positions[i]);
    }
    const double f = double(0.8f);
    const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const double r = 0.5 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const double d = r / std::tan(f / 2) + std::sin(f / 2) * r;
    const double span = (1.0 - 1.0 / kRows) * std::numbers::pi;
    double t = 0.0, lowest = 1.0;
    for (int j = 0; j < kRows; ++j) {
        const double e = span / 2 - j * span / (kRows - 1);
        for (int i = 0; i < kPerRow; ++i, t += 2 * std::numbers::pi / kPerRow) {
            std::ostringstream name;
            name << std::setw(2) << std::setfill('0') << i + kPerRow * j << ".png";
            SCOPED_TRACE(name.str());
            tsnx::TextureImage image(folder + "/out/tt/" + name.str(), false);
            ASSERT_TRUE(image.load());
            const tsn::TextureView& view = image.image();
            ASSERT_EQ(view.width, kSide);
            ASSERT_EQ(view.format, tsn::RGBA8);
            tsntest::PinholeCamera camera;
            camera.verticalFieldOfView = f;
            camera.direction = {-std::cos(e) * std::sin(t), -std::sin(e), -std::cos(e) * std::cos(t)};
            camera.up = {-std::sin(t) * std::sin(e), std::cos(e), -std::cos(t) * std::sin(e)};
            for (int k = 0; k < 3; ++k) camera.eye[std::size_t(k)] = c[k] - d * camera.direction[std::size_t(k)];
            std::size_t covered = 0;
            const double iou = maskIou(view, tsntest::pinholeCoverage(positions, indices, camera, kSide, kSide), covered);
            EXPECT_GT(covered, kSide * kSide / 10);
            EXPECT_GE(iou, 0.995);
            lowest = std::min(lowest, iou);
        }
    }
    std::cout << "[ render coverage ] turntable: lowest IoU " << lowest << " of " << kPerRow * kRows << " images"
              << std::endl;
}

} // namespace
} // namespace render_coverage
