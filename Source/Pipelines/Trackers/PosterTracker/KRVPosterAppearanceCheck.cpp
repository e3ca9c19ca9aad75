#include "PosterTracker/KRVPosterAppearanceCheck.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "DataBases/Camera/KRVCamera.h"
#include "KLTTracker/KRVKLTProjection.h"

namespace KRV {

namespace {

/// A grey pyramid level as plain bytes.
struct Plane {
  const uint8_t* data = nullptr;
  int64_t width = 0, height = 0;

  explicit Plane(const ImageGREY& image)
      : data(reinterpret_cast<const uint8_t*>(image.getPixels())), width(image.getWidth()), height(image.getHeight()) {}

  bool inside(double x, double y) const { return x >= 0.0 && y >= 0.0 && x <= width - 1.0 && y <= height - 1.0; }
  /// Bilinear value at a position inside the plane.
  float at(double x, double y) const {
    const int64_t X = static_cast<int64_t>(x), Y = static_cast<int64_t>(y);
    return KLTDetail::bilinearBounded(data, width, height, X, Y, static_cast<float>(x - X), static_cast<float>(y - Y));
  }
};

int levelFor(double ratio, int levels) {
  if (!(ratio > 1.0) || levels <= 1) return 0;
  // Clamped before the conversion, which is undefined beyond int.
  return static_cast<int>(std::clamp(std::round(std::log2(ratio)), 0.0, double(levels - 1)));
}

// The verdict of confirms once the cells still to compare can no longer
// change it.
struct Verdict {
  bool decided = false;
  bool confirmed = false;
};

// compare; with `verdict` given, the comparison stops as soon as the verdict
// is certain: confirmed when the matches suffice even if every remaining cell
// were evaluated without a match, refused when they fall short even if every
// remaining cell matched.
PosterAppearance compareCells(const ImagePyramid& frame, const IntrinsicData& intrinsics,
                              const EuclideanTransform& pose, const KLTPosterModel& model, Verdict* verdict) {
  using Check = PosterAppearanceCheck;
  constexpr int kMaxCellsPerSide = Check::kMaxCellsPerSide;
  constexpr int kSamplesPerCellSide = Check::kSamplesPerCellSide;
  constexpr double kMinCellDeviation = Check::kMinCellDeviation;
  constexpr double kMinCellCorrelation = Check::kMinCellCorrelation;
  PosterAppearance result;
  const ImagePyramid* posterPyramid = model.getPyramid();
  if (!pose.isValid() || !posterPyramid || posterPyramid->getNumberOfLevels() == 0 ||
      frame.getNumberOfLevels() == 0)
    return result;
  const auto poster0 = posterPyramid->getLevel(0);
  const double Wp = poster0->getWidth(), Hp = poster0->getHeight();
  if (Wp < 2.0 || Hp < 2.0) return result;

  // Picture pixel (u, v, 1) to frame pixels: P · [m(0,0) + u·du + v·dv; 1].
  const Camera camera(intrinsics, pose);
  const auto& P = camera.getP();
  const std::array<double, 3> m0 = model.getModelPoint(0.0, 0.0), mu = model.getModelPoint(1.0, 0.0),
                              mv = model.getModelPoint(0.0, 1.0);
  double H[9];
  for (int r = 0; r < 3; ++r) {
    double cu = 0.0, cv = 0.0, c0 = P(r, 3);
    for (int k = 0; k < 3; ++k) {
      cu += P(r, k) * (mu[k] - m0[k]);
      cv += P(r, k) * (mv[k] - m0[k]);
      c0 += P(r, k) * m0[k];
    }
    H[r * 3 + 0] = cu;
    H[r * 3 + 1] = cv;
    H[r * 3 + 2] = c0;
  }
  const auto project = [&H](double u, double v, double& x, double& y) {
    const double w = H[6] * u + H[7] * v + H[8];
    if (!(w > 1e-9)) return false;
    x = (H[0] * u + H[1] * v + H[2]) / w;
    y = (H[3] * u + H[4] * v + H[5]) / w;
    return std::isfinite(x) && std::isfinite(y);
  };

  // The mean projected side picks the levels at which picture and frame
  // show the poster at about the same size.
  const double cornersUV[4][2] = {{0.0, 0.0}, {Wp - 1.0, 0.0}, {Wp - 1.0, Hp - 1.0}, {0.0, Hp - 1.0}};
  double cx[4], cy[4];
  for (int k = 0; k < 4; ++k)
    if (!project(cornersUV[k][0], cornersUV[k][1], cx[k], cy[k])) return result;
  double side = 0.0;
  for (int k = 0; k < 4; ++k) side += std::hypot(cx[(k + 1) % 4] - cx[k], cy[(k + 1) % 4] - cy[k]);
  side /= 4.0;
  if (!(side >= 1.0) || !std::isfinite(side)) return result;
  const double ratio = side / (0.5 * (Wp + Hp));
  const int frameLevel = levelFor(ratio, frame.getNumberOfLevels());
  const int posterLevel = levelFor(1.0 / ratio, posterPyramid->getNumberOfLevels());
  const Plane image(*frame.getLevel(frameLevel)), picture(*posterPyramid->getLevel(posterLevel));
  const double frameScale = std::ldexp(1.0, -frameLevel), posterScale = std::ldexp(1.0, -posterLevel);

  // Cells of about ten frame pixels or more at the level compared.
  const int cells = static_cast<int>(std::clamp(side * frameScale / 10.0, 2.0, double(kMaxCellsPerSide)));
  constexpr int S = kSamplesPerCellSide;
  constexpr int N = S * S;
  for (int cj = 0; cj < cells; ++cj) {
    for (int ci = 0; ci < cells; ++ci) {
      double sumT = 0, sumF = 0, sumTT = 0, sumFF = 0, sumTF = 0;
      bool inView = true;
      for (int b = 0; b < S && inView; ++b) {
        const double v = (cj + (b + 0.5) / S) * (Hp - 1.0) / cells;
        for (int a = 0; a < S; ++a) {
          const double u = (ci + (a + 0.5) / S) * (Wp - 1.0) / cells;
          double x, y;
          if (!project(u, v, x, y) || !image.inside(x * frameScale, y * frameScale)) {
            inView = false;
            break;
          }
          const double t = picture.at(u * posterScale, v * posterScale);
          const double f = image.at(x * frameScale, y * frameScale);
          sumT += t;
          sumF += f;
          sumTT += t * t;
          sumFF += f * f;
          sumTF += t * f;
        }
      }
      if (!inView) continue;
      const double varT = sumTT / N - (sumT / N) * (sumT / N);
      if (!(varT >= kMinCellDeviation * kMinCellDeviation)) continue;
      ++result.evaluated;
      const double varF = sumFF / N - (sumF / N) * (sumF / N);
      const double cov = sumTF / N - (sumT / N) * (sumF / N);
      // A uniform frame cell (an occluder, a plain wall) matches nothing.
      if (varF > 1e-6 && cov / std::sqrt(varT * varF) >= kMinCellCorrelation) ++result.matched;
      if (verdict) {
        const auto remaining = static_cast<uint32_t>(cells * cells - (cj * cells + ci + 1));
        if (Check::confirms(PosterAppearance{result.evaluated + remaining, result.matched})) {
          *verdict = {true, true};
          return result;
        }
        if (!Check::confirms(PosterAppearance{result.evaluated + remaining, result.matched + remaining})) {
          *verdict = {true, false};
          return result;
        }
      }
    }
  }
  return result;
}

}  // namespace

PosterAppearance PosterAppearanceCheck::compare(const ImagePyramid& frame, const IntrinsicData& intrinsics,
                                                const EuclideanTransform& pose, const KLTPosterModel& model) {
  return compareCells(frame, intrinsics, pose, model, nullptr);
}

bool PosterAppearanceCheck::confirms(const PosterAppearance& appearance) {
  return appearance.matched >= kMinMatchedCells && appearance.matched >= kMinMatchedShare * appearance.evaluated;
}

bool PosterAppearanceCheck::confirms(const ImagePyramid& frame, const IntrinsicData& intrinsics,
                                     const EuclideanTransform& pose, const KLTPosterModel& model) {
  Verdict verdict;
  const PosterAppearance appearance = compareCells(frame, intrinsics, pose, model, &verdict);
  return verdict.decided ? verdict.confirmed : confirms(appearance);
}

}  // namespace KRV
