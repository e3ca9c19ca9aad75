// The render-image command through the tsnx program on the bust scan and
// the specular/glossiness fixture: every shading mode renders a picture of
// its own, and what the preparation changes for rendering is undone before
// the export.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "texture/TextureImage.h"

// Named apart: the test files of this program share translation units.
namespace render_fixtures {
namespace {

namespace fs = std::filesystem;
using tsnx::testing::kFormats;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;

// These settings keep each render short. The coverage threshold in the bust scan test is worked
// out from the same 64 by 64 size, so the two have to change together.
const std::vector<std::string> kSmallImage = {"-s", "rendering:imageWidth", "64", "-s", "rendering:imageHeight", "64",
                                              "-s", "rendering:sampleCount", "1"};

// The arguments are taken by value, so the caller's list and kSmallImage stay as they are. The
// settings go to the front, ahead of the test's own import and render options.
std::vector<std::string> withSmallImage(std::vector<std::string> args) {
    args.insert(args.begin(), kSmallImage.begin(), kSmallImage.end());
    return args;
}

// Returns a copy of the bytes, because the image that was loaded is a local and is gone when the
// function returns.
std::vector<std::uint8_t> pixels(const std::string& path) {
    tsnx::TextureImage image(path, false);
    EXPECT_TRUE(image.load()) << path;
    const tsn::TextureView& view = image.image();
    EXPECT_EQ(view.format, tsn::RGBA8) << path;
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    // For a 64 x 64 picture in RGBA8 this is 64 * 64 * 4 = 16,384 bytes.
    return std::vector<std::uint8_t>(bytes, bytes + view.width * view.height * tsn::bytesPerTexel(view.format));
}

TEST(RenderFixturesEndToEnd, ShadingModesOfTheBustScanDifferAndTheExportIsUnchanged) {
    const std::string folder = makeScratchFolder("render_bust");
    for (const char* file : {"bust_scan.ply", "bust_scan.png"})
        fs::copy_file(kFormats + "/ply/tests/data/" + file, folder + "/" + file);
    std::vector<std::vector<std::uint8_t>> images;
    for (const char* mode : {"wireframe", "flat", "diffuse", "pbr"}) {
        const std::string image = std::string("out/") + mode + ".png";
        // The shadow is switched off so that the pixels counted below show the scan itself. Each
        // mode writes a file named after it, so no run replaces the picture of another.
        const auto run = runTsnx(folder, withSmallImage({"-s", "rendering:shadingMode", mode, "-s",
                                                         "rendering:enableDropShadow", "false", "-i", "bust_scan.ply",
                                                         "--render_image", image}));
        ASSERT_EQ(run.exitCode, 0) << mode << "\n" << run.out << run.err;
        images.push_back(pixels(folder + "/" + image));
        // Wireframe lines are thinner than a pixel here: count every pixel the scan shows in.
        std::size_t shown = 0;
        // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4. Any
        // alpha above zero counts, so a pixel that a line covers only in part is included.
        for (std::size_t i = 3; i < images.back().size(); i += 4) shown += images.back()[i] > 0;
        // 64 * 64 / 20 is 204 in whole numbers, so at least 205 of the 4,096 pixels, about one in
        // twenty, must show the scan.
        EXPECT_GT(shown, 64u * 64u / 20) << mode;
    }
    // Starting b after a compares each pair once: four modes give six pairs.
    for (std::size_t a = 0; a < images.size(); ++a)
        for (std::size_t b = a + 1; b < images.size(); ++b) EXPECT_NE(images[a], images[b]) << a << " and " << b;

    // Rendering adds normals to the scan for shading and removes them again.
    const auto rendered = runTsnx(folder, withSmallImage({"-i", "bust_scan.ply", "--render_image", "out/a.png", "-e",
                                                          "out/b.ply"}));
    ASSERT_EQ(rendered.exitCode, 0) << rendered.out << rendered.err;
    // The same import and export without a render gives the reference file.
    const auto plain = runTsnx(folder, {"-i", "bust_scan.ply", "-e", "out/c.ply"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
    EXPECT_TRUE(readText(folder + "/out/b.ply") == readText(folder + "/out/c.ply"));
}

TEST(RenderFixturesEndToEnd, SpecularGlossinessMaterialsAreExportedAsTheyCame) {
    const std::string folder = makeScratchFolder("render_specgloss");
    for (const char* file : {"specgloss.gltf", "specgloss.bin", "spec gloss.png", "diffuse.png"})
        fs::copy_file(kFormats + "/gltf/tests/data/" + file, folder + "/" + file);
    const auto rendered = runTsnx(folder, withSmallImage({"-i", "specgloss.gltf", "--render_image", "out/s.png", "-e",
                                                          "out/s.gltf"}));
    ASSERT_EQ(rendered.exitCode, 0) << rendered.out << rendered.err;
    EXPECT_TRUE(fs::exists(folder + "/out/s.png"));
    // This export has a folder of its own, so files written beside the glTF cannot replace those
    // of the first export.
    const auto plain = runTsnx(folder, {"-i", "specgloss.gltf", "-e", "out/p/p.gltf"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    // With exceptions switched off, a parse failure gives a discarded value, which the assertion
    // below reports.
    const auto after = nlohmann::json::parse(readText(folder + "/out/s.gltf"), nullptr, false);
    const auto direct = nlohmann::json::parse(readText(folder + "/out/p/p.gltf"), nullptr, false);
    ASSERT_FALSE(after.is_discarded() || direct.is_discarded());
    // With an empty list the loop below would check nothing.
    ASSERT_FALSE(after["materials"].empty());
    for (const auto& material : after["materials"])
        EXPECT_TRUE(material["extensions"].contains("KHR_materials_pbrSpecularGlossiness")) << material.dump();
    EXPECT_EQ(after["materials"], direct["materials"]);
}

} // namespace
} // namespace render_fixtures
