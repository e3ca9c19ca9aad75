// The render-image command through the tsnx program on a generated cup seen
// from above, from a camera given in the settings: the alpha mask of the
// written image against a coverage oracle that casts one Embree ray per
// pixel centre through the same pinhole camera.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "ChildProcess.h"
#include "GlbFiles.h"
#include "testsupport/PinholeCoverage.h"
#include "testsupport/TexelSampling.h"
#include "texture/TextureImage.h"

// Named apart: the test files of this program share translation units.
namespace render_coverage {
namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

TEST(RenderCoverageEndToEnd, AlphaMaskMatchesTheCoverageOfThePinholeCamera) {
    const std::string folder = makeScratchFolder("render_coverage");
    const tsnx::Asset cup = tsnx::test::cup(32, 4);
    tsnx::testing::writeGlb(cup, folder + "/cup.glb");
    ASSERT_FALSE(HasFailure());
    constexpr std::uint32_t kWidth = 256, kHeight = 192;
    // Looking down into the cup at about 37 degrees; direction and up are
    // orthonormal.
    const auto run = runTsnx(folder, {"-s", "rendering:enableDropShadow", "false", "-s", "rendering:cameraPosition",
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
    for (std::uint64_t y : {std::uint64_t(0), std::uint64_t(kHeight - 1)})
        for (std::uint64_t x : {std::uint64_t(0), std::uint64_t(kWidth - 1)}) {
            double texel[4];
            tsntest::readTexel(view, x, y, texel);
            EXPECT_EQ(texel[3], 0.0) << "corner " << x << ", " << y;
        }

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
    // Row 0 of the oracle is the bottom of the view, as logical row 0 of the image.
    std::size_t both = 0, either = 0, covered = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            double texel[4];
            tsntest::readTexel(view, x, y, texel);
            const bool rendered = texel[3] >= 127.5, hit = expected[std::size_t(y) * kWidth + x] != 0;
            both += rendered && hit;
            either += rendered || hit;
            covered += hit;
        }
    ASSERT_GT(covered, std::size_t(kWidth) * kHeight / 10) << "the cup fills a good part of the view";
    const double iou = double(both) / double(either);
    EXPECT_GE(iou, 0.98);
    std::cout << "[ render coverage ] IoU " << iou << " over " << covered << " covered pixels" << std::endl;
}

} // namespace
} // namespace render_coverage
