#pragma once

// The object's look, remembered from a well-tracked frame and compared with
// a new pose's view of it. Edges alone cannot tell a box from the same box
// turned half a turn, nor the object from a square-edged object of the same
// outline; the grey values on the object's surface can. The reference keeps
// points of the object's visible smooth surface (model coordinates) with the
// grey value each showed; a new pose is judged by the normalised
// cross-correlation of those values with the values the new image shows at
// the same points, over the points visible in both. The correlation ignores
// gain and offset, so lighting changes between the frames do not count.
//
// Meant for the small grey image of a tracking frame (a few hundred pixels
// a side). No lock: the caller serialises its use.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

class ModelMap;

class KW_EXPORT AppearanceReference {
 public:
  /// How the values are compared: each as sampled (fine texture tells
  /// poses a degree or two apart on a sharp image), or as the mean of a
  /// small window round it (the same surface on a blurred image still
  /// agrees with a sharp look).
  enum class Form { Sharp, Smoothed };

  /// Fewer common points than this give no verdict.
  static constexpr std::size_t kMinCommonPoints = 40;

  /// Replaces the reference with the surface the image shows at the
  /// camera-from-model pose; the intrinsics are scaled to the image. A pose
  /// or camera that is not valid, or a view without enough textured surface,
  /// leaves the reference empty.
  void capture(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
               const EuclideanTransform& cameraFromModel);
  bool empty() const { return points_.empty(); }
  /// The camera-from-model pose of the last capture that kept points.
  const EuclideanTransform& capturePose() const { return pose_; }
  void clear();
  /// The correlation (-1 to 1) of the reference's values with the image's at
  /// the pose, over the reference points the pose shows unhidden; nothing
  /// when the reference is empty, fewer than kMinCommonPoints are visible or
  /// either side's values are flat (no texture to judge by).
  std::optional<double> agreement(const ModelMap& models, const ImageGREY& image, const IntrinsicData& intrinsics,
                                  const EuclideanTransform& cameraFromModel, Form form = Form::Smoothed) const;

 private:
  std::vector<std::array<double, 3>> points_;
  std::vector<double> values_;
  std::vector<double> smoothedValues_;
  EuclideanTransform pose_;
};

}  // namespace KRV
