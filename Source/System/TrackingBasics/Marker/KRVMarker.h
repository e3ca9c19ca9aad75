#pragma once

// Marker: one square fiducial marker of a tracked object. It carries its code
// (a square grid of black (0) and white (1) cells, border included), its
// corner points in its own coordinates with covariances, its pose sRt in the
// reference (world) frame and the pose it was created with, its alignment
// state and an optional alignment constraint, and per image the two pose
// solutions a planar square admits, with the detected and inlier flags.
//
// The marker detection fills its correspondences' image points and sets
// detected/inlier; the local pose action computes its solutions; the RANSAC
// pose action picks among them; the correspondence action hands its
// correspondences to point-based pose estimation. The correspondences' model
// points are the corner points mapped by sRt (updateCorrespondencies).
//
// XML: the attributes "UseForInit", "UseAsPointConstraint", "AlignmentState",
// "MarkerSamples", "BitSamples", "NBPoints" and the children
// "SimilarityTransform", "InitSimilarityTransform", "AlignmentConstraints",
// "Code" ("Line1"...) and "Points3D" ("Vector4d" points). Reading bounds
// "MarkerSamples" to 0...64 and never resizes the point list.
//
// No operation takes a lock; callers sharing a marker between threads hold
// its data-object mutex.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "Math/KRVHomgPoint.h"
#include "Math/OXMVectorF.h"
#include "TrackingFramework/Base/KRVObjectModel.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

class KW_EXPORT Marker : public ObjectModel {
 public:
  using CorrespondenceContainer = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

  /// Ids of the "AlignmentState" entries.
  enum AlignmentStateId : int {
    LOCAL = 0,
    LOCALLY_ALIGNED = 1,
    LOCALLY_BUNDLED = 2,
    ALIGNED = 3,
    BUNDLED = 4,
    FIXED = 5,
  };

  /// Largest "MarkerSamples" a marker element may set: 64 x 64 cells.
  static constexpr int kMaxMarkerSamples = 64;

  Marker();
  /// Takes the data-set part, bitSamples, the alignment state, the code grid
  /// and codeId, detected and the 3-D points; marks the correspondences for
  /// rebuild. A copy registers no attributes; other fields keep their defaults.
  Marker(const Marker& other);
  /// The same fields as the copy; the others keep their values.
  Marker& operator=(const Marker& other);
  ~Marker() override;

  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  /// The attributes UseForInit, UseAsPointConstraint, AlignmentState and the
  /// children SimilarityTransform, InitSimilarityTransform, AlignmentConstraints.
  void writeMembers(XMLSupport& xml) const;
  /// Everything of read() but "MarkerSamples" and "BitSamples".
  void readMembers(XMLSupport& xml);
  /// Writes the code grid and counts to standard output.
  void print() override;
  /// codeId; derived boards give their own identifier.
  virtual int32_t getId() const;

  /// The inner cells column by column, columns separated by ";" ("0110;1011;0001;1100").
  std::string getPattern() const;
  /// codeId = ((0 | c) * 2 | c) * 2 ... over the inner cells row by row.
  void computeCodeId();
  /// Rebuilds the correspondences' model points from points3D and sRt
  /// (recreating them when their count differs); image points stay.
  void updateCorrespondencies();
  /// Applies UseForInit to the alignment state (FIXED, or FIXED back to
  /// LOCAL) and tells whether the state is FIXED.
  bool isFixed();
  /// (first, second); the first is the pose in use.
  std::pair<ExtrinsicData&, ExtrinsicData&> getSolutions();
  void swapSolutions() { solutionsSwapped_ = !solutionsSwapped_; }
  /// Not detected, both solutions invalid.
  void resetDetection();
  /// With the state ALIGNED, BUNDLED or FIXED and UseAsPointConstraint set:
  /// appends initSimTrans's translation to `from` and sRt's to `to`.
  void collectPointConstraint(std::vector<HomgPoint3d>& from, std::vector<HomgPoint3d>& to) const;

  /// A marker document: the root with one "Marker" child. False when the
  /// document could not be written.
  bool save(const std::string& fileName) const;
  /// Reads the first "Marker" element of a document (true, with an error line,
  /// when there is none); false when the file cannot be read.
  bool load(const std::string& fileName);

  // ---- fields ----
  int32_t getBitSamples() const { return bitSamples_; }
  void setBitSamples(int32_t value) { bitSamples_ = value; }
  bool getUseForInit() const { return useForInit_; }
  void setUseForInit(bool value) { useForInit_ = value; }
  bool getUseAsPointConstraint() const { return useAsPointConstraint_; }
  void setUseAsPointConstraint(bool value) { useAsPointConstraint_ = value; }
  SimilarityTransformDatabaseWrapper& getSRt() { return sRt_; }
  const SimilarityTransformDatabaseWrapper& getSRt() const { return sRt_; }
  SimilarityTransformDatabaseWrapper& getInitSimTrans() { return initSimTrans_; }
  const SimilarityTransformDatabaseWrapper& getInitSimTrans() const { return initSimTrans_; }
  std::vector<HomgPoint3Covd>& getPoints3D() { return points3D_; }
  const std::vector<HomgPoint3Covd>& getPoints3D() const { return points3D_; }
  const std::shared_ptr<CorrespondenceContainer>& getCorrespondences() const { return correspondences_; }
  bool isCorrespondencesDirty() const { return correspondencesDirty_; }
  void setCorrespondencesDirty() { correspondencesDirty_ = true; }

  /// The side of the code grid in cells, border included.
  int32_t getMarkerSamples() const { return codeColumns_; }
  /// A square grid of `samples` cells a side (new cells 0).
  void setMarkerSamples(int32_t samples);
  int32_t getCell(int32_t row, int32_t column) const { return code_[static_cast<std::size_t>(row * codeColumns_ + column)]; }
  void setCell(int32_t row, int32_t column, int32_t value) {
    code_[static_cast<std::size_t>(row * codeColumns_ + column)] = value;
  }
  const std::vector<int32_t>& getCode() const { return code_; }

  Enum& getAlignmentState() { return alignmentState_; }
  const Enum& getAlignmentState() const { return alignmentState_; }
  void setAlignmentState(AlignmentStateId state) { alignmentState_.set(static_cast<int>(state)); }

  bool isDetected() const { return detected_; }
  void setDetected(bool value) { detected_ = value; }
  bool isInlier() const { return inlier_; }
  void setInlier(bool value) { inlier_ = value; }
  double getReprojectionError() const { return reprojectionError_; }
  void setError(double value) { reprojectionError_ = value; }

  const OXM::Math::VectorF<double, 3>& getConstraintOffset() const { return constraintOffset_; }
  void setConstraintOffset(const OXM::Math::VectorF<double, 3>& value) { constraintOffset_ = value; }
  const OXM::Math::VectorF<double, 3>& getConstraintSubspace() const { return constraintSubspace_; }
  void setConstraintSubspace(const OXM::Math::VectorF<double, 3>& value) { constraintSubspace_ = value; }
  int32_t getConstraintType() const { return constraintType_; }
  void setConstraintType(int32_t value) { constraintType_ = value; }

 private:
  void copyFrom(const Marker& other);
  void addAlignmentStates();
  void readCode(XMLSupport& xml);
  void readPoints(XMLSupport& xml);

  int32_t bitSamples_ = 2;
  bool useForInit_ = false;
  bool useAsPointConstraint_ = false;
  SimilarityTransformDatabaseWrapper sRt_;
  SimilarityTransformDatabaseWrapper initSimTrans_;
  std::vector<HomgPoint3Covd> points3D_;
  std::shared_ptr<CorrespondenceContainer> correspondences_;
  bool correspondencesDirty_ = true;
  std::vector<int32_t> code_;
  int32_t codeRows_ = 6;
  int32_t codeColumns_ = 6;
  int32_t codeId_ = 0;
  Enum alignmentState_;
  bool stateFollowsUseForInit_ = true;
  ExtrinsicData solutions_[2];
  bool solutionsSwapped_ = false;
  bool detected_ = false;
  bool inlier_ = false;
  double reprojectionError_ = -1.0;
  OXM::Math::VectorF<double, 3> constraintOffset_{0.0, 0.0, 0.0};
  OXM::Math::VectorF<double, 3> constraintSubspace_{0.0, 0.0, 0.0};
  int32_t constraintType_ = 0;
};

}  // namespace KRV
