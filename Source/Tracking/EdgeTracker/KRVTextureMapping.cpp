/*
 * Builds one texture image of a model from several posed camera frames. For each frame a renderer
 * draws texture coordinates and a score per pixel, and sampleInto uses them to carry image pixels
 * into a texture of that frame. When all frames are sampled, computeBrightness derives a gain and
 * an offset per frame from these textures, and mergeInto combines the corrected texels by score.
 * sampleFrames chooses the grey or RGB instance of this path from the first image; overloads on
 * the pixel type let the same templates serve both.
 */
#include "EdgeTracker/KRVTextureMapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

#include <Eigen/Core>
#include <Eigen/QR>
#include <Eigen/SVD>

#include "ARE/ARERenderer.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "ImageProcessing/KRVGLProjection.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

namespace {

constexpr std::size_t kSize = TextureMapping::kTextureSize;
constexpr std::size_t kTexels = kSize * kSize;
/// Pixels scored below single-precision epsilon show no model surface.
constexpr float kMinScore = FLT_EPSILON;

uint8_t brightnessOf(const PixelGREY& p) { return p.value; }
// Integer mean with green counted twice: (100, 200, 40) gives 540 / 4 = 135. It serves the
// white-outlier test; greyOf uses other weights.
uint8_t brightnessOf(const PixelRGB& p) { return uint8_t((unsigned(p.r) + 2u * unsigned(p.g) + unsigned(p.b)) >> 2); }

// `render` holds three floats (u, v, score) per image pixel in the same row order as the image, so
// both must have the same width and height.
template <typename Pixel>
void sampleInto(const ImageT<Pixel>& image, const float* render, const TextureMapping::Config& config,
                TextureMapping::Texture<Pixel>& texture) {
  const std::size_t width = image.getWidth();
  const std::size_t height = image.getHeight();
  const Pixel* pixels = image.getPixels();
  for (std::size_t i = 0; i < width * height; ++i) {
    const float u = render[3 * i];
    const float v = render[3 * i + 1];
    const float score = render[3 * i + 2];
    // Written as a negated comparison so that a NaN score is rejected too.
    if (!(score >= kMinScore) || score < config.minScoreForTexture) continue;
    const Pixel& p = pixels[i];
    // Bright pixels have to reach a higher score than others before they are accepted.
    if (int32_t(brightnessOf(p)) >= config.whiteOutlierMinValue && score < config.whiteOutlierMaxScore) continue;
    // Compared before the conversion, so that coordinates outside the
    // texture (or not numbers) never reach an integer.
    const float row = std::floor(float(kSize) * v);
    const float column = std::floor(float(kSize) * u);
    // u or v of exactly 1.0 gives index kSize and is dropped, not clamped to the last texel.
    if (!(row >= 0.0f && row < float(kSize) && column >= 0.0f && column < float(kSize))) continue;
    const std::size_t texel = std::size_t(row) * kSize + std::size_t(column);
    // Several pixels may fall on one texel. The last one in row order stays, whatever its score,
    // and texel and score are replaced together so that they describe the same pixel.
    texture.texels[texel] = p;
    texture.scores[texel] = score;
  }
}

void printPairs(const char* label, const std::vector<std::pair<double, double>>& pairs) {
  std::cout << label << std::endl;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    std::cout << i << ": " << pairs[i].first << ", " << pairs[i].second << std::endl;
}

void printParameters(const std::vector<TextureMapping::Brightness>& brightness) {
  std::vector<std::pair<double, double>> pairs;
  for (const auto& b : brightness) pairs.emplace_back(b.gain, b.offset);
  printPairs("parameters:", pairs);
}

// Matches each frame's mean and standard deviation to those of the reference frame. If a frame has
// contrast 20 and mean 100 and the reference 40 and 120, the gain is 2 and the offset 120 - 100 *
// 2 = -80, so grey 100 becomes 120 and grey 120 becomes 160. The reference itself, once it has
// contrast, gets gain 1 and offset 0.
std::vector<TextureMapping::Brightness> contrastAndMean(const std::vector<std::vector<uint8_t>>& grey,
                                                        const TextureMapping::Config& config) {
  const std::size_t n = grey.size();
  // An empty frame list throws here as well, since no index is below a size of 0.
  if (config.referenceFrameID < 0 || std::size_t(config.referenceFrameID) >= n)
    throw InternalError("Invalid referenceFrameID parameter in TextureMapping::Config.");
  std::vector<std::pair<double, double>> contrastMean(n, {0.0, 0.0});
  std::vector<std::size_t> counts(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    double squares = 0.0;
    for (uint8_t g : grey[i]) {
      // Grey 0 counts as not sampled, so truly black texels stay out of the statistics too.
      if (g == 0) continue;
      sum += g;
      squares += double(g) * g;
      ++counts[i];
    }
    if (counts[i] == 0) continue;
    const double mean = sum / double(counts[i]);
    // Rounding can push the variance of a nearly uniform frame just below zero, where the square
    // root would be NaN.
    contrastMean[i] = {std::sqrt(std::max(0.0, squares / double(counts[i]) - mean * mean)), mean};
  }
  const auto [dr, mr] = contrastMean[std::size_t(config.referenceFrameID)];
  std::vector<TextureMapping::Brightness> result(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [d, m] = contrastMean[i];
    if (counts[i] == 0) continue;  // nothing sampled: left as it is
    // A frame of one grey value has no contrast to match; only its mean moves.
    const double gain = d > 0.0 ? dr / d : 1.0;
    result[i] = {gain, mr - m * gain};
  }
  if (config.verbose) {
    std::cout << std::endl;
    std::cout << "Computing parameters with EXPLICIT_CONTRAST_MEAN method." << std::endl;
    std::cout << "referenceFrameID: " << config.referenceFrameID << std::endl;
    printPairs("contrast and mean pairs:", contrastMean);
    printParameters(result);
  }
  return result;
}

// Finds one additive offset per frame, with the gain fixed at 1. Each texel seen by frames i and j
// adds the equation y_i - y_j + (g_i - g_j) * w = 0, where w is a common last unknown later set to
// 1. Greys of 0.5 and 0.4 give the row 1, -1, 0.1, which asks for y_j to exceed y_i by 0.1.
std::vector<TextureMapping::Brightness> totalLeastSquares(const std::vector<std::vector<uint8_t>>& grey,
                                                          const std::vector<const std::vector<float>*>& scores,
                                                          const TextureMapping::Config& config) {
  const std::size_t n = grey.size();
  const std::size_t columns = n + 1;
  constexpr double kEpsilon = 2.220446049250313e-16;
  // Rows are stored as they come rather than reserved for every texel.
  std::vector<double> rows;
  if (n >= 2) {
    // Visiting every second row and column uses about a quarter of the texels, which limits the
    // rows handed to the SVD.
    for (std::size_t r = 0; r < kSize; r += 2) {
      for (std::size_t c = 0; c < kSize; c += 2) {
        const std::size_t t = r * kSize + c;
        for (std::size_t i = 0; i < n; ++i) {
          const double gi = grey[i][t] / 255.0;
          // Both frames of a pair must pass the same test: grey above 0 and a sufficient score.
          // The negation also drops NaN scores.
          if (!(gi >= kEpsilon && (*scores[i])[t] >= config.minScoreForOptimization)) continue;
          for (std::size_t j = i + 1; j < n; ++j) {
            const double gj = grey[j][t] / 255.0;
            if (!(gj >= kEpsilon && (*scores[j])[t] >= config.minScoreForOptimization)) continue;
            const std::size_t at = rows.size();
            // The matrix is one flat row-major array. The new row is filled with zeros, so just
            // the three non-zero entries need writing.
            rows.resize(at + columns, 0.0);
            rows[at + i] = 1.0;
            rows[at + j] = -1.0;
            rows[at + n] = gi - gj;
          }
        }
      }
    }
  }
  const std::size_t m = rows.size() / columns;
  std::vector<TextureMapping::Brightness> result(n);
  std::vector<double> residuals;
  // Fewer rows than unknowns leave the two smallest singular vectors
  // undetermined: the frames stay uncorrected.
  if (m >= columns) {
    const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> A(
        rows.data(), Eigen::Index(m), Eigen::Index(columns));
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(A), Eigen::ComputeThinV);
    const Eigen::MatrixXd& V = svd.matrixV();
    // Singular values come in decreasing order, so these two columns belong to the smallest ones.
    // Two are needed because adding the same amount to all offsets changes no equation: that shift
    // is always in the null space, and the actual solution has to be separated from it.
    const Eigen::VectorXd va = V.col(Eigen::Index(n) - 1);
    const Eigen::VectorXd vb = V.col(Eigen::Index(n));
    Eigen::Matrix2d system;
    // Chooses the combination a * va + b * vb whose frame offsets sum to 0 and whose last entry is
    // 1. For two frames that differ by 0.1 throughout, this gives -0.05 and 0.05, hence offsets of
    // -12.75 and 12.75 grey levels.
    system << va.head(Eigen::Index(n)).sum(), vb.head(Eigen::Index(n)).sum(), va(Eigen::Index(n)),
        vb(Eigen::Index(n));
    const Eigen::Vector2d ab = system.colPivHouseholderQr().solve(Eigen::Vector2d(0.0, 1.0));
    const Eigen::VectorXd y = ab(0) * va + ab(1) * vb;
    for (std::size_t k = 0; k < n; ++k) result[k] = {1.0, 255.0 * y(Eigen::Index(k))};
    if (config.verbose) {
      // Scaled by 255 so that the residuals are printed in grey levels, like the offsets.
      const Eigen::VectorXd e = 255.0 * (A * y);
      residuals.assign(e.data(), e.data() + e.size());
    }
  }
  if (config.verbose) {
    std::cout << std::endl;
    std::cout << "Computing parameters with TOTAL_LEAST_SQUARES method." << std::endl;
    std::cout << "number of rows: " << m << std::endl;
    if (!residuals.empty()) TextureMapping::printResidualStatistics(residuals);
    printParameters(result);
  }
  return result;
}

PixelGREY correctTexel(const PixelGREY& p, const TextureMapping::Brightness& b) {
  return PixelGREY{TextureMapping::correct(p.value, b)};
}
PixelRGB correctTexel(const PixelRGB& p, const TextureMapping::Brightness& b) { return TextureMapping::correct(p, b); }

// Spreads each texel over a 2 x 2 block to the right and below, which closes small gaps between
// samples: texel (5, 7) also offers its colour to (5, 8), (6, 7) and (6, 8). `best` keeps the
// winning score per output pixel, so a better sample replaces a spread one in whatever order they
// arrive. Output pixels that receive no offer keep the content `result` came with.
template <typename Pixel>
void mergeInto(const std::vector<TextureMapping::Texture<Pixel>>& textures,
               const std::vector<TextureMapping::Brightness>& brightness, ImageT<Pixel>& result) {
  const std::size_t width = result.getWidth();
  const std::size_t height = result.getHeight();
  if (width == 0 || height == 0) throw InternalError("mergeTextures(): texture image not allocated.");
  std::vector<float> best(width * height, 0.0f);
  Pixel* out = result.getPixels();
  for (std::size_t i = 0; i < textures.size() && i < brightness.size(); ++i) {
    const auto& texture = textures[i];
    for (std::size_t r = 0; r < kSize; ++r) {
      for (std::size_t c = 0; c < kSize; ++c) {
        const float s = texture.scores[r * kSize + c];
        if (!(s >= kMinScore)) continue;
        const Pixel corrected = correctTexel(texture.texels[r * kSize + c], brightness[i]);
        for (const auto& [dr, dc] : {std::pair{0u, 0u}, std::pair{0u, 1u}, std::pair{1u, 0u}, std::pair{1u, 1u}}) {
          const std::size_t rr = r + dr;
          const std::size_t cc = c + dc;
          // Cuts the block at the border, and also skips texels beyond a result smaller than
          // kSize.
          if (rr >= height || cc >= width) continue;
          float& b = best[rr * width + cc];
          // The strict comparison lets the earlier frame keep the pixel on equal scores.
          if (b < s) {
            out[rr * width + cc] = corrected;
            b = s;
          }
        }
      }
    }
  }
}

/// The camera pose of a frame against the model: the frame's pose after the
/// model transform, its translation divided by the scale.
EuclideanTransform cameraPoseOf(const TextureMapping::Frame& frame, const SimilarityTransform& modelTransform) {
  const SimilarityTransform composed = frame.pose * modelTransform;
  const double scale = composed.getScale();
  const auto& t = composed.getTranslation();
  // Shrinking all camera coordinates by one positive factor leaves the projection unchanged, so a
  // rigid pose can replace the scaled one. With scale 2, translation (0, 0, 10) becomes (0, 0, 5).
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(t[0] / scale, t[1] / scale, t[2] / scale),
                            composed.getRotation(), composed.isValid());
}

std::unique_ptr<ARE::UVRenderer> renderFrame(const TextureMapping::Frame& frame, const ModelMap& models,
                                             const SimilarityTransform& modelTransform) {
  const uint32_t width = frame.intrinsic.getWidth();
  const uint32_t height = frame.intrinsic.getHeight();
  if (width < 1 || height < 1) throw InternalError("Will not render with empty intrinsic data.");
  const EuclideanTransform pose = cameraPoseOf(frame, modelTransform);
  if (!pose.isValid()) throw InternalError("Will not render with invalid extrinsic data.");
  const Camera camera(frame.intrinsic, pose);
  // Computed from the rescaled pose, so the plane distances are in model units like the geometry
  // being drawn.
  const NearFarPlanes planes = computeNearFarPlanes(camera, computeModelsBoundingBox(models), 0.0f);

  std::unique_ptr<ARE::UVRenderer> renderer = ARE::UVRenderer::create(width, height);
  if (!renderer) throw InternalError("TextureMapping: no texture-coordinate renderer on this device.");
  double view[16];
  ExtrinsicData(pose).getModelViewMatrix(view);
  // The view array is read row by row, whereas the projection array below is mapped in Eigen's
  // default column order; exchanging the two would transpose a matrix.
  const Eigen::Matrix4f viewMatrix = Eigen::Map<const Eigen::Matrix<double, 4, 4, Eigen::RowMajor>>(view).cast<float>();
  renderer->setViewMatrix(Eigen::Affine3f(viewMatrix));
  renderer->setClipPlanes(planes.nearPlane, planes.farPlane);
  // Clearing to zero gives background pixels score 0, which sampleInto rejects.
  std::fill(std::begin(renderer->clearColor), std::end(renderer->clearColor), 0.0f);
  const std::array<float, 16> projection = makeGLProjectionMatrix(frame.intrinsic, planes);
  renderer->setProjectionMatrix(Eigen::Projective3f(Eigen::Map<const Eigen::Matrix4f>(projection.data())));
  renderer->render(makeRenderModelSet(models).models);
  // Handed over as a whole so that the caller can hold the renderer while it reads the rendered
  // image.
  return renderer;
}

template <typename Pixel, typename ResultImage>
std::shared_ptr<Image> sampleAll(const std::vector<TextureMapping::Frame>& frames, const ModelMap& models,
                                 const SimilarityTransform& modelTransform, const TextureMapping::Config& config) {
  auto result = std::make_shared<ResultImage>();
  result->allocate(kSize, kSize);
  std::vector<TextureMapping::Texture<Pixel>> textures(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::unique_ptr<ARE::UVRenderer> renderer = renderFrame(frames[i], models, modelTransform);
    const auto* image = dynamic_cast<const ImageT<Pixel>*>(frames[i].image.get());
    // The cast also fails for a missing image, so a later frame without one, or with another pixel
    // type than the first, ends the whole run with an exception.
    if (!image) throw InternalError("Failed to cast: inconsistent image types in Frame.");
    // sampleInto walks image and render with one shared index; differing sizes would pair wrong
    // pixels or read beyond the render.
    if (image->getWidth() != frames[i].intrinsic.getWidth() || image->getHeight() != frames[i].intrinsic.getHeight())
      throw InternalError("sampleFrameTexture(): inconsistent image dimensions.");
    TextureMapping::sampleFrame(*image, renderer->getImage(), config, textures[i]);
  }
  std::vector<std::vector<uint8_t>> grey;
  std::vector<const std::vector<float>*> scores;
  for (const auto& t : textures) {
    grey.push_back(TextureMapping::greyOf(t));
    // These pointers refer into `textures`, which must not be resized until computeBrightness has
    // returned.
    scores.push_back(&t.scores);
  }
  const std::vector<TextureMapping::Brightness> brightness = TextureMapping::computeBrightness(grey, scores, config);
  TextureMapping::mergeTextures(textures, brightness, *result);
  return result;
}

}  // namespace

void TextureMapping::sampleFrame(const ImageT<PixelGREY>& image, const float* render, const Config& config,
                                 Texture<PixelGREY>& texture) {
  sampleInto(image, render, config, texture);
}

void TextureMapping::sampleFrame(const ImageT<PixelRGB>& image, const float* render, const Config& config,
                                 Texture<PixelRGB>& texture) {
  sampleInto(image, render, config, texture);
}

std::vector<uint8_t> TextureMapping::greyOf(const Texture<PixelGREY>& texture) {
  std::vector<uint8_t> grey(texture.texels.size());
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = texture.texels[i].value;
  return grey;
}

std::vector<uint8_t> TextureMapping::greyOf(const Texture<PixelRGB>& texture) {
  // OpenCV's fixed-point weights of 0.299, 0.587 and 0.114 with 14 bits.
  std::vector<uint8_t> grey(texture.texels.size());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const PixelRGB& p = texture.texels[i];
    // The weights add up to 16384 = 2^14, so white stays 255, and 8192 rounds to nearest. Pure
    // green gives (9617 * 255 + 8192) >> 14 = 150.
    grey[i] = uint8_t((4899u * p.r + 9617u * p.g + 1868u * p.b + 8192u) >> 14);
  }
  return grey;
}

std::vector<TextureMapping::Brightness> TextureMapping::computeBrightness(
    const std::vector<std::vector<uint8_t>>& greyTextures, const std::vector<const std::vector<float>*>& scores,
    const Config& config) {
  // This method ignores `scores`; totalLeastSquares needs one score texture per grey texture, in
  // the same order.
  if (config.method == EXPLICIT_CONTRAST_MEAN) return contrastAndMean(greyTextures, config);
  if (config.method == TOTAL_LEAST_SQUARES) return totalLeastSquares(greyTextures, scores, config);
  throw InternalError("Unknown brightness correction method.");
}

void TextureMapping::mergeTextures(const std::vector<Texture<PixelGREY>>& textures,
                                   const std::vector<Brightness>& brightness, ImageT<PixelGREY>& result) {
  mergeInto(textures, brightness, result);
}

void TextureMapping::mergeTextures(const std::vector<Texture<PixelRGB>>& textures,
                                   const std::vector<Brightness>& brightness, ImageT<PixelRGB>& result) {
  mergeInto(textures, brightness, result);
}

namespace {
uint8_t saturate(double value) {
  const double rounded = std::nearbyint(value);  // ties to even
  // The clamp has to precede the conversion, because converting a double outside the range of
  // uint8_t is undefined.
  return uint8_t(std::clamp(rounded, 0.0, 255.0));
}
}  // namespace

uint8_t TextureMapping::correct(uint8_t value, const Brightness& b) { return saturate(b.gain * value + b.offset); }

PixelRGB TextureMapping::correct(const PixelRGB& value, const Brightness& b) {
  // Hue and saturation stay, so every channel scales with the value V.
  const double V = std::max({value.r, value.g, value.b});
  const double corrected = b.gain * V + b.offset;
  // Black has no channel ratios to keep and would divide by zero, so it turns into a neutral grey
  // at the offset.
  if (V == 0.0) {
    const uint8_t grey = saturate(corrected);
    return PixelRGB{grey, grey, grey};
  }
  // With gain 1 and offset 20, (100, 50, 0) has V = 100 and factor 1.2 and becomes (120, 60, 0).
  const double factor = corrected / V;
  return PixelRGB{saturate(value.r * factor), saturate(value.g * factor), saturate(value.b * factor)};
}

// Expects at least one residual, since the means divide by the count; totalLeastSquares checks
// this before calling. Residuals 3 and -4 give a squared sum of 25, RSE 5, RMSE 3.54 and average
// 3.5.
void TextureMapping::printResidualStatistics(const std::vector<double>& residuals) {
  double sse = 0.0;
  double absolute = 0.0;
  std::size_t large = 0;
  for (double e : residuals) {
    sse += e * e;
    absolute += std::fabs(e);
    if (std::fabs(e) > 102.0) ++large;
  }
  const double m = double(residuals.size());
  std::cout << "sum of squared errors: " << sse << std::endl;
  std::cout << "RSE: " << std::sqrt(sse) << std::endl;
  std::cout << "RMSE: " << std::sqrt(sse / m) << std::endl;
  std::cout << "average residuum: " << absolute / m << std::endl;
  std::cout << "number of large residia: " << large << std::endl;
}

std::shared_ptr<Image> TextureMapping::sampleFrames(const std::vector<Frame>& frames, const ModelMap& models,
                                                    const SimilarityTransform& modelTransform, const Config& config) {
  // Returns null when there is nothing to start from and, at the end, for an unsupported pixel
  // type. Problems found after this dispatch are reported by exceptions instead.
  if (frames.empty() || !frames[0].image) return nullptr;
  const Image* first = frames[0].image.get();
  if (dynamic_cast<const ImageT<PixelGREY>*>(first))
    return sampleAll<PixelGREY, ImageGREY>(frames, models, modelTransform, config);
  if (dynamic_cast<const ImageT<PixelRGB>*>(first))
    return sampleAll<PixelRGB, ImageRGB>(frames, models, modelTransform, config);
  return nullptr;
}

}  // namespace KRV
