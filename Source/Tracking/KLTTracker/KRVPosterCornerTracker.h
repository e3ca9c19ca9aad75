#pragma once

// Follows a poster as a whole: its four picture corners are tracked as small
// patches, the mean side of their quadrilateral picks the pyramid level at
// which the whole picture is aligned to the camera image by projective
// Lucas-Kanade, and the camera pose follows from the aligned corners.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

class ImageGREY;
class ImagePyramid;
class KLTPosterModel;

struct KW_EXPORT PosterCorner {
  PosterCorner() = default;
  /// Patches sampled from every level of `images` at (x, y) (level 0, handed
  /// on in single precision); valid.
  PosterCorner(double x, double y, const ImagePyramid& images);

  KLTPatchPyramid patches;
  std::array<double, 2> position{0.0, 0.0};
  bool valid = false;
};

struct KW_EXPORT PosterPoseResult {
  enum SizeClass : uint32_t { TooSmall = 0, Workable = 1, TooLarge = 2 };
  /// Valid only after a successful alignment; otherwise the identity, invalid.
  EuclideanTransform pose;
  uint32_t sizeClass = Workable;
};

class KW_EXPORT PosterCornerTracker {
 public:
  /// Mean sides (pixels) outside [5, 150] are outside the method's range.
  static constexpr double kMinMeanSide = 5.0;
  static constexpr double kMaxMeanSide = 150.0;
  /// An alignment whose RMS residual reaches this value failed.
  static constexpr double kMaxResidual = 40.0;

  /// Tracks the corners from the camera's predicted pose (when valid), aligns
  /// the picture and computes the pose; updates the corners and the failure
  /// count. Frames whose size is out of range neither count nor clear.
  PosterPoseResult estimatePose(const ImagePyramid& images, const Camera& camera, const KLTPosterModel& model);
  /// Adds one failure and returns the count before; the failure that finds
  /// ten or more makes all corners invalid.
  int32_t countFailure();
  /// Every corner rebuilt at its point from `images`; the count is cleared.
  void resetCorners(const std::array<HomgPoint2T<double>, 4>& points, const ImagePyramid& images);

  /// Pyramid level at which a picture of level-0 size width × height with
  /// `levels` levels shows a mean side of about `meanSide` pixels.
  static int chooseLevel(int width, int height, int levels, double meanSide);
  /// Half sizes of the template that covers the whole picture at `level`.
  static std::array<int, 2> pictureHalfSizes(int width, int height, int level);

  int32_t failureCount = 0;
  /// Top-left, top-right, bottom-right, bottom-left of the picture.
  std::array<PosterCorner, 4> corners;

 private:
  /// The whole-picture templates by level. A template depends only on the
  /// picture's pyramid and the level, and its patch keeps the inverse Hessian
  /// of the alignment once computed, so each level's template is cut once and
  /// reused for as long as the picture pyramid keeps the same level images
  /// (held here, so a match means the very same images). A copied tracker
  /// starts without templates: the copies would otherwise share the patches
  /// and fill their caches from two owners.
  class PictureTemplates {
   public:
    PictureTemplates() = default;
    PictureTemplates(const PictureTemplates&) {}
    PictureTemplates& operator=(const PictureTemplates&) {
      entries.clear();
      return *this;
    }
    /// The template of `level` with half sizes `halfSizes`, cut when missing.
    KLTPatchPyramid& get(const ImagePyramid& picture, int level, const std::array<int, 2>& halfSizes);

   private:
    struct Entry {
      std::vector<std::shared_ptr<ImageGREY>> source;
      KLTPatchPyramid patches;
    };
    std::vector<std::unique_ptr<Entry>> entries;
  };
  PictureTemplates pictureTemplates;
};

}  // namespace KRV
