/*
 * Scores how well one asset's base-colour texture reproduces another's, as a PSNR. Both assets
 * first pass the same check, which hands back borrowed pointers or nothing, and a failure on
 * either side ends the comparison with zero texels. The main loop then rasterises the baked mesh's
 * UV triangles over a grid of texels, and each hit adds to one running squared error. Both
 * textures are addressed through the same row rule, so differing storage orders don't affect the
 * score.
 */
#include "BakeSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "material/Material.h"
#include "mesh/Mesh.h"
#include "testsupport/ClosestPoint.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

namespace tsnx::testing {
namespace {

// The first mesh of an asset with UV set 0 and a decoded byte base colour.
struct TexturedMesh {
  // Borrowed from the asset, which must outlive this struct; mesh and image are either both set or
  // both null.
  const Mesh* mesh = nullptr;
  const tsn::TextureView* image = nullptr;
  std::size_t channels = 0;
};

TexturedMesh texturedMesh(Asset& asset) {
  TexturedMesh found;
  if (asset.meshes.empty() || !asset.meshes[0]) return found;
  const Mesh& mesh = *asset.meshes[0];
  // Equal index counts let corner 3 * t + c address the position and the UV of the same triangle
  // corner.
  if (mesh.uvSets.empty() || mesh.uvIndexSets.empty() || mesh.uvIndexSets[0].size() != mesh.indices.size() ||
      mesh.materialIndex < 0 || std::size_t(mesh.materialIndex) >= asset.materials.size()) {
    return found;
  }
  const auto texture = asset.getMaterial(mesh.materialIndex).getTexture(BaseColor);
  // The short-circuit order matters: load() runs only on an existing image, and before image() is
  // read.
  if (!texture || !texture->image || !texture->image->load()) return found;
  const tsn::TextureView& view = texture->image->image();
  if ((view.format != tsn::RGB8 && view.format != tsn::RGBA8) || !view.data || view.width == 0 || view.height == 0) {
    return found;
  }
  found.mesh = &mesh;
  found.image = &view;
  found.channels = tsn::channelCount(view.format);
  return found;
}

// Storage offset of logical texel (x, y): row y lies at v = (y + 0.5) / height.
std::size_t texelOffset(const tsn::TextureView& view, std::size_t x, std::size_t y) {
  // With directRows false the rows are flipped: at height 4, y = 0 reads row 3. The result counts
  // texels, so callers multiply by the channel count.
  const std::size_t row = view.directRows ? y : std::size_t(view.height) - 1 - y;
  return row * std::size_t(view.width) + x;
}

// Bilinear sample of the colour channels with repeating edges, in bytes.
void bilinear(const TexturedMesh& m, double u, double v, double out[3]) {
  const tsn::TextureView& view = *m.image;
  const auto* bytes = static_cast<const std::uint8_t*>(view.data);
  // The half-texel shift puts texel centres on whole numbers: at width 4, u = 0.375 gives x = 1,
  // texel 1 alone, while u = 0 gives -0.5, an even blend of texels -1 and 0.
  const double x = u * double(view.width) - 0.5, y = v * double(view.height) - 0.5;
  const double xf = std::floor(x), yf = std::floor(y), fx = x - xf, fy = y - yf;
  // The % operator keeps the sign of i, so n is added back: -1 with n = 4 becomes 3.
  const auto wrap = [](long long i, long long n) { return std::size_t(((i % n) + n) % n); };
  const auto w = static_cast<long long>(view.width), h = static_cast<long long>(view.height);
  out[0] = out[1] = out[2] = 0.0;
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
      const std::size_t t = texelOffset(view, wrap((long long)xf + dx, w), wrap((long long)yf + dy, h));
      for (int k = 0; k < 3; ++k) out[k] += weight * bytes[m.channels * t + std::size_t(k)];
    }
}

} // namespace

BakeAgreement compareBakedBaseColour(Asset& source, Asset& baked, std::size_t stride) {
  BakeAgreement agreement;
  const TexturedMesh from = texturedMesh(source), to = texturedMesh(baked);
  if (!from.mesh || !to.mesh || stride == 0) return agreement;

  const std::vector<double> positions(from.mesh->positions->begin(), from.mesh->positions->end());
  const std::vector<std::uint32_t> indices(from.mesh->indices.begin(), from.mesh->indices.end());
  const tsntest::ClosestPointLocator locator(positions, indices);

  const tsn::TextureView& atlas = *to.image;
  const std::size_t width = std::size_t(atlas.width), height = std::size_t(atlas.height);
  const auto* atlasBytes = static_cast<const std::uint8_t*>(atlas.data);
  const tsn::DoubleVector& uvs = to.mesh->uvSets[0];
  const tsn::UIntVector& uvIndices = to.mesh->uvIndexSets[0];
  const tsn::DoubleVector& targetPositions = *to.mesh->positions;
  const tsn::DoubleVector& sourceUVs = from.mesh->uvSets[0];
  const tsn::UIntVector& sourceUVIndices = from.mesh->uvIndexSets[0];

  // Each sampled texel once, from the first triangle that covers its centre.
  const std::size_t columns = (width + stride - 1) / stride, rows = (height + stride - 1) / stride;
  // One flag per sampled texel; the counts round up, so width 10 with stride 4 has 3 columns: 0, 4
  // and 8.
  std::vector<bool> seen(columns * rows, false);
  double squaredError = 0.0;
  for (std::size_t t = 0; t < to.mesh->indices.size() / 3; ++t) {
    const double* a = &uvs[2 * uvIndices[3 * t]];
    const double* b = &uvs[2 * uvIndices[3 * t + 1]];
    const double* c = &uvs[2 * uvIndices[3 * t + 2]];
    // Twice the signed UV area. Mirrored triangles work too, as the weights are divided by the
    // same sign; zero area would divide by zero.
    const double den = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
    if (den == 0.0) continue;
    // Texel centres (x + 0.5, y + 0.5) inside the triangle's UV box.
    const auto first = [&](double lo, std::size_t n) {
      // For lo = 0.3 and n = 10 this is ceil(2.5) = 3, whose centre is 0.35. Clamping comes before
      // the cast because converting a negative double to an unsigned type is undefined; UVs
      // outside 0 to 1 are cut off, not wrapped.
      const double i = std::ceil(lo * double(n) - 0.5);
      return std::size_t(std::clamp(i, 0.0, double(n)));
    };
    // Exclusive end: hi = 0.62 with n = 10 gives floor(5.7) + 1 = 6, so texel 5 is the last.
    const auto last = [&](double hi, std::size_t n) {
      const double i = std::floor(hi * double(n) - 0.5) + 1.0;
      return std::size_t(std::clamp(i, 0.0, double(n)));
    };
    const std::size_t x0 = first(std::min({a[0], b[0], c[0]}), width), x1 = last(std::max({a[0], b[0], c[0]}), width);
    const std::size_t y0 = first(std::min({a[1], b[1], c[1]}), height), y1 = last(std::max({a[1], b[1], c[1]}), height);
    // Rounds up to a multiple of stride, so y0 = 5 with stride 4 starts at 8.
    for (std::size_t y = (y0 + stride - 1) / stride * stride; y < y1; y += stride) {
      for (std::size_t x = (x0 + stride - 1) / stride * stride; x < x1; x += stride) {
        const std::size_t cell = (y / stride) * columns + x / stride;
        if (seen[cell]) continue;
        const double u = (double(x) + 0.5) / double(width), v = (double(y) + 0.5) / double(height);
        const double w0 = ((b[1] - c[1]) * (u - c[0]) + (c[0] - b[0]) * (v - c[1])) / den;
        const double w1 = ((c[1] - a[1]) * (u - c[0]) + (a[0] - c[0]) * (v - c[1])) / den;
        const double w2 = 1.0 - w0 - w1;
        // Edges count as inside, so a centre on a shared edge passes for both triangles and the
        // seen flag keeps it from counting twice.
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        seen[cell] = true;
        const double w[3] = {w0, w1, w2};
        double point[3] = {0, 0, 0};
        for (std::size_t corner = 0; corner < 3; ++corner) {
          const std::size_t i = to.mesh->indices[3 * t + corner];
          for (std::size_t k = 0; k < 3; ++k) point[k] += w[corner] * targetPositions[3 * i + k];
        }
        const tsntest::SurfacePoint closest = locator.find(point);
        // The texel stays marked as seen but enters neither the error nor the count.
        if (!std::isfinite(closest.distance)) continue;
        double su = 0.0, sv = 0.0;
        for (std::size_t corner = 0; corner < 3; ++corner) {
          // UVs have their own indices, so the closest triangle's corners give the right side of a
          // seam.
          const std::size_t i = sourceUVIndices[3 * closest.triangle + corner];
          su += closest.weights[corner] * sourceUVs[2 * i];
          sv += closest.weights[corner] * sourceUVs[2 * i + 1];
        }
        double expected[3];
        bilinear(from, su, sv, expected);
        const std::size_t offset = to.channels * texelOffset(atlas, x, y);
        for (std::size_t k = 0; k < 3; ++k) {
          // The expected value is not rounded to a byte, so even a correctly rounded bake can
          // differ by up to 0.5.
          const double d = double(atlasBytes[offset + k]) - expected[k];
          squaredError += d * d;
        }
        ++agreement.texels;
      }
    }
  }
  if (agreement.texels == 0) return agreement;
  const double mse = squaredError / (3.0 * double(agreement.texels));
  // The floor on the error keeps identical images finite, at about 168 dB; a mean squared error of
  // 1 gives about 48.1 dB.
  agreement.psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-12));
  return agreement;
}

} // namespace tsnx::testing
