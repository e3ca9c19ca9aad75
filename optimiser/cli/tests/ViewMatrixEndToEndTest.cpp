// The view matrix option (-v) through the tsnx program on the helmet: the
// printed matrix, the camera it gives the rendering, and a malformed matrix
// that is refused without stopping the rest of the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "base/TextureView.h"
#include "texture/TextureImage.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::kFormats;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

using tsnx::test::contains;

// Small single-sample images keep the renders quick.
const std::vector<std::string> kSmall = {"-s", "rendering:imageWidth", "40", "-s", "rendering:imageHeight", "40",
                                         "-s", "rendering:sampleCount", "1"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string helmetFolder(const std::string& name) {
    const std::string folder = makeScratchFolder(name);
    std::filesystem::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
    return folder;
}

// Pixels with any coverage in an RGBA image.
std::size_t coveredPixels(const std::string& path) {
    tsnx::TextureImage image(path, false);
    const tsn::TextureView& view = image.image();
    const std::uint32_t n = tsn::channelCount(view.format);
    if (n != 4) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    std::size_t covered = 0;
    for (std::uint64_t i = 0; i < view.width * view.height; ++i) covered += bytes[4 * i + 3] > 0;
    return covered;
}

TEST(ViewMatrixEndToEnd, MatrixIsPrintedAndGivesTheSameCameraAsTheSettings) {
    const std::string folder = helmetFolder("view_matrix_helmet");
    const auto fromMatrix = runTsnx(folder, with(kSmall, {"-v", "1 0 0 0 0 1 0 0 0 0 1 -5", "-i", "helmet.glb",
                                                          "--render_image", "out/v.png"}));
    ASSERT_EQ(fromMatrix.exitCode, 0) << fromMatrix.out << fromMatrix.err;
    EXPECT_TRUE(contains(fromMatrix.out, "Setting up view matrix: \n"
                                         " 1  0  0  0\n"
                                         " 0  1  0  0\n"
                                         " 0  0  1 -5\n"
                                         " 0  0  0  1\n"))
        << fromMatrix.out;
    const auto fromSettings = runTsnx(folder, with(kSmall, {"-s", "rendering:cameraPosition", "0 0 5", "-i",
                                                            "helmet.glb", "--render_image", "out/p.png"}));
    ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
    // The eye is the inverse's fourth column (0, 0, 5), looking down -z with
    // y up: the settings' defaults for direction and up.
    EXPECT_EQ(readText(folder + "/out/v.png"), readText(folder + "/out/p.png"));
    EXPECT_GT(coveredPixels(folder + "/out/v.png"), 40u) << "the helmet should be in view";

    // The identity rows put the camera at the origin looking down -z, and
    // the camera settings given beside them change nothing.
    const auto identity = runTsnx(
        folder, with(kSmall, {"-v", "1 0 0 0 0 1 0 0 0 0 1 0", "-s", "rendering:cameraPosition", "0 0 5", "-s",
                              "rendering:cameraViewVector", "1 0 0", "-s", "rendering:cameraUpVector", "0 0 1", "-i",
                              "helmet.glb", "--render_image", "out/i.png"}));
    ASSERT_EQ(identity.exitCode, 0) << identity.err;
    const auto origin = runTsnx(folder, with(kSmall, {"-s", "rendering:cameraPosition", "0 0 0", "-i", "helmet.glb",
                                                      "--render_image", "out/o.png"}));
    ASSERT_EQ(origin.exitCode, 0) << origin.err;
    EXPECT_EQ(readText(folder + "/out/i.png"), readText(folder + "/out/o.png"));
    EXPECT_NE(readText(folder + "/out/i.png"), readText(folder + "/out/p.png"));
}

TEST(ViewMatrixEndToEnd, ShortMatrixIsRefusedAndTheExportStillRuns) {
    const std::string folder = helmetFolder("view_matrix_short");
    const auto plain = runTsnx(folder, {"-i", "helmet.glb", "-e", "out/plain.glb"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const auto run = runTsnx(folder, {"-v", "1 2 3", "-i", "helmet.glb", "-e", "out/x.glb"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "ERROR: Specified view matrix parameter is not valid, unable to set view matrix. "
                                  "Please use a whitespace-separated string (using quotes), holding 12 "
                                  "(doubleing-point or integer) values.\n"))
        << run.err;
    // No view-matrix command was made from the text.
    EXPECT_FALSE(contains(run.out, "Setting up view matrix")) << run.out;
    ASSERT_TRUE(std::filesystem::exists(folder + "/out/x.glb"));
    EXPECT_EQ(readText(folder + "/out/x.glb"), readText(folder + "/out/plain.glb"));
}

} // namespace
