#include "image/CubeMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tsn {
namespace {

// A cube of levels whose texels are RGBA32F (face, column, row, level / 10).
struct TestCube {
    std::vector<std::vector<float>> storage;
    CubeMap cube;

    TestCube(int levels, std::uint64_t size) {
        storage.reserve(std::size_t(levels) * 6);
        for (int level = 0; level < levels; ++level) {
            std::array<TextureView, 6> faces;
            for (int f = 0; f < 6; ++f) {
                std::vector<float> texels;
                for (std::uint64_t y = 0; y < size; ++y) {
                    for (std::uint64_t x = 0; x < size; ++x) {
                        texels.insert(texels.end(), {float(f), float(x), float(y), float(level) / 10.0f});
                    }
                }
                storage.push_back(std::move(texels));
                faces[std::size_t(f)].width = faces[std::size_t(f)].height = size;
                faces[std::size_t(f)].format = RGBA32F;
                faces[std::size_t(f)].directRows = 1;
                faces[std::size_t(f)].data = storage.back().data();
            }
            cube.levels.push_back(faces);
        }
    }
};

TEST(CubeMapTest, FaceChoiceAndTies) {
    TestCube t(1, 2);
    // Directions inside a face read its own texels; ties land on an edge or
    // corner of the chosen face, where the taps blend with its neighbours in
    // a way that tells which face was chosen.
    struct Case {
        double d[3];
        double red;
    };
    const Case cases[] = {
        {{-1, 0, 0}, 0}, {{1, 0.2, 0.1}, 1}, {{0, 1, 0}, 2}, {{0, -1, 0}, 3}, {{0.2, 0.1, 1}, 4}, {{0, 0, -1}, 5},
        {{1, 1, 0}, (2 + 1) / 2.0},     // x and y tie: face 2 at its left edge (face 1 beyond)
        {{1, 0, 1}, (4 + 1) / 2.0},     // x and z tie: face 4 at its left edge (face 1 beyond)
        {{0, 0, 0}, (5 + 3 + 0) / 3.0}, // face 5 at a corner: itself, face 3 above, face 0 left
        {{-1, -1, -1}, (5 + 3 + 0) / 3.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sampleCubeLevel(t.cube, c.d, 0, false).r, c.red, 1e-6) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    }
}

TEST(CubeMapTest, TapsContinueAcrossEdgesAndCornersRenormalise) {
    TestCube t(1, 2);
    const CubeMap& cube = t.cube;
    const std::array<TextureView, 6>& f = cube.levels[0];
    // Face 4 at u = 0.1, v = 0.5: x = -0.3, so the left taps come from face 1
    // (rotation 0) column 1 with weight 0.3.
    const std::array<int, 4> rot4 = {0, 0, 0, 0};
    Color c = sampleCubeFace(f[4], f[3], f[2], f[1], f[0], 0.1, 0.5, rot4, false);
    EXPECT_NEAR(c.r, 0.3 * 1 + 0.7 * 4, 1e-6);
    EXPECT_NEAR(c.g, 0.3 * 1 + 0.7 * 0, 1e-6);
    // At the corner (0.1, 0.1) the tap beyond both edges is left out.
    c = sampleCubeFace(f[4], f[3], f[2], f[1], f[0], 0.1, 0.1, rot4, false);
    const double w00 = 0.3 * 0.3, w10 = 0.7 * 0.3, w01 = 0.3 * 0.7, w11 = 0.7 * 0.7;
    EXPECT_NEAR(c.r, (w10 * 3 + w01 * 1 + w11 * 4) / (1 - w00), 1e-6);
    // Face 0's top continues into face 3 with rotation 1: (x, y) -> (y, W - 1 - x).
    EXPECT_EQ(rotateFaceTexel(0, 1, 2, 2, 1), (std::pair<long, long>{1, 1}));
    EXPECT_EQ(rotateFaceTexel(0, 1, 2, 2, 2), (std::pair<long, long>{1, 0}));
    EXPECT_EQ(rotateFaceTexel(0, 1, 2, 2, 3), (std::pair<long, long>{0, 0}));
    c = sampleCubeFace(f[0], f[3], f[2], f[4], f[5], 0.25, 0.1, {1, 3, 0, 0}, false);
    // Taps at row -1 come from face 3 at (y = 1, W - 1 - x = 1) for x = 0.
    EXPECT_NEAR(c.r, 0.3 * 3 + 0.7 * 0, 1e-6);
    const TextureView empty;
    EXPECT_EQ(sampleCubeFace(empty, f[3], f[2], f[4], f[5], 0.5, 0.5, rot4, false), (Color{0, 0, 0, 0}));
}

TEST(CubeMapTest, LevelBlendingAndGamma) {
    TestCube t(8, 1);
    const double d[3] = {0, 0, 1};
    struct Case {
        double lod;
        double alpha; // level / 10 blended
    };
    for (const Case& c : {Case{2.3, 0.23}, Case{2.7, 0.27}, Case{2.0005, 0.2}, Case{7, 0.7}, Case{9, 0.7}, Case{-1, 0.0}}) {
        EXPECT_NEAR(sampleCubeMap(t.cube, d, c.lod, false).a, c.alpha, 1e-6) << c.lod;
    }
    // Gamma raises r, g and b of each tap, not alpha.
    std::vector<float> half = {0.5f, 0.5f, 0.5f, 0.5f};
    CubeMap grey;
    std::array<TextureView, 6> faces;
    for (TextureView& v : faces) {
        v.width = v.height = 1;
        v.format = RGBA32F;
        v.data = half.data();
    }
    grey.levels.push_back(faces);
    const Color g = sampleCubeMap(grey, d, 0, true);
    EXPECT_NEAR(g.r, std::pow(0.5, 2.2), 1e-7);
    EXPECT_NEAR(g.a, 0.5, 1e-7);
    EXPECT_EQ(sampleCubeMap(CubeMap{}, d, 0, true), (Color{0, 0, 0, 0}));
}

// A cube of byte faces (RGB8 or RGBA8) whose bytes come from a fixed
// pseudo-random sequence, levels halving from size down to 1.
struct ByteCube {
    std::vector<std::vector<std::uint8_t>> storage;
    CubeMap cube;

    ByteCube(PixelFormat format, std::uint64_t size, std::int32_t directRows) {
        std::uint32_t state = 12345u;
        for (std::uint64_t s = size; s >= 1; s /= 2) {
            std::array<TextureView, 6> faces;
            for (TextureView& face : faces) {
                std::vector<std::uint8_t> bytes(s * s * bytesPerTexel(format));
                for (std::uint8_t& b : bytes) {
                    state = state * 1664525u + 1013904223u;
                    b = std::uint8_t(state >> 24);
                }
                storage.push_back(std::move(bytes));
                face.width = face.height = s;
                face.format = format;
                face.directRows = directRows;
                face.data = storage.back().data();
            }
            cube.levels.push_back(faces);
        }
    }
};

TEST(CubeMapTest, BorderedFacesSampleExactlyAsTheViews) {
    struct Case {
        PixelFormat format;
        std::uint64_t size;
        std::int32_t directRows;
    };
    // Directions into every face, along edges and corners (ties between
    // axes) and a spread of others; levels of detail between and on levels.
    std::vector<std::array<double, 3>> directions = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},   {0, -1, 0}, {0, 0, 1},
                                                     {0, 0, -1}, {1, 1, 0},  {-1, 1, 1},  {1, -1, -1}, {0, 0, 0},
                                                     {1, 0.999, 0.5}, {-0.3, 1, -0.999}};
    std::uint32_t state = 7u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
    };
    for (int i = 0; i < 400; ++i) directions.push_back({next(), next(), next()});
    const double lods[] = {0.0, 0.4, 1.0, 2.6, 5.6, 7.0, 9.0};
    for (const Case& c : {Case{RGB8, 8, 0}, Case{RGBA8, 5, 1}, Case{RGB8, 1, 1}}) {
        ByteCube plain(c.format, c.size, c.directRows);
        ByteCube bordered(c.format, c.size, c.directRows);
        addCubeBorders(bordered.cube);
        ASSERT_EQ(bordered.cube.bordered.size(), bordered.cube.levels.size()) << c.size;
        for (const auto& d : directions) {
            for (double lod : lods) {
                for (bool gamma : {false, true}) {
                    const Color a = sampleCubeMap(plain.cube, d.data(), lod, gamma);
                    const Color b = sampleCubeMap(bordered.cube, d.data(), lod, gamma);
                    ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
                        << "size " << c.size << " direction " << d[0] << " " << d[1] << " " << d[2] << " lod " << lod
                        << " gamma " << gamma;
                }
            }
        }
    }
    // Float faces, or faces of different sizes within a level, get no borders.
    TestCube floats(1, 2);
    addCubeBorders(floats.cube);
    EXPECT_TRUE(floats.cube.bordered.empty());
    ByteCube uneven(RGB8, 4, 0);
    uneven.cube.levels[1][3].width = 3;
    addCubeBorders(uneven.cube);
    EXPECT_TRUE(uneven.cube.bordered.empty());
}

} // namespace
} // namespace tsn
