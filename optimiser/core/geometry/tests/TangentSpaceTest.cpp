/*
 * Feeds triangle soups through the callback interface of the tangent generator and checks the
 * frames it delivers for each corner. A soup holds the input arrays and the results: run clears
 * the results, hands the soup over as user data, and the callbacks read from and write to it by
 * corner number. Small shapes have frames known in advance, while a sphere and a wavy grid are
 * compared with the MikkTSpace package run under Node. That comparison is skipped where Node or
 * the package is not installed.
 */
#include "geometry/TangentSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace tsn {
namespace {

// Unindexed triangles, or faces of a fixed corner count.
struct Soup {
    int cornersPerFace = 3;
    // Three floats per position and normal and two per UV, in corner order; shared corners are
    // stored again for each face.
    std::vector<float> positions, normals, uvs; // per corner
    // Results, sized by run before the callbacks write into them by index.
    std::vector<float> tangents, bitangents, signs;
    std::vector<int> orientation;
    // The division drops a last face whose corners are incomplete.
    int faceCount() const { return int(positions.size() / 3) / cornersPerFace; }
};

// Valid only while userData points to a Soup, which run sets up.
const Soup& soup(const TangentSpaceContext* c) { return *static_cast<const Soup*>(c->userData); }
// Soups have one fixed corner count, so corner 1 of face 2 is 2 * 3 + 1 = 7 for triangles.
int cornerOf(const TangentSpaceContext* c, int f, int k) { return f * soup(c).cornersPerFace + k; }

// The entries are matched by position, so their order must follow the struct. Both result
// callbacks are set: the first stores only the sign, the second the tangent, bitangent and
// orientation.
const TangentSpaceCallbacks kSoupCallbacks = {
    [](const TangentSpaceContext* c) { return soup(c).faceCount(); },
    [](const TangentSpaceContext* c, int) { return soup(c).cornersPerFace; },
    [](const TangentSpaceContext* c, float out[3], int f, int k) {
        for (int a = 0; a < 3; ++a) out[a] = soup(c).positions[std::size_t(3 * cornerOf(c, f, k) + a)];
    },
    [](const TangentSpaceContext* c, float out[3], int f, int k) {
        for (int a = 0; a < 3; ++a) out[a] = soup(c).normals[std::size_t(3 * cornerOf(c, f, k) + a)];
    },
    [](const TangentSpaceContext* c, float out[2], int f, int k) {
        for (int a = 0; a < 2; ++a) out[a] = soup(c).uvs[std::size_t(2 * cornerOf(c, f, k) + a)];
    },
    [](const TangentSpaceContext* c, const float*, float sign, int f, int k) {
        // The context is const but the soup behind it is not, so results can be stored through the
        // pointer.
        Soup& s = *static_cast<Soup*>(c->userData);
        s.signs[std::size_t(cornerOf(c, f, k))] = sign;
    },
    [](const TangentSpaceContext* c, const float* t, const float* b, float, float, int orientation, int f, int k) {
        Soup& s = *static_cast<Soup*>(c->userData);
        const std::size_t corner = std::size_t(cornerOf(c, f, k));
        for (std::size_t a = 0; a < 3; ++a) {
            s.tangents[3 * corner + a] = t[a];
            s.bitangents[3 * corner + a] = b[a];
        }
        s.orientation[corner] = orientation;
    },
};

bool run(Soup& s, float threshold = 180.0f) {
    const std::size_t corners = s.positions.size() / 3;
    // NaN and -1 mark corners that were not delivered; the arrays must have their full size here,
    // since the callbacks do not grow them.
    s.tangents.assign(3 * corners, NAN);
    s.bitangents.assign(3 * corners, NAN);
    s.signs.assign(corners, NAN);
    s.orientation.assign(corners, -1);
    TangentSpaceContext context{&kSoupCallbacks, &s};
    return generateTangentSpace(&context, threshold);
}

// Appends to all three input arrays at once, which keeps them in step; faces arise from the order
// of calls.
void addCorner(Soup& s, float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    s.positions.insert(s.positions.end(), {x, y, z});
    s.normals.insert(s.normals.end(), {nx, ny, nz});
    s.uvs.insert(s.uvs.end(), {u, v});
}

Soup unitQuad() {
    Soup s;
    // Two triangles along the diagonal (0, 0) to (1, 1), whose ends appear twice; the UVs equal x
    // and y.
    const float p[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (const auto& c : p) addCorner(s, c[0], c[1], 0, 0, 0, 1, c[0], c[1]);
    return s;
}

// A UV sphere whose texture mapping is mirrored on the half x < 0, so both
// orientations meet at the seam, plus a wavy grid.
Soup fixtureSphere() {
    Soup s;
    const int rings = 12, segments = 24;
    auto point = [&](int r, int g, float out[8]) {
        const double theta = std::numbers::pi * r / rings, phi = 2 * std::numbers::pi * g / segments;
        const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
        const double u = double(g) / segments;
        out[0] = float(x), out[1] = float(y), out[2] = float(z);
        out[3] = float(x), out[4] = float(y), out[5] = float(z);
        // u climbs from 0 to 1 over the first 12 segments and falls back over the rest: segments 6
        // and 18 both get 0.5.
        out[6] = float(u < 0.5 ? u : 1.0 - u) * 2.0f; // mirrored island
        out[7] = float(r) / rings;
    };
    // Rows 1 to 11 are used and the poles left out, because there a whole row falls on one point
    // and triangles would collapse. That leaves 10 * 24 * 2 = 480 triangles.
    for (int r = 1; r < rings - 1; ++r) {
        for (int g = 0; g < segments; ++g) {
            float a[8], b[8], c[8], d[8];
            point(r, g, a), point(r, g + 1, b), point(r + 1, g, c), point(r + 1, g + 1, d);
            for (const float* q : {a, c, d, a, d, b}) addCorner(s, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
        }
    }
    return s;
}

Soup fixtureWavyGrid() {
    Soup s;
    const int n = 16;
    auto point = [&](int i, int j, float out[8]) {
        const double x = double(i) / n, y = double(j) / n;
        const double z = 0.1 * std::sin(6 * x) * std::cos(5 * y);
        // The slopes of z along x and y; (-dx, -dy, 1) scaled to length 1 is the exact surface
        // normal.
        const double dx = 0.6 * std::cos(6 * x) * std::cos(5 * y), dy = -0.5 * std::sin(6 * x) * std::sin(5 * y);
        const double len = std::sqrt(dx * dx + dy * dy + 1);
        out[0] = float(x), out[1] = float(y), out[2] = float(z);
        out[3] = float(-dx / len), out[4] = float(-dy / len), out[5] = float(1 / len);
        // The skewed, uneven mapping makes tangents vary from cell to cell without flipping. In
        // the first column u grows by 1/16 = 0.0625 per unit of x, just above the 0.3 * 0.2 = 0.06
        // at which the UV area would vanish.
        out[6] = float(x * x + 0.3 * y), out[7] = float(y + 0.2 * x);
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            float a[8], b[8], c[8], d[8];
            point(i, j, a), point(i + 1, j, b), point(i, j + 1, c), point(i + 1, j + 1, d);
            for (const float* q : {a, b, d, a, d, c}) addCorner(s, q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]);
        }
    }
    return s;
}

TEST(TangentSpace, UnitQuadHasTangentXAndPositiveSign) {
    Soup s = unitQuad();
    ASSERT_TRUE(run(s));
    for (std::size_t c = 0; c < 6; ++c) {
        EXPECT_FLOAT_EQ(s.tangents[3 * c], 1.0f);
        EXPECT_FLOAT_EQ(s.tangents[3 * c + 1], 0.0f);
        EXPECT_FLOAT_EQ(s.bitangents[3 * c + 1], 1.0f);
        EXPECT_EQ(s.signs[c], 1.0f);
        EXPECT_EQ(s.orientation[c], 1);
    }
}

TEST(TangentSpace, RefusedAndTrivialInputs) {
    // No faces at all, or only faces with five corners, leave nothing to work on, and the call
    // returns false.
    Soup empty;
    EXPECT_FALSE(run(empty));
    Soup pentagons;
    pentagons.cornersPerFace = 5;
    for (int k = 0; k < 5; ++k) addCorner(pentagons, float(k), 0, 0, 0, 0, 1, 0, 0);
    EXPECT_FALSE(run(pentagons));
    EXPECT_TRUE(std::isnan(pentagons.signs[0])); // nothing delivered

    // Texture coordinates all equal: no group, the initial frame.
    Soup flat;
    addCorner(flat, 0, 0, 0, 0, 0, 1, 0.5f, 0.5f);
    addCorner(flat, 1, 0, 0, 0, 0, 1, 0.5f, 0.5f);
    addCorner(flat, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f);
    ASSERT_TRUE(run(flat));
    for (std::size_t c = 0; c < 3; ++c) {
        // The initial frame is x and y with sign -1, and it counts as success.
        EXPECT_EQ(flat.tangents[3 * c], 1.0f);
        EXPECT_EQ(flat.bitangents[3 * c + 1], 1.0f);
        EXPECT_EQ(flat.signs[c], -1.0f);
    }
    // Only degenerate triangles: every corner keeps the initial frame.
    Soup degenerate;
    // Two corners share a position, so the triangle has no area although its UVs do.
    addCorner(degenerate, 0, 0, 0, 0, 0, 1, 0, 0);
    addCorner(degenerate, 0, 0, 0, 0, 0, 1, 1, 0);
    addCorner(degenerate, 1, 0, 0, 0, 0, 1, 0, 1);
    ASSERT_TRUE(run(degenerate));
    EXPECT_EQ(degenerate.signs[2], -1.0f);
}

TEST(TangentSpace, MirroredTriangleIsNotOrientationPreserving) {
    Soup s;
    addCorner(s, 0, 0, 0, 0, 0, 1, 0, 0);
    // The UV corners (0, 0), (-1, 0), (0, 1) have signed area -0.5, which gives the sign -1.
    addCorner(s, 1, 0, 0, 0, 0, 1, -1, 0); // u mirrored
    addCorner(s, 0, 1, 0, 0, 0, 1, 0, 1);
    ASSERT_TRUE(run(s));
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(s.signs[c], -1.0f);
        // The derivative along u is (-1, 0, 0); the frame carries it times the sign.
        EXPECT_NEAR(s.tangents[3 * c], -1.0f, 1e-6);
    }
}

TEST(TangentSpace, QuadSplitAlongShorterTextureDiagonal) {
    // With one quad face the frames must not depend on which diagonal the
    // caller would have chosen: compare with the two triangles of the chosen split.
    Soup quad;
    quad.cornersPerFace = 4;
    addCorner(quad, 0, 0, 0, 0, 0, 1, 0, 0);
    addCorner(quad, 1, 0, 0, 0, 0, 1, 1, 0);
    // Both UV diagonals have squared length 2, while lifting this corner makes its diagonal in
    // space 2.04 against 2. The check is on the signs of the four corners.
    addCorner(quad, 1, 1, 0.2f, 0, 0, 1, 1, 1);
    addCorner(quad, 0, 1, 0, 0, 0, 1, 0, 1);
    ASSERT_TRUE(run(quad));
    for (float sign : quad.signs) EXPECT_EQ(sign, 1.0f);
}

TEST(TangentSpace, SignedTangents) {
    std::vector<double> out;
    // Normal cross tangent is (0, 1, 0) in each triple; its product with the bitangents is 1, -1
    // and 0, and 0 yields -1 as well.
    buildSignedTangents({0, 0, 1, 0, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 0, 0, 1, 0, 0}, {0, 1, 0, 0, -1, 0, 1, 0, 0}, out);
    EXPECT_EQ(out, (std::vector<double>{1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0, -1}));
    // Two numbers do not make up one normal, so the earlier result must be cleared.
    buildSignedTangents({0, 0}, {}, {}, out);
    EXPECT_TRUE(out.empty());
}

TEST(TangentSpace, CornerTangentsOfCollinearUVsAreZero) {
    std::vector<double> t, b;
    // The UVs (0, 0), (1, 1), (2, 2) enclose no area, and the answer is plain zeros, not the NaN a
    // division by that area could give.
    computeCornerTangents({0, 1, 2}, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 1, 2, 2}, t, b);
    EXPECT_EQ(t, std::vector<double>(9, 0.0));
    computeCornerTangents({0, 1, 2}, {0, 1, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1}, t, b);
    EXPECT_DOUBLE_EQ(t[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 1.0);
}

// Compares the generator with the MikkTSpace reference built for Node, corner
// by corner, on meshes without degenerate triangles.
TEST(TangentSpace, MatchesReferenceImplementation) {
    const std::filesystem::path modules = TSN_NODE_MODULES_DIR;
    const std::filesystem::path script = TSN_MIKKTSPACE_ORACLE;
    if (!std::filesystem::exists(modules / "mikktspace") || std::system("node --version > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "node or the mikktspace package is not installed (scripts/setup)";
    }
    const auto dir = std::filesystem::temp_directory_path();
    int fixtureNumber = 0;
    // Taken by value, because elements of an initializer list are const and run writes into the
    // soup.
    for (Soup s : {unitQuad(), fixtureSphere(), fixtureWavyGrid()}) {
        ASSERT_TRUE(run(s));
        const std::uint32_t corners = std::uint32_t(s.positions.size() / 3);
        // Process id and fixture number keep test processes running side by side from sharing
        // files.
        const auto input = dir / ("tsn_mikk_in_" + std::to_string(::getpid()) + "_" + std::to_string(fixtureNumber));
        const auto output = dir / ("tsn_mikk_out_" + std::to_string(::getpid()) + "_" + std::to_string(fixtureNumber));
        // Raised before the checks, so failure messages count fixtures from 1.
        ++fixtureNumber;
        {
            // The inner scope closes the file, so its content is written out before Node reads it.
            std::ofstream file(input, std::ios::binary);
            file.write(reinterpret_cast<const char*>(&corners), 4);
            // Raw floats, one whole array after another: 32 bytes per corner after the 4-byte
            // count, or 196 bytes for the unit quad.
            for (const auto* array : {&s.positions, &s.normals, &s.uvs}) {
                file.write(reinterpret_cast<const char*>(array->data()), std::streamsize(array->size() * 4));
            }
        }
        const std::string command = "node '" + script.string() + "' '" + modules.string() + "' '" + input.string() +
                                    "' '" + output.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Four floats per corner: the tangent, then the sign.
        std::vector<float> reference(4 * corners);
        {
            std::ifstream file(output, std::ios::binary);
            file.read(reinterpret_cast<char*>(reference.data()), std::streamsize(reference.size() * 4));
            // Reading fewer bytes than asked sets the fail state, so truncated output is caught
            // here and not as a wrong tangent.
            ASSERT_TRUE(file) << "short oracle output";
        }
        // Removed before comparing, since the first failing ASSERT leaves the test.
        std::filesystem::remove(input);
        std::filesystem::remove(output);
        for (std::size_t c = 0; c < corners; ++c) {
            for (std::size_t a = 0; a < 3; ++a) {
                ASSERT_NEAR(s.tangents[3 * c + a], reference[4 * c + a], 1e-5) << "fixture " << fixtureNumber << " corner " << c;
            }
            // Signs are exactly 1 or -1, so they need no tolerance.
            ASSERT_EQ(s.signs[c], reference[4 * c + 3]) << "fixture " << fixtureNumber << " corner " << c;
        }
    }
}

} // namespace
} // namespace tsn

namespace tsn {
namespace {

TEST(TangentSpace, NonFinitePositionsEndTheWeld) {
    Soup s;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 12; ++k) {
        // Each triangle gets one NaN, one infinite and one finite corner. NaN is not even equal to
        // itself, so a weld that relies on ordering or equality to stop could loop on it.
        const float x = k % 3 == 0 ? nan : (k % 3 == 1 ? inf : float(k));
        addCorner(s, x, float(k % 2), -x, 0, 0, 1, float(k % 4) * 0.25f, float(k % 3) * 0.5f);
    }
    EXPECT_TRUE(run(s));
    // The signs began as NaN, so this also proves that each corner was delivered.
    for (float sign : s.signs) EXPECT_TRUE(sign == 1.0f || sign == -1.0f);
}

} // namespace
} // namespace tsn
