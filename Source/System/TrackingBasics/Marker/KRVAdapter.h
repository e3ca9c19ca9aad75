#pragma once

// Adapter: a rigid carrier of several markers. Its marker entries (XML
// "MarkerSpots") have their points in the adapter's own frame; one pose sRt
// places the adapter, and so all its markers, in the world. A constraint type
// ties the estimated pose to a constraint pose (fixed, free, rotation about an
// axis, on a plane, on a plane's border line, or fixed translation
// components). The helpers give the mean pose of the aligned markers, pass
// the adapter's pose on to its markers, project an estimate onto the
// constraint and list point pairs for a constrained 3-D/3-D alignment.
//
// Every default-constructed adapter takes the next value of a process-wide
// counter as its id; the counter is atomic, since worlds holding adapters are
// read on any worker's thread.
//
// XML: "ConstraintType" and "AlignmentState" by name, the children
// "SimilarityTransform", "ConstrainedSimilarityTransform" and "MarkerSpots"
// (the data set's own entries). Reading first removes every entry.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// A point of a constrained alignment and which of its coordinates it fixes.
struct AxisConstrainedPoint {
  OXM::Math::VectorF<double, 3> position{0.0, 0.0, 0.0};
  bool constrainX = false;
  bool constrainY = false;
  bool constrainZ = false;
};

class KW_EXPORT Adapter : public DataSet {
 public:
  enum ConstraintTypeId : int {
    FIXED = 0,
    FREE = 1,
    AXIS_ROTATION = 2,
    ON_PLANE = 3,
    ON_PLANE_BORDER = 4,
    TXYZ_FIXED = 5,
    TYZ_FIXED = 6,
    TXY_FIXED = 7,
    TXZ_FIXED = 8,
    TX_FIXED = 9,
    TY_FIXED = 10,
    TZ_FIXED = 11,
  };
  enum AlignmentStateId : int { LOCAL = 0, ALIGNED = 1, BUNDLED = 2 };

  Adapter();
  ~Adapter() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;

  /// Appends the entries that are markers, in key order.
  void getMarkers(std::vector<std::shared_ptr<Marker>>& markers) const;
  /// Stored under the marker's own name.
  void addMarker(const std::shared_ptr<Marker>& marker);

  uint32_t getId() const { return id_; }
  void setId(uint32_t id) { id_ = id; }
  int getConstraintType() const { return constraintType_.getId(); }
  void setConstraintType(int type) { constraintType_.set(type); }
  int getAlignmentState() const { return alignmentState_.getId(); }
  void setLocal() { alignmentState_.set(static_cast<int>(LOCAL)); }
  void setAligned() { alignmentState_.set(static_cast<int>(ALIGNED)); }
  void setBundled() { alignmentState_.set(static_cast<int>(BUNDLED)); }
  double getReprojectionError() const { return reprojectionError_; }
  void setError(double error) { reprojectionError_ = error; }

  SimilarityTransformDatabaseWrapper& getSRt() { return sRt_; }
  const SimilarityTransformDatabaseWrapper& getSRt() const { return sRt_; }
  SimilarityTransformDatabaseWrapper& getConstraintSimTrans() { return constraintSimTrans_; }
  const SimilarityTransformDatabaseWrapper& getConstraintSimTrans() const { return constraintSimTrans_; }

  /// sRt becomes the mean pose of the ALIGNED, BUNDLED and FIXED markers and
  /// the state ALIGNED; without such markers the state becomes LOCAL.
  void updatePoseFromMarkers();
  /// ALIGNED or BUNDLED adapters only: every marker takes the adapter's pose
  /// and a state below ALIGNED (unless fixed) becomes ALIGNED.
  void updateMarkerPoses();
  /// Changes `estimate` as constraint type `type` demands relative to `constraint`.
  void makeConstraintCompliantEstimation(int type, const SimilarityTransformDatabaseWrapper& constraint,
                                         SimilarityTransformDatabaseWrapper& estimate) const;
  /// makeConstraintCompliantEstimation with the adapter's own type, constraint and sRt.
  void applyConstraint();
  /// Point pairs for a constrained alignment: `constrained` where the points
  /// must be, `estimated` where sRt puts them.
  void getUmeyamaPointCorrespondencies(std::vector<AxisConstrainedPoint>& constrained,
                                       std::vector<HomgPoint3d>& estimated) const;
  /// Turns q so that its axis k points along the axis k of `target`.
  static void alignAxis(int k, const OXM::Math::QuaternionT<double>& target, OXM::Math::QuaternionT<double>& q);

 private:
  double reprojectionError_ = -1.0;
  SimilarityTransformDatabaseWrapper sRt_;
  SimilarityTransformDatabaseWrapper constraintSimTrans_;
  Enum constraintType_;
  Enum alignmentState_;
  uint32_t id_ = 0;
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const Adapter& adapter);

}  // namespace KRV
