// Accuracy of the transfer bake against an independent oracle: a fine,
// textured height field is baked onto a coarse mesh of the same surface.
// Every checked texel is mapped through the target's UV triangle to its 3-D
// point, the closest point of the source is found with Embree's point query,
// and the source texture is sampled bilinearly at that point's UVs; the baked
// normal map is decoded with the target's tangent frame and compared with the
// source's interpolated normal there.
#include <gtest/gtest.h>

#include <array>

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "operations/BakePipeline.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/ClosestPoint.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

// Bakes a 64 x 64 cell height field onto a 12 x 12 cell version of the same surface and measures
// the error in colour and normals. The analytic helpers build both meshes and the source texture;
// bake() runs the pipeline under temporary settings and returns the target mesh with its textures.
// The test then walks the texels, going from UV triangle to target point to closest source point,
// and compares both maps with the source there. Errors are judged as totals over the texels, not
// one by one, and the square texture size also compares two thread counts.
constexpr double kPi = std::numbers::pi;

struct IntScope {
    // The old value is read in the initialiser list, before the body overwrites it; the destructor
    // puts it back on every way out of the scope.
    IntScope(int id, std::int32_t v) : id(id), saved(tsnx::getIntSetting(id)->value) { tsnx::setIntSetting(id, v); }
    ~IntScope() { tsnx::setIntSetting(id, saved); }
    int id;
    std::int32_t saved;
};

// The surface z = h(x, y) over the unit square and its unit normal.
double height(double x, double y) { return 0.08 * std::sin(2 * kPi * x) * std::cos(2 * kPi * y); }
// Normalises (-dh/dx, -dh/dy, 1). At (0, 0) the slope in x is 0.08 * 2 * pi = 0.503, which gives
// about (-0.449, 0, 0.893).
void surfaceNormal(double x, double y, double n[3]) {
    const double hx = 0.08 * 2 * kPi * std::cos(2 * kPi * x) * std::cos(2 * kPi * y);
    const double hy = -0.08 * 2 * kPi * std::sin(2 * kPi * x) * std::sin(2 * kPi * y);
    const double l = std::sqrt(hx * hx + hy * hy + 1.0);
    n[0] = -hx / l;
    n[1] = -hy / l;
    n[2] = 1.0 / l;
}

// The height field as an n x n grid with analytic normals and UVs (x, y).
std::shared_ptr<tsnx::Mesh> heightField(int n) {
    // Produces (n + 1)^2 vertices and 2 * n^2 triangles, so n = 12 gives 169 and 288. Tangents are
    // left empty.
    auto mesh = std::make_shared<tsnx::Mesh>();
    tsn::DoubleVector uvs;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = double(i) / n, y = double(j) / n;
            const double p[3] = {x, y, height(x, y)};
            mesh->positions->append(p, 3);
            double normal[3];
            surfaceNormal(x, y, normal);
            mesh->normals.append(normal, 3);
            const double uv[2] = {x, y};
            uvs.append(uv, 2);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 vertices. For n = 12 the first cell has a = 0, b = 1, c = 13, d =
            // 14, and its triangles (0, 1, 14) and (0, 14, 13) run counter-clockwise seen from +z,
            // in agreement with the normals.
            const std::uint32_t a = std::uint32_t(j * (n + 1) + i), b = a + 1, c = a + std::uint32_t(n) + 1, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) mesh->indices.push_back(v);
        }
    // Positions, normals and UVs were appended together, one of each per vertex, so one index list
    // serves all three.
    mesh->normalIndices = mesh->indices;
    mesh->uvSets.push_back(uvs);
    mesh->uvIndexSets.push_back(mesh->indices);
    mesh->materialIndex = 0;
    return mesh;
}

// Storage offset of logical texel (x, y) (row y at v = (y + 0.5) / height).
std::size_t texelOffset(const tsn::TextureView& view, std::size_t x, std::size_t y) {
    // Without directRows the rows are stored bottom up: at height 128, logical row 0 is stored row
    // 127. The result counts texels, so callers multiply it by the bytes per texel.
    const std::size_t row = view.directRows ? y : std::size_t(view.height) - 1 - y;
    return row * std::size_t(view.width) + x;
}

// Low-frequency colours (no feature narrower than 32 texels at 256^2).
void sourceColour(double u, double v, double c[3]) {
    // The channels stay between 0.1 and 0.9, so 255 * c fits a byte without clamping. Each has
    // whole periods over the unit square, so the repeating edges of bilinear() meet without a
    // seam.
    c[0] = 0.5 + 0.4 * std::sin(2 * kPi * 2 * u + 0.3);
    c[1] = 0.5 + 0.4 * std::cos(2 * kPi * 3 * v);
    c[2] = 0.5 + 0.3 * std::sin(2 * kPi * (u + 2 * v));
}

std::shared_ptr<tsnx::Texture> sourceTexture(std::size_t width, std::size_t height) {
    auto texture = std::make_shared<tsnx::Texture>(width, height, tsn::RGB8);
    tsn::TextureView& view = texture->image->image();
    auto* bytes = static_cast<std::uint8_t*>(view.data);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            double c[3];
            // Colours are taken at texel centres, matching the half-texel shift in bilinear().
            sourceColour((double(x) + 0.5) / double(width), (double(y) + 0.5) / double(height), c);
            for (int k = 0; k < 3; ++k)
                bytes[3 * texelOffset(view, x, y) + std::size_t(k)] = std::uint8_t(std::lround(255.0 * c[k]));
        }
    return texture;
}

// Bilinear sample of an RGB8 view with repeating edges, in bytes.
void bilinear(const tsn::TextureView& view, double u, double v, double out[3]) {
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    // Subtracting 0.5 puts whole numbers on texel centres. At u = 0 and width 256, x is -0.5, so
    // texels -1 and 0 get half the weight each, and -1 wraps to 255.
    const double x = u * double(view.width) - 0.5, y = v * double(view.height) - 0.5;
    const double xf = std::floor(x), yf = std::floor(y), fx = x - xf, fy = y - yf;
    // The % operator keeps the sign of a negative i, so n is added before the second %.
    const auto wrap = [](long long i, long long n) { return std::size_t(((i % n) + n) % n); };
    const long long w = (long long)view.width, h = (long long)view.height;
    for (int k = 0; k < 3; ++k) out[k] = 0.0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const std::size_t t = texelOffset(view, wrap((long long)xf + dx, w), wrap((long long)yf + dy, h));
            for (int k = 0; k < 3; ++k) out[k] += weight * bytes[3 * t + std::size_t(k)];
        }
}

struct BakeResult {
    std::vector<std::uint8_t> colour, normal;
    std::size_t colourSize = 0, normalSize = 0;
    std::shared_ptr<tsnx::Mesh> target;
    tsn::TextureView colourView, normalView;
    std::shared_ptr<tsnx::Texture> colourTexture, normalTexture;
};

BakeResult bake(tsnx::Asset& source, int threads, std::size_t resolution) {
    // Both scopes last until the function returns, so the resolutions hold during the bake and are
    // then restored.
    IntScope base(tsnx::IntSettingId::BakingBaseColorMapResolution, std::int32_t(resolution));
    IntScope normal(tsnx::IntSettingId::BakingNormalMapResolution, std::int32_t(resolution));
    tsnx::Asset target;
    BakeResult result;
    result.target = heightField(12);
    // The mesh is shared with the result, so the test can read the tangent frame found on it after
    // the bake.
    target.meshes.push_back(result.target);
    target.root.meshIndex = 0;
    // The OpenMP thread count outlives this call, so it is saved here and restored straight after
    // the bake.
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    tsnx::test::CapturedLog log;
    const tsn::Status status = tsnx::bakeMapsForAllMeshes(source, target, {}, nullptr);
    omp_set_num_threads(saved);
    // The ASSERT macros need a function returning void, so failures are only recorded here and the
    // caller checks the textures itself.
    EXPECT_TRUE(status.ok()) << log.text();
    const tsnx::Material& material = target.getMaterial(result.target->materialIndex);
    // The result keeps the textures because the views copied below hold plain pointers to their
    // pixels, while the target asset ends with this function.
    result.colourTexture = material.getTexture(tsnx::BaseColor);
    result.normalTexture = material.getTexture(tsnx::TSNormal);
    if (!result.colourTexture || !result.normalTexture) {
        ADD_FAILURE() << "no baked textures: " << log.text();
        return result;
    }
    result.colourView = result.colourTexture->image->image();
    result.normalView = result.normalTexture->image->image();
    const auto copy = [](const tsn::TextureView& view, std::vector<std::uint8_t>& out) {
        // A 128 x 128 RGB8 map gives 49,152 bytes. The copies let two bakes be compared byte for
        // byte.
        const std::size_t bytes = std::size_t(view.width * view.height) * (view.format == tsn::RGBA8 ? 4 : 3);
        const auto* data = static_cast<const std::uint8_t*>(view.data);
        out.assign(data, data + bytes);
    };
    copy(result.colourView, result.colour);
    copy(result.normalView, result.normal);
    return result;
}

void interpolate(const tsn::DoubleVector& values, const tsn::UIntVector& indices, std::size_t triangle,
                 const double w[3], double out[3]) {
    // The weighted sum is not normalised, so an interpolated normal may come out shorter than one.
    for (int k = 0; k < 3; ++k) out[k] = 0.0;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = indices[3 * triangle + c];
        for (std::size_t k = 0; k < 3; ++k) out[k] += w[c] * values[3 * i + k];
    }
}

double angleDegrees(const double a[3], const double b[3]) {
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    // Rounding can push the cosine of parallel vectors just above 1, where acos would return NaN;
    // the clamp prevents that. Dividing by both lengths means the inputs need not be unit vectors.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / kPi;
}

// A source texture of 300 x 256 texels, whose width is not a power of two,
// is baked as faithfully as one of 256 x 256.
class BakeAccuracy : public ::testing::TestWithParam<std::array<std::size_t, 2>> {};

TEST_P(BakeAccuracy, BaseColourAndNormalsMatchTheClosestSourcePoint) {
    tsnx::Asset source;
    auto fine = heightField(64);
    source.meshes.push_back(fine);
    source.root.meshIndex = 0;
    auto material = std::make_shared<tsnx::Material>();
    const auto texture = sourceTexture(GetParam()[0], GetParam()[1]);
    material->setTexture(tsnx::BaseColor, texture, 0, tsnx::TextureTransform{});
    source.materials.clear();
    source.addMaterial(material);

    const std::size_t resolution = 128;
    BakeResult result = bake(source, 8, resolution);
    // Stops here if bake() returned early, since its views would then be unset.
    ASSERT_TRUE(result.colourTexture && result.normalTexture);
    ASSERT_EQ(result.colourView.width, resolution);
    ASSERT_EQ(result.normalView.width, resolution);
    // The loop below reads three bytes per texel, so an RGBA8 map has to stop the test here.
    ASSERT_EQ(result.colourView.format, tsn::RGB8);
    ASSERT_EQ(result.normalView.format, tsn::RGB8);

    const std::vector<double> sourcePositions(fine->positions->begin(), fine->positions->end());
    const std::vector<std::uint32_t> sourceIndices(fine->indices.begin(), fine->indices.end());
    tsntest::ClosestPointLocator locator(sourcePositions, sourceIndices);
    const tsnx::Mesh& low = *result.target;
    // heightField() fills no tangents, so these must come from the bake; decoding the normal map
    // depends on them.
    ASSERT_FALSE(low.tangents.empty());
    ASSERT_EQ(low.tangentIndices.size(), low.indices.size());
    const tsn::DoubleVector& lowUVs = low.uvSets[0];
    const tsn::UIntVector& lowUVIndices = low.uvIndexSets[0];
    const auto* colourBytes = static_cast<const std::uint8_t*>(result.colourView.data);
    const auto* normalBytes = static_cast<const std::uint8_t*>(result.normalView.data);

    // Every texel whose centre lies inside a target UV triangle.
    double squaredError = 0.0;
    std::size_t channels = 0;
    std::vector<double> angles;
    for (std::size_t sample = 0; sample < resolution * resolution; ++sample) {
        // Samples run row by row: sample 130 is texel (2, 1), with its centre at u = 2.5 / 128 and
        // v = 1.5 / 128.
        const std::size_t x = sample % resolution, y = sample / resolution;
        const double u = (double(x) + 0.5) / double(resolution), v = (double(y) + 0.5) / double(resolution);
        bool found = false;
        std::size_t triangle = 0;
        double w[3] = {0, 0, 0};
        for (std::size_t t = 0; t < low.triangleCount() && !found; ++t) {
            const double* a = &lowUVs[2 * lowUVIndices[3 * t]];
            const double* b = &lowUVs[2 * lowUVIndices[3 * t + 1]];
            const double* c = &lowUVs[2 * lowUVIndices[3 * t + 2]];
            // Twice the signed UV area. Dividing by it makes the weights positive inside for
            // either winding, and a triangle of zero area yields infinities or NaN that fail the
            // test below.
            const double den = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
            const double w0 = ((b[1] - c[1]) * (u - c[0]) + (c[0] - b[0]) * (v - c[1])) / den;
            const double w1 = ((c[1] - a[1]) * (u - c[0]) + (a[0] - c[0]) * (v - c[1])) / den;
            const double w2 = 1.0 - w0 - w1;
            // Edges count as inside, so a centre on a shared edge goes to the first triangle in
            // index order.
            if (w0 >= 0 && w1 >= 0 && w2 >= 0) {
                found = true;
                triangle = t;
                w[0] = w0;
                w[1] = w1;
                w[2] = w2;
            }
        }
        // Texels outside every UV triangle have no surface point to compare with and are left out
        // of the totals.
        if (!found) continue;
        double point[3];
        interpolate(*low.positions, low.indices, triangle, w, point);
        // The coarse mesh cuts across the curved surface, so its point is usually off the source.
        // The triangle and weights found here serve both the colour and the normal comparison.
        const tsntest::SurfacePoint closest = locator.find(point);
        ASSERT_TRUE(std::isfinite(closest.distance));

        // Base colour: the source texture at the closest point's UVs.
        double su = 0.0, sv = 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t i = fine->uvIndexSets[0][3 * closest.triangle + c];
            su += closest.weights[c] * fine->uvSets[0][2 * i];
            sv += closest.weights[c] * fine->uvSets[0][2 * i + 1];
        }
        double expected[3];
        bilinear(texture->image->image(), su, sv, expected);
        const std::size_t t = texelOffset(result.colourView, x, y);
        for (int k = 0; k < 3; ++k) {
            // Converted to double first, so that the fraction in the expected value counts and the
            // difference can be negative.
            const double d = double(colourBytes[3 * t + std::size_t(k)]) - expected[k];
            squaredError += d * d;
            ++channels;
        }

        // Normal: the decoded tangent-space value in the target's frame
        // against the source's interpolated normal.
        const std::size_t n = texelOffset(result.normalView, x, y);
        double ts[3];
        // Maps byte 0 to -1 and 255 to 1; no byte gives exactly 0, and 128 becomes about 0.004.
        for (int k = 0; k < 3; ++k) ts[k] = double(normalBytes[3 * n + std::size_t(k)]) / 255.0 * 2.0 - 1.0;
        double T[3], B[3], N[3], decoded[3], reference[3];
        interpolate(low.tangents, low.tangentIndices, triangle, w, T);
        interpolate(low.bitangents, low.tangentIndices, triangle, w, B);
        interpolate(low.normals, low.normalIndices, triangle, w, N);
        // Tangents and bitangents share one index list while normals have their own. The sum is
        // left unnormalised because angleDegrees() divides by the length.
        for (int k = 0; k < 3; ++k) decoded[k] = ts[0] * T[k] + ts[1] * B[k] + ts[2] * N[k];
        interpolate(fine->normals, fine->normalIndices, closest.triangle, closest.weights, reference);
        angles.push_back(angleDegrees(decoded, reference));
    }
    // Demands more than 24,576 channels, that is over 8,192 of the 16,384 texels. This keeps a
    // nearly empty atlas from passing and the divisions below from being by zero.
    ASSERT_GT(channels, 3 * resolution * resolution / 2);
    const double mse = squaredError / double(channels);
    // The 30 dB limit allows a mean squared error of about 65, or 8 byte steps RMS. The floor of
    // 1e-12 avoids dividing by zero on a perfect match.
    const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
    EXPECT_GE(psnr, 30.0);
    std::sort(angles.begin(), angles.end());
    double mean = 0.0;
    for (double a : angles) mean += a;
    mean /= double(angles.size());
    // Relies on the sort above. The index is rounded down: with 16,384 angles, 0.95 * 16,383 gives
    // entry 15,563.
    const double p95 = angles[std::size_t(0.95 * double(angles.size() - 1))];
    EXPECT_LE(mean, 3.0);
    EXPECT_LE(p95, 10.0);
    std::cout << "[ bake accuracy ] base colour PSNR " << psnr << " dB over " << channels / 3
              << " texels; normal angle mean " << mean << " deg, p95 " << p95 << " deg" << std::endl;

    // One thread bakes the same bytes as eight.
    if (GetParam()[0] != GetParam()[1]) return;
    BakeResult single = bake(source, 1, resolution);
    // Exact equality means the result may not depend on how the work is divided among threads.
    EXPECT_EQ(single.colour, result.colour);
    EXPECT_EQ(single.normal, result.normal);
}

INSTANTIATE_TEST_SUITE_P(SourceTextureSizes, BakeAccuracy,
                         ::testing::Values(std::array<std::size_t, 2>{256, 256}, std::array<std::size_t, 2>{300, 256}),
                         [](const ::testing::TestParamInfo<std::array<std::size_t, 2>>& info) {
                             // Builds names such as 300x256, since test names may hold only
                             // letters, digits and underscores and must differ within the suite.
                             return std::to_string(info.param[0]) + "x" + std::to_string(info.param[1]);
                         });

} // namespace
