#pragma once

// LineControlPointCorrespondency: an edge-tracking control point (a 3-D
// point on a model edge with the edge's direction) with the edge candidates
// ("hypotheses") found along its search line in the current image, and the
// ids of the models the edge belongs to.
//
// XML: "inlier", children "ControlPoint", "Direction3D", "Visualization"
// ("p1", "p2"), "ModelIDs" and "LineControlPointHypothesiss".
// Binary (version 3): the base record, INT32 3, 3 + 3 DOUBLE, INT32 n,
// n x (DOUBLE, DOUBLE, FLOAT), 6 DOUBLE, 3 INT32; versions 1 and 2 read too.
// The image point, direction 2D and hypothesis weights are not stored.

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "TrackingFramework/Correspondency/KRVCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"

namespace KRV {

struct LineControlPointHypothesis {
  double x = 0.0;
  double y = 0.0;
  float gradientValue = 0.0f;
  double weight = 1.0;
};

/// The ids (0 = no model) of up to two models an edge lies on.
struct KW_EXPORT ModelIDs {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t type = 0;

  ModelIDs() = default;
  explicit ModelIDs(uint32_t id);
  ModelIDs(uint32_t a, uint32_t b);

  /// Type 2: second, then first; type 1: first. A template, so that the
  /// per-point calls of the tracking step make no function object.
  template <typename Callback>
  void forEach(Callback&& callback) const {
    if (type == 2) {
      callback(second);
      callback(first);
    } else if (type == 1) {
      callback(first);
    }
  }
  bool contains(uint32_t id) const;
  /// Same type and the same (unordered) ids.
  bool operator==(const ModelIDs& other) const;
  bool operator!=(const ModelIDs& other) const { return !(*this == other); }
};

class KW_EXPORT LineControlPointCorrespondency : public Correspondency {
 public:
  using Vector2 = std::array<double, 2>;
  using Vector3 = std::array<double, 3>;

  /// The smallest binary record: base (15), INT32 (6), 6 DOUBLE (60),
  /// INT32 (6), 6 DOUBLE (60), 3 INT32 (18).
  static constexpr uint32_t kMinBinaryRecordBytes = 15 + 6 + 60 + 6 + 60 + 18;

  LineControlPointCorrespondency();
  LineControlPointCorrespondency(const LineControlPointCorrespondency&) = default;
  LineControlPointCorrespondency& operator=(const LineControlPointCorrespondency&) = default;
  ~LineControlPointCorrespondency() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool canSerialize() const override { return true; }
  void writeBinary(BinarySerializerOutputStream& out) const override;
  /// Throws BinarySerializerError for a hypothesis count that is negative or
  /// larger than the bytes left can hold.
  void readBinary(BinarySerializerInputStream& in) override;
  LineControlPointCorrespondency* clone() const override;

  std::vector<LineControlPointHypothesis>& hypotheses() { return hypotheses_; }
  const std::vector<LineControlPointHypothesis>& hypotheses() const { return hypotheses_; }
  void clearHypotheses() { hypotheses_.clear(); }
  const Vector2& imagePoint() const { return imagePoint_; }
  void setImagePoint(double x, double y) { imagePoint_ = {x, y}; }
  const Vector3& controlPoint() const { return controlPoint_; }
  void setControlPoint(double x, double y, double z) { controlPoint_ = {x, y, z}; }
  const Vector2& direction2D() const { return direction2D_; }
  void setDirection2D(double x, double y) { direction2D_ = {x, y}; }
  const Vector3& direction3D() const { return direction3D_; }
  void setDirection3D(double x, double y, double z) { direction3D_ = {x, y, z}; }
  const Vector3& drawingPoint1() const { return visualization1_; }
  const Vector3& drawingPoint2() const { return visualization2_; }
  void setDrawingPoints(const Vector3& p1, const Vector3& p2) {
    visualization1_ = p1;
    visualization2_ = p2;
  }
  const ModelIDs& modelIDs() const { return modelIDs_; }
  void setModelIDs(const ModelIDs& ids) { modelIDs_ = ids; }

  /// Every coordinate and hypothesis value within the relative tolerance
  /// 1e-6, equal hypothesis counts and model ids.
  bool operator==(const LineControlPointCorrespondency& other) const;

  friend KW_EXPORT std::ostream& operator<<(std::ostream& out, const LineControlPointCorrespondency& c);

 private:
  std::vector<LineControlPointHypothesis> hypotheses_;
  Vector2 imagePoint_{0.0, 0.0};
  Vector3 controlPoint_{0.0, 0.0, 0.0};
  Vector2 direction2D_{0.0, 0.0};
  Vector3 direction3D_{0.0, 0.0, 0.0};
  Vector3 visualization1_{0.0, 0.0, 0.0};
  Vector3 visualization2_{0.0, 0.0, 0.0};
  ModelIDs modelIDs_;
};

using LineControlPointCorrespondencyContainer = CorrespondencyContainerT<LineControlPointCorrespondency>;

/// The correspondences of `source` whose control points are visible in both
/// depth images (an empty image counts as visible) under `camera`, copied with
/// their ids. Throws InternalError "Cannot compute camera from extrinsic and
/// intrinsic data" when the camera has no projection.
KW_EXPORT LineControlPointCorrespondencyContainer filterVisibleCorrespondences(
    const LineControlPointCorrespondencyContainer& source, const ImageT<PixelFLOAT>& depthA,
    const ImageT<PixelFLOAT>& depthB, Camera camera);

}  // namespace KRV
