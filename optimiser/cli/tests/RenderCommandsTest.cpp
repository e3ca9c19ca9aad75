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
  // The poles are single vertices, so only the rings between them get a full circle: 10 rings of
  // 16 segments make 9 * 16 + 2 = 146 vertices.
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s)
      obj << "v " << std::sin(pi * r / rings) * std::cos(2 * pi * s / segments) << " " << std::cos(pi * r / rings)
          << " " << std::sin(pi * r / rings) * std::sin(2 * pi * s / segments) << "\n";
  obj << "v 0 -1 0\n";
  // OBJ indices count from 1 and the north pole takes 1, so ring 1 starts at 2. The modulo closes
  // the seam: with 16 segments, ring(1, 16) is 2 again, the same vertex as ring(1, 0).
  auto ring = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  // The segment order is s + 1 before s here and the reverse at the south pole, which turns the
  // faces outward at both ends.
  for (int s = 0; s < segments; ++s) obj << "f 1 " << ring(1, s + 1) << " " << ring(1, s) << "\n";
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      // Both triangles of a cell share the diagonal from ring(r, s) to ring(r + 1, s + 1), so the
      // band has no gaps.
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
  // Without directRows the bottom row comes first in memory, so y = 0 of a 48-row image reads row
  // 47.
  const std::uint64_t row = view.directRows ? y : view.height - 1 - y;
  // Takes one byte per channel and rows without padding; x and y must lie inside the image, as
  // they are not checked.
  const auto* bytes = static_cast<const std::uint8_t*>(view.data) + n * (row * view.width + x);
  // An image without an alpha channel reads as opaque, and missing colour channels read as 0.
  std::array<int, 4> out{0, 0, 0, 255};
  for (std::uint32_t c = 0; c < n && c < 4; ++c) out[c] = bytes[c];
  return out;
}

// At 48 pixels a side, (0, 0) and (47, 47) are opposite corners and (24, 24) is next to the exact
// centre, which the pixel checks below rely on.
const std::vector<std::string> kSmall = {"-s", "rendering:imageWidth", "48", "-s", "rendering:imageHeight", "48",
                                         "-s", "rendering:sampleCount", "1"};

// The first list is taken by value, so appending to it leaves kSmall unchanged for the next run.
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
    bool unknown = false; // drawn as transparent with the renderer's warning
  };
  for (const Case& c : {Case{"transparent", {0, 0, 0, 0}}, Case{"white", {255, 255, 255, 255}},
                        Case{"black", {0, 0, 0, 255}}, Case{"pink", {0, 0, 0, 0}, true}}) {
    SCOPED_TRACE(c.background);
    // The drop shadow is off so that the corners hold nothing but background. The export comes
    // after the render in the same run, so b.obj shows the asset as the render left it.
    const auto run = runTsnx(folder, with(kSmall, {"-s", "rendering:background", c.background, "-s",
                                                   "rendering:enableDropShadow", "false", "-i", "s.obj",
                                                   "--render_image", "out/a.png", "-e", "out/b.obj"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Rendering image to file \"out/a.png\".\n")) << run.out;
    // Comparing with c.unknown works both ways: pink must give the warning, and the known names
    // must not.
    EXPECT_EQ(contains(run.out + run.err, "Unknown background setting \"pink\" for image rendering. Using default "
                                          "background.\n"),
              c.unknown)
        << run.out << run.err;
    tsnx::TextureImage image(folder + "/out/a.png", false);
    // These stop the test on a wrong size, since the pixel reads below would otherwise leave the
    // buffer.
    ASSERT_EQ(image.image().width, 48u);
    ASSERT_EQ(image.image().height, 48u);
    EXPECT_EQ(pixel(image, 0, 0), c.corner);
    EXPECT_EQ(pixel(image, 47, 47), c.corner);
    EXPECT_EQ(pixel(image, 24, 24)[3], 255); // the sphere fills the centre
  }
  // What the preparation added (normals) is gone again.
  const auto plain = runTsnx(folder, {"-i", "s.obj", "-e", "out/c.obj"});
  ASSERT_EQ(plain.exitCode, 0);
  // Each pass overwrites b.obj, so this is the export of the last one, with the pink background.
  std::string rendered = readText(folder + "/out/b.obj"), direct = readText(folder + "/out/c.obj");
  // Only the text from the first vertex line on is compared, so the lines before it may differ. If
  // there is no such line, substr throws and the test fails.
  rendered = rendered.substr(rendered.find("\nv "));
  direct = direct.substr(direct.find("\nv "));
  EXPECT_EQ(rendered, direct);
}

TEST(RenderCommandsEndToEnd, ViewMatrixEqualsTheSameCameraFromSettings) {
  const std::string folder = makeScratchFolder("render_view_matrix");
  writeText(folder + "/s.obj", renderSphereObj(8, 12));
  // The twelve numbers are a 3 x 4 world-to-camera matrix in row order: no rotation, then a shift
  // of -5 along z. The point it maps to the origin is (0, 0, 5), the position given in the second
  // run.
  const auto fromMatrix = runTsnx(folder, with(kSmall, {"-v", "1 0 0 0 0 1 0 0 0 0 1 -5", "-i", "s.obj",
                                                        "--render_image", "v.png"}));
  ASSERT_EQ(fromMatrix.exitCode, 0) << fromMatrix.err;
  const auto fromSettings = runTsnx(folder, with(kSmall, {"-s", "rendering:cameraPosition", "0 0 5", "-i", "s.obj",
                                                          "--render_image", "p.png"}));
  ASSERT_EQ(fromSettings.exitCode, 0) << fromSettings.err;
  // The files are compared byte for byte, so both ways must lead to the same pixels, not just
  // similar ones.
  EXPECT_EQ(readText(folder + "/v.png"), readText(folder + "/p.png"));
  // The automatic camera must give another picture; otherwise the equality above would also hold
  // if both camera options were ignored.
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
  // Names are padded to the digits of the last index, not of the count: "8:3" makes 24 images, 00
  // to 23, and 100 images end at 99 and so need two digits. The white background gives .jpg, where
  // the other cases give .png.
  const std::vector<Case> cases = {
      {{"--render_turntable", "t4", "4"}, {"t4/0.png", "t4/3.png"}},
      {{"--render_turntable", "t83", "8:3"}, {"t83/00.png", "t83/23.png"}},
      {{"-s", "rendering:background", "white", "--render_turntable", "tw", "2"}, {"tw/0.jpg", "tw/1.jpg"}},
      {{"--render_turntable", "t100", "100"}, {"t100/00.png", "t100/57.png", "t100/99.png"}},
  };
  for (const Case& c : cases) {
    // Width and height are given again after kSmall, now as 16, since the cases add up to 130
    // images.
    std::vector<std::string> args = with(kSmall, {"-s", "rendering:imageWidth", "16", "-s", "rendering:imageHeight",
                                                  "16", "-i", "s.obj"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& file : c.files) EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
  }
  // Numbering starts at 0, so 24.png would be a 25th image and 100.png a 101st; 0.png would be a
  // name without padding.
  EXPECT_FALSE(std::filesystem::exists(folder + "/t83/24.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/t100/100.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/t100/0.png"));
}

// The grey gradient runs from 0.7 to 0.9 over the rows; the vignette pulls
// a white background towards 0.8 grey, fully at the corner that lies at the
// half diagonal from the centre, and leaves the centre as it is. The sphere
// is seen from far off, so that the first column is background only.
TEST(RenderCommandsEndToEnd, GradientAndVignetteBackgrounds) {
  const std::string folder = makeScratchFolder("render_backgrounds");
  writeText(folder + "/s.obj", renderSphereObj(8, 12));
  // The checks in here are non-fatal, and even a fatal one would only leave the lambda, so the
  // caller looks at HasFailure() before it opens the pictures.
  const auto render = [&](const char* background, const std::string& file) {
    const auto run = runTsnx(folder, with(kSmall, {"-s", "rendering:background", background, "-s",
                                                   "rendering:cameraPosition", "0 0 20", "-i", "s.obj",
                                                   "--render_image", file}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(contains(run.out + run.err, "Unknown background")) << run.out << run.err;
  };
  render("gradientGray", "g.png");
  render("vignette", "v.png");
  render("white", "w.png");
  ASSERT_FALSE(HasFailure());

  tsnx::TextureImage gradient(folder + "/g.png", false);
  ASSERT_EQ(gradient.image().width, 48u);
  ASSERT_EQ(gradient.image().height, 48u);
  std::vector<int> column;
  for (std::uint64_t y = 0; y < 48; ++y) {
    const auto p = pixel(gradient, 0, y);
    EXPECT_EQ(p[3], 255) << "row " << y;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "row " << y << " is grey";
    // Every background pixel of a row has the row's grey.
    EXPECT_EQ(pixel(gradient, 47, y)[0], p[0]) << "row " << y;
    column.push_back(p[0]);
  }
  // The render buffer keeps the bottom row first and its last row gets 0.7:
  // from the top row of the picture down, 0.7 rising linearly to 0.9.
  EXPECT_NEAR(column.front(), 0.7 * 255, 1.0);
  EXPECT_NEAR(column.back(), 0.9 * 255, 1.0);
  // Dividing by 47 puts both ends of the range on a row. One row is a step of 51 / 47, about 1.09
  // grey levels, so the tolerance is smaller than a shift by one row. Row 23, for example, expects
  // about 203.5.
  for (std::size_t y = 0; y < column.size(); ++y)
    EXPECT_NEAR(column[y], 255 * (0.7 + 0.2 * double(y) / 47.0), 1.0) << "row " << y;

  tsnx::TextureImage vignette(folder + "/v.png", false), white(folder + "/w.png", false);
  ASSERT_EQ(vignette.image().width, 48u);
  // The buffer's first pixel, the picture's bottom-left corner, lies at the
  // half diagonal from the centre (24, 24); the other corners one pixel
  // closer in one or both directions.
  EXPECT_NEAR(pixel(vignette, 0, 47)[0], 0.8 * 255, 1.0);
  EXPECT_EQ(pixel(vignette, 0, 47)[3], 255);
  EXPECT_EQ(pixel(white, 0, 47), (std::array<int, 4>{255, 255, 255, 255}));
  // In the buffer, (0, 0) and (47, 47) lie 24 and 23 pixels from the centre along the axes, which
  // gives a weight of about 0.94 and a grey near 207. (47, 0) lies 23 and 23 away, with a weight
  // of about 0.88 and a grey near 210. The bounds 205 to 212 hold both.
  for (const auto& [x, y] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {47, 0}, {47, 47}}) {
    const auto p = pixel(vignette, x, y);
    EXPECT_GE(p[0], 205) << x << ", " << y;
    EXPECT_LE(p[0], 212) << x << ", " << y;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << ", " << y;
  }
  // Half way up the left side the weight is (24 / R)^3 with R = 24 sqrt(2).
  EXPECT_NEAR(pixel(vignette, 0, 23)[0], 255 * (1.0 - 0.2 * std::pow(1.0 / std::sqrt(2.0), 3)), 1.5);
  // The white run differs only in its background setting, so the pixels can be compared without
  // knowing the shaded colour.
  EXPECT_EQ(pixel(vignette, 24, 24), pixel(white, 24, 24)) << "the centre is left as it is";
}

// A width below the setting's minimum is stored by the settings and becomes
// 2048 pixels at render time, with a message; the height keeps its value.
TEST(RenderCommandsEndToEnd, WidthBelowItsMinimumBecomes2048) {
  const std::string folder = makeScratchFolder("render_width");
  writeText(folder + "/s.obj", renderSphereObj(4, 6));
  // kSmall is left out, and the height of 4 keeps the widened picture at 2048 * 4 = 8192 pixels.
  // The low width is corrected rather than refused, so the run still ends with 0.
  const auto run = runTsnx(folder, {"-s", "rendering:sampleCount", "1", "-s", "rendering:imageWidth", "0", "-s",
                                    "rendering:imageHeight", "4", "-i", "s.obj", "--render_image", "w.png"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out + run.err, "Specified image width is smaller than 1px - setting to 2048px now.\n"))
      << run.out << run.err;
  tsnx::TextureImage image(folder + "/w.png", false);
  EXPECT_EQ(image.image().width, 2048u);
  EXPECT_EQ(image.image().height, 4u);
}

TEST(RenderCommandsEndToEnd, BadInput) {
  const std::string folder = makeScratchFolder("render_bad");
  writeText(folder + "/s.obj", renderSphereObj(4, 6));
  // Two vertices without a face load as an asset that has nothing to draw.
  writeText(folder + "/points.obj", "v 0 0 0\nv 1 0 0\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
  };
  // The zero count is reported even without an asset, so it is checked before the asset is. In
  // "5:0" the product is what counts as zero. 100000:100000 asks for 10^10 images, more than a
  // 32-bit integer holds, and only the end of its message is matched. New files cannot be created
  // in /proc, even by root. An asset without geometry is skipped and is not an error, hence exit
  // code 0.
  const std::vector<Case> cases = {
      {{"--render_image", "x.png"}, 1, "Unable to render image: no asset available to render!"},
      {{"--render_turntable", "d", "4"}, 1, "Unable to render image series: no asset available to render!"},
      {{"--render_turntable", "d", "0"}, 1, "Request to render image series with zero images. Not rendering anything."},
      {{"--render_turntable", "d", "5:0"}, 1, "Request to render image series with zero images."},
      {{"-i", "s.obj", "--render_turntable", "d", "0"}, 1,
       "Request to render image series with zero images. Not rendering anything."},
      {{"-i", "s.obj", "--render_turntable", "d", "5:0"}, 1,
       "Request to render image series with zero images. Not rendering anything."},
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
    // Both streams are searched, so a case does not depend on which one carries its message.
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << run.out << run.err;
  }
}

} // namespace
