// The render_image and render_turntable commands through the tsnx program.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "base/TextureView.h"
#include "texture/TextureImage.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// A closed UV sphere of radius 1 without normals.
std::string renderSphereObj(int rings, int segments) {
  std::ostringstream obj;
  const double pi = 3.14159265358979323846;
  obj << "v 0 1 0\n";
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s)
      obj << "v " << std::sin(pi * r / rings) * std::cos(2 * pi * s / segments) << " " << std::cos(pi * r / rings)
          << " " << std::sin(pi * r / rings) * std::sin(2 * pi * s / segments) << "\n";
  obj << "v 0 -1 0\n";
  auto ring = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) obj << "f 1 " << ring(1, s + 1) << " " << ring(1, s) << "\n";
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      obj << "f " << ring(r, s) << " " << ring(r, s + 1) << " " << ring(r + 1, s + 1) << "\n";
      obj << "f " << ring(r, s) << " " << ring(r + 1, s + 1) << " " << ring(r + 1, s) << "\n";
    }
  const int south = 2 + (rings - 1) * segments;
  for (int s = 0; s < segments; ++s) obj << "f " << south << " " << ring(rings - 1, s) << " " << ring(rings - 1, s + 1) << "\n";
  return obj.str();
}

// RGBA bytes of pixel (x, y), y counted from the top row.
std::array<int, 4> pixel(tsnx::TextureImage& image, std::uint64_t x, std::uint64_t y) {
  const tsn::TextureView& view = image.image();
  const std::uint32_t n = tsn::channelCount(view.format);
  const std::uint64_t row = view.directRows ? y : view.height - 1 - y;
  const auto* bytes = static_cast<const std::uint8_t*>(view.data) + n * (row * view.width + x);
  std::array<int, 4> out{0, 0, 0, 255};
  for (std::uint32_t c = 0; c < n && c < 4; ++c) out[c] = bytes[c];
  return out;
}

const std::vector<std::string> kSmall = {"-s", "rendering:imageWidth", "48", "-s", "rendering:imageHeight", "48",
                                         "-s", "rendering:sampleCount", "1"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(RenderCommandsEndToEnd, ImageBackgroundsAndRestoredAsset) {
  const std::string folder = makeScratchFolder("render_image");
  writeText(folder + "/s.obj", renderSphereObj(10, 16));
  struct Case {
    const char* background;
    std::array<int, 4> corner;
  };
  for (const Case& c : {Case{"transparent", {0, 0, 0, 0}}, Case{"white", {255, 255, 255, 255}},
                        Case{"black", {0, 0, 0, 255}}}) {
    SCOPED_TRACE(c.background);
    const auto run = runTsnx(folder, with(kSmall, {"-s", "rendering:background", c.background, "-s",
                                                   "rendering:enableDropShadow", "false", "-i", "s.obj",
                                                   "--render_image", "out/a.png", "-e", "out/b.obj"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Rendering image to file \"out/a.png\".\n")) << run.out;
    tsnx::TextureImage image(folder + "/out/a.png", false);
    ASSERT_EQ(image.image().width, 48u);
    ASSERT_EQ(image.image().height, 48u);
    EXPECT_EQ(pixel(image, 0, 0), c.corner);
    EXPECT_EQ(pixel(image, 47, 47), c.corner);
    EXPECT_EQ(pixel(image, 24, 24)[3], 255); // the sphere fills the centre
  }
  // What the preparation added (normals) is gone again.
  const auto plain = runTsnx(folder, {"-i", "s.obj", "-e", "out/c.obj"});
  ASSERT_EQ(plain.exitCode, 0);
  std::string rendered = readText(folder + "/out/b.obj"), direct = readText(folder + "/out/c.obj");
  rendered = rendered.substr(rendered.find("\nv "));
  direct = direct.substr(direct.find("\nv "));
  EXPECT_EQ(rendered, direct);
}

TEST(RenderCommandsEndToEnd, ViewMatrixEqualsTheSameCameraFromSettings) {
  const std::string folder = makeScratchFolder("render_view_matrix");
  writeText(folder + "/s.obj", renderSphereObj(8, 12));
  const auto fromMatrix = runTsnx(folder, with(kSmall, {"-v", "1 0 0 0 0 1 0 0 0 0 1 -5", "-i", "s.obj",
                                                        "--render_image", "v.png"}));
  ASSERT_EQ(fromMatrix.exitCode, 0) << fromMatrix.err;
  const auto fromSettings = runTsnx(folder, with(kSmall, {"-s", "rendering:cameraPosition", "0 0 5", "-i", "s.obj",
                                                          "--render_image", "p.png"}));
  ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
  EXPECT_EQ(readText(folder + "/v.png"), readText(folder + "/p.png"));
  const auto automatic = runTsnx(folder, with(kSmall, {"-i", "s.obj", "--render_image", "a.png"}));
  ASSERT_EQ(automatic.exitCode, 0);
  EXPECT_NE(readText(folder + "/a.png"), readText(folder + "/p.png"));
}

TEST(RenderCommandsEndToEnd, TurntableNamesAndExtensions) {
  const std::string folder = makeScratchFolder("render_turntable");
  writeText(folder + "/s.obj", renderSphereObj(6, 8));
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {{"--render_turntable", "t4", "4"}, {"t4/0.png", "t4/3.png"}},
      {{"--render_turntable", "t83", "8:3"}, {"t83/00.png", "t83/23.png"}},
      {{"-s", "rendering:background", "white", "--render_turntable", "tw", "2"}, {"tw/0.jpg", "tw/1.jpg"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = with(kSmall, {"-s", "rendering:imageWidth", "16", "-s", "rendering:imageHeight",
                                                  "16", "-i", "s.obj"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& file : c.files) EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/t83/24.png"));
}

TEST(RenderCommandsEndToEnd, BadInput) {
  const std::string folder = makeScratchFolder("render_bad");
  writeText(folder + "/s.obj", renderSphereObj(4, 6));
  writeText(folder + "/points.obj", "v 0 0 0\nv 1 0 0\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
  };
  const std::vector<Case> cases = {
      {{"--render_image", "x.png"}, 1, "Unable to render image: no asset available to render!"},
      {{"--render_turntable", "d", "4"}, 1, "Unable to render image series: no asset available to render!"},
      {{"--render_turntable", "d", "0"}, 1, "Request to render image series with zero images. Not rendering anything."},
      {{"--render_turntable", "d", "5:0"}, 1, "Request to render image series with zero images."},
      {{"-i", "s.obj", "--render_turntable", "d", "-1"},
       1,
       "Request to render image series with a negative number of images. Not rendering anything."},
      {{"-i", "s.obj", "--render_turntable", "d", "100000:100000"}, 1, "images. Not rendering anything."},
      {{"-i", "s.obj", "--render_image", "/proc/x.png"}, 1, "Unable to write image file \"/proc/x.png\"."},
      {{"-i", "points.obj", "--render_image", "x.png"}, 0, "Asset has no geometry, skipping rendering."},
  };
  for (const Case& c : cases) {
    const auto run = runTsnx(folder, with(kSmall, c.args));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << run.out << run.err;
  }
}

} // namespace
