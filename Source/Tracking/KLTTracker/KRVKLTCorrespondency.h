#pragma once

// One KLT feature: a 2D-3D point correspondence with what the Lucas-Kanade
// tracking needs to follow it from frame to frame: the template patch
// pyramids (as created and as currently followed), the local affine warp and
// photometric pair of its appearance, two helper points on the surface
// around the model point, the model of its tracking success and its state.
// Copies share their patch objects with the source.

#include <array>
#include <cstdint>
#include <ostream>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"
#include "KLTTracker/KRVKLTSuccessfulTrackingProbability.h"
#include "Math/KRVHomgPoint.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

class Camera;
class ImageGREY;
class ImagePyramid;

class KW_EXPORT KLTCorrespondency : public HomgPointsCovCorrespondency {
 public:
  enum KLTState : uint32_t {
    NEW = 0,
    TRACKED = 1,
    LOST = 2,
    OUT_OF_VIEW = 3,
    SCALE_REJECTED = 4,
    UNPROJECTABLE = 6,
    DELETED = 7,
  };

  KLTCorrespondency();
  KLTCorrespondency(const KLTCorrespondency& other);
  KLTCorrespondency& operator=(const KLTCorrespondency& other);
  ~KLTCorrespondency() override;

  int getMemUsage() const override;
  /// The base content, "persistent", "Vector3d" (initial image point),
  /// "HelperPoints", "KLTPatchPyramid_init" and, when used,
  /// "KLTSuccessfulTrackingProbability". Reading leaves the feature LOST.
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  void writeBinary(BinarySerializerOutputStream& out) const override;
  void readBinary(BinarySerializerInputStream& in) override;
  KLTCorrespondency* clone() const override;

  /// Prepares a recycled entry for a new feature; id, patches, warp,
  /// photometric pair, initial point and checkScale are kept.
  void reset();

  /// Cornerness, warp and photometric pair within a relative 1e-6, equal
  /// state, persistent and withVisualDebugOutput.
  bool operator==(const KLTCorrespondency& other) const;

  // Set-up and per-frame geometry (window half sizes wx, wy: those of
  // initialPatches).
  /// Both pyramids from the image pyramid at (x, y) of level 0, from `level`
  /// on; identity warp, neutral photometry. The two pyramids then share
  /// their patch objects (until a record is read into one of them or
  /// copyTrackingState separates them).
  void initPatches(const ImagePyramid& images, uint32_t winX, uint32_t winY, uint8_t level, float x, float y);
  /// Helper points one window along the warped patch axes at the model
  /// point's projective depth, from the current image point.
  void placeHelperPointsFromWarp(Camera& camera);
  /// The same with an identity warp at the model point's projection.
  void placeHelperPointsFromProjection(Camera& camera);
  /// Moves both helper points along their rays to the model point's depth.
  void reanchorHelperPoints(Camera& camera);
  /// Predicts position, warp and state for the camera; `image` gives the
  /// frame size. With `updateAll` false, NEW and TRACKED are left alone.
  void updateVisibility(const ImageGREY& image, Camera& camera, bool updateAll);
  /// Tracking state and independent copies of the patches of `other`.
  void copyTrackingState(const KLTCorrespondency& other);

  /// minScale ≤ s ≤ maxScale; false for NaN.
  bool isScaleInRange(double s) const {
    return static_cast<double>(minScale) <= s && s <= static_cast<double>(maxScale);
  }

  friend KW_EXPORT std::ostream& operator<<(std::ostream& out, const KLTCorrespondency& c);

  float cornerness = 0.0f;
  uint32_t kltState = NEW;
  KLTPatchPyramid currentPatches;
  KLTPatchPyramid initialPatches;
  std::array<double, 4> affine{1.0, 0.0, 0.0, 1.0};  // a11, a12, a21, a22
  double brightness = 0.0;
  double contrast = 1.0;
  HomgPoint2d initialImagePoint{0.0, 0.0, 1.0};
  HomgPoint3d helperPoint1{0.0, 0.0, 0.0, 0.0};
  HomgPoint3d helperPoint2{0.0, 0.0, 0.0, 0.0};
  float minScale = 0.75f;
  float maxScale = 1.65f;
  KLTSuccessfulTrackingProbability successProbability;
  bool persistent = false;
  bool checkScale = false;
  bool withVisualDebugOutput = false;
};

}  // namespace KRV
