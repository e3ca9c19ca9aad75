#pragma once

// The object's look from a few viewpoints, for judging poses while tracking
// and after a loss. The first look is taken from the first confirmed frame
// (the start the host gave, held by the edges over the following frames); a
// further one along the track, where the camera sees the object from a
// direction a few degrees from every look kept, and only from a pose that
// the nearest look already confirms. On real footage the look of the right
// pose decays with the change of view (lighting on the faces, their
// foreshortening and the blur change with it: 0.93 at 5.5 degrees from the
// look, 0.85 at 16, 0.6 at 25), so looks are kept close together, each
// vouched for by its neighbour. A slow drift cannot rewrite what the object
// looks like: the looks are never replaced, and a new one needs the support
// of an older one.
//
// No lock: the caller serialises its use.

#include <cstddef>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVAppearanceCheck.h"

namespace KRV {

class ModelMap;

class KW_EXPORT AppearanceMemory {
 public:
  /// At most this many looks are kept.
  static constexpr std::size_t kMaxLooks = 48;
  /// A new look needs a viewing direction this far from every kept one.
  static constexpr double kNewLookAngleDeg = 6.0;
  /// A new look needs at least this agreement (smoothed) with the nearest
  /// kept one.
  static constexpr double kNewLookMinAgreement = 0.88;

  /// The agreement of the image at the camera-from-model pose with the look
  /// taken from the nearest viewing direction; nothing without a look, or
  /// where that look gives no verdict (see AppearanceReference::agreement).
  std::optional<double> judge(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
                              const EuclideanTransform& cameraFromModel,
                              AppearanceReference::Form form = AppearanceReference::Form::Smoothed) const;
  /// Takes a look from the image at the pose of a tracked frame when the
  /// rules above allow; whether it did.
  bool offer(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
             const EuclideanTransform& cameraFromModel);
  bool empty() const { return looks_.empty(); }
  std::size_t size() const { return looks_.size(); }
  void clear() { looks_.clear(); }

 private:
  /// The kept look seen from the direction nearest the pose's, with the
  /// angle between the directions in degrees; null without looks.
  const AppearanceReference* nearest(const EuclideanTransform& cameraFromModel, double& angleDeg) const;

  std::vector<AppearanceReference> looks_;
};

}  // namespace KRV
