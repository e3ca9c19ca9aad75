/*
 * Checks the debug writers by reading back what they put on disk: PNG images are decoded to RGB
 * bytes, PLY and OBJ output is compared as text. The image test uses one small hand-made hit image
 * and altered copies of it, so the expected bytes can be worked out by hand. Output goes to a
 * scratch directory, named through dir.file or, for the PLY writer, made the working directory.
 */
#include "raycast/DebugDumps.h"

#include "testsupport/ScratchDirectory.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tsn {
namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A 3 x 2 hit image: pixels 1 and 4 hit triangle 5, pixel 2 triangle 6.
HitImage smallImage() {
    // Missed pixels hold triangle 0, which is also a valid index, so the mask is what tells a miss
    // from a hit on triangle 0.
    HitImage image;
    image.width = 3;
    image.height = 2;
    image.wantDepth = true;
    image.mask = {0, 1, 1, 0, 1, 0};
    image.triangles = {0, 5, 6, 0, 5, 0};
    image.depth = {-1, 2, 4, -1, 3, -1};
    return image;
}

std::vector<std::uint8_t> readPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    // The last argument makes stb deliver three bytes per pixel whatever the file stores, so pixel
    // p starts at byte 3 * p.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!pixels) return {};
    std::vector<std::uint8_t> out(pixels, pixels + 3 * w * h);
    stbi_image_free(pixels);
    return out;
}

TEST(DebugDumpsTest, MaskAndDepthImages) {
    tsnx::test::ScratchDirectory dir("debugdumps");
    const HitImage image = smallImage();
    writeHitMaskImage(dir.file("mask.png"), image, 5);
    const std::vector<std::uint8_t> mask = readPng(dir.file("mask.png"));
    const std::vector<std::uint8_t> expected = {0, 0, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    EXPECT_EQ(mask, expected) << "magenta for triangle 5, white for the other hit";
    // Neither 17 nor -1 matches a triangle in the image, so both files must show the hits without
    // a highlight.
    writeHitMaskImage(dir.file("plain.png"), image, 17);
    writeHitMaskImage(dir.file("none.png"), image, -1);
    EXPECT_EQ(readPng(dir.file("plain.png")), readPng(dir.file("none.png")));

    writeDepthImage(dir.file("depth.png"), image);
    const std::vector<std::uint8_t> depth = readPng(dir.file("depth.png"));
    ASSERT_EQ(depth.size(), 18u);
    // Hit depths 2 to 4 map to 0 to 255: depth 3 gives (3 - 2) / 2 * 255 = 127.5, stored as 127.
    // Bytes 3, 6 and 12 start pixels 1, 2 and 4.
    EXPECT_EQ(depth[3], 0);    // nearest
    EXPECT_EQ(depth[6], 255);  // farthest
    EXPECT_EQ(depth[12], 127); // halfway
    EXPECT_EQ(depth[0], 0);    // missed

    HitImage flat = image;
    flat.depth = {-1, 2, 2, -1, 2, -1};
    writeDepthImage(dir.file("flat.png"), flat);
    EXPECT_EQ(readPng(dir.file("flat.png"))[3], 255) << "one depth for every hit";

    HitImage empty = image;
    empty.mask.assign(6, 0);
    writeDepthImage(dir.file("nohits.png"), empty);
    // Without a hit there is no depth range and no depth file, while the mask writer still
    // produces a black image.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nohits.png")));
    writeHitMaskImage(dir.file("black.png"), empty, 5);
    EXPECT_EQ(readPng(dir.file("black.png")), std::vector<std::uint8_t>(18, 0));
}

TEST(DebugDumpsTest, PlyPointsAndNeedles) {
    tsnx::test::ScratchDirectory dir("debugply");
    const auto previous = std::filesystem::current_path();
    // writeDebugPly takes no path and writes out.ply to the working directory. That directory
    // belongs to the whole process, so the old one is restored at the end.
    std::filesystem::current_path(dir.path());
    writeDebugPly({}, {});
    EXPECT_FALSE(std::filesystem::exists("out.ply"));
    writeDebugPly({0, 0, 0, 1, 2, 3, 0.5, 0.25, 0}, {});
    EXPECT_EQ(readText("out.ply"),
              "ply\nformat ascii 1.0\nelement vertex 3\nproperty float32 x\nproperty float32 y\n"
              "property float32 z\nelement face 0\nproperty list uint8 int32 vertex_indices\nend_header\n"
              "0 0 0\n1 2 3\n0.5 0.25 0\n");
    // Box diagonal 5: needles of 0.05 along the normals.
    writeDebugPly({0, 0, 0, 3, 4, 0}, {0, 0, 1, 1, 0, 0});
    // A point with a normal becomes three vertices, the point and its tip twice, so each face is a
    // triangle of zero area: (3, 4, 0) with normal +x ends at 3.05.
    EXPECT_EQ(readText("out.ply"),
              "ply\nformat ascii 1.0\nelement vertex 6\nproperty float32 x\nproperty float32 y\n"
              "property float32 z\nelement face 2\nproperty list uint8 int32 vertex_indices\nend_header\n"
              "0 0 0\n0 0 0.05\n0 0 0.05\n3 4 0\n3.05 4 0\n3.05 4 0\n3 0 1 2\n3 3 4 5\n");
    std::filesystem::current_path(previous);
}

TEST(DebugDumpsTest, ObjText) {
    tsnx::test::ScratchDirectory dir("debugobj");
    const std::vector<std::uint32_t> triangles = {0, 1, 2};
    const std::vector<double> positions = {0, 0, 0, 1, 0, 0, 0, 1.5, 0};
    writeDebugObj(&triangles, positions, dir.file("plain.obj"));
    EXPECT_EQ(readText(dir.file("plain.obj")), "v 0 0 0\nv 1 0 0\nv 0 1.5 0\no object9\nf 1 2 3\n");

    DebugObjArrays arrays;
    arrays.indices = triangles;
    arrays.uvIndices = {2, 1, 0};
    arrays.uvs = {0, 0, 1, 0, 0.5, 1};
    writeDebugObj(arrays, positions, dir.file("uv.obj"));
    // OBJ counts from 1: corner 0 has uv index 2 and is written as 1/3.
    EXPECT_EQ(readText(dir.file("uv.obj")),
              "v 0 0 0\nv 1 0 0\nv 0 1.5 0\nvt 0 0\nvt 1 0\nvt 0.5 1\no object6\nf 1/3 2/2 3/1\n");

    const std::vector<double> colors = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    writeDebugObj(triangles, positions, {}, {}, dir.file("colour.obj"), &colors);
    EXPECT_EQ(readText(dir.file("colour.obj")).substr(0, 14), "v 0 0 0 1 0 0\n");

    testing::internal::CaptureStdout();
    writeDebugObj(nullptr, positions, dir.file("missing/folder/x.obj"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unable to open file " + dir.file("missing/folder/x.obj") + " for writing OBJ.\n");
}

} // namespace
} // namespace tsn
