/*
 * Builds and copies a marker, derives a pattern text and a numeric id from its code grid, and
 * keeps its pose data and alignment state in step. The corner points are mapped by sRt_ into the
 * correspondences, and a dirty flag tells callers when that has to be redone. The two pose
 * solutions stay in a fixed array whose order depends on one flag, so a swap moves no pose data.
 * UseForInit reaches the alignment state only when isFixed() runs, so that call has to come before
 * the state is read.
 */
#include "Marker/KRVMarker.h"

#include <array>
#include <iostream>

#include "Math/KRVSimilarityTransform.h"

namespace KRV {

// The 36 zero cells match the 6 x 6 defaults of codeRows_ and codeColumns_; change them together,
// because getCell() does no bounds check. The four corners start at the origin with w = 1.
Marker::Marker()
    : sRt_(SimilarityTransform::identity()),
      initSimTrans_(SimilarityTransform::identity()),
      points3D_(4, HomgPoint3Covd(0.0, 0.0, 0.0, 1.0)),
      correspondences_(std::make_shared<CorrespondenceContainer>()),
      code_(36, 0) {
  for (ExtrinsicData& solution : solutions_) solution.setValid(false);
  AttributeManager& a = getAttributes();
  a.addAttribute("simTrans", sRt_.getAttributes().getAttribute("sRt"));
  a.addAttribute("initSimTrans", initSimTrans_.getAttributes().getAttribute("sRt"));
  // The setter is empty, so a value assigned to this attribute is dropped and the grid stays as it
  // is.
  a.addFunctionAttribute<std::string>(
      "pattern", [this] { return getPattern(); }, [](const std::string&) {},
      "The Pattern of the marker as a string, read only");
  a.addPointerAttribute<double>("reprojectionError", &reprojectionError_,
                                "Reprojection error during Bundle Adjustment (set using setError)");
  a.addPointerAttribute<bool>("UseForInit", &useForInit_,
                              "Make this the initial marker for marker reconstruction. Sets alignment state as fixed.");
  a.addPointerAttribute<bool>(
      "UseAsPointConstraint", &useAsPointConstraint_,
      "Use the translation part of the init similarity transform as a point constraint in umeyama alignment.");
  a.addPointerAttribute<OXM::Math::VectorF<double, 3>>("ConstraintOffset", &constraintOffset_,
                                                       "Offset point in WCS that defines the constraint for alignment.");
  a.addPointerAttribute<OXM::Math::VectorF<double, 3>>(
      "ConstraintSubspace", &constraintSubspace_,
      "Direction (line) or normal (plane) in WCS that defines the constraint for alignment.");
  a.addPointerAttribute<int32_t>("ConstraintType", &constraintType_,
                                 "Type of constraint: 0=free, 1=plane, 2=line, 3=point.");
  a.addPointerAttribute<Enum>("AlignmentState", &alignmentState_, "");
  addAlignmentStates();
  alignmentState_.set(static_cast<int>(LOCAL));
}

// Each copy gets its own correspondence container, so image points written to one marker do not
// show up in the other. Both solutions start invalid.
Marker::Marker(const Marker& other)
    : ObjectModel(),
      sRt_(SimilarityTransform::identity()),
      initSimTrans_(SimilarityTransform::identity()),
      correspondences_(std::make_shared<CorrespondenceContainer>()) {
  for (ExtrinsicData& solution : solutions_) solution.setValid(false);
  copyFrom(other);
}

Marker& Marker::operator=(const Marker& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

Marker::~Marker() = default;

void Marker::copyFrom(const Marker& other) {
  ObjectModel::operator=(other);
  bitSamples_ = other.bitSamples_;
  alignmentState_ = other.alignmentState_;
  codeRows_ = other.codeRows_;
  codeColumns_ = other.codeColumns_;
  code_ = other.code_;
  codeId_ = other.codeId_;
  detected_ = other.detected_;
  points3D_ = other.points3D_;
  // The points were just replaced, so model points computed from the old ones no longer hold.
  correspondencesDirty_ = true;
}

// The numeric order of the ids matters: callers test for ">= ALIGNED" (3), which BUNDLED (4)
// passes and LOCALLY_BUNDLED (2) does not.
void Marker::addAlignmentStates() {
  alignmentState_.add(LOCAL, "LOCAL", "Marker geometry in not related to other markers or coordinate systems");
  alignmentState_.add(LOCALLY_ALIGNED, "LOCALLY_ALIGNED", "Marker geometry is related to a subset of other markers");
  alignmentState_.add(LOCALLY_BUNDLED, "LOCALLY_BUNDLED", "Marker geometry is bundled to a subset of other markers");
  alignmentState_.add(ALIGNED, "ALIGNED", "Marker geometry is related to a world coordinate system");
  alignmentState_.add(BUNDLED, "BUNDLED", "Marker geometry is bundled to a world coordinate system");
  alignmentState_.add(FIXED, "FIXED", "Marker geometry defines the world coordinate system");
}

int32_t Marker::getId() const { return codeId_; }

void Marker::setMarkerSamples(int32_t samples) {
  if (samples == codeRows_ && samples == codeColumns_) return;
  codeRows_ = samples;
  codeColumns_ = samples;
  code_.resize(static_cast<std::size_t>(samples) * static_cast<std::size_t>(samples), 0);
}

// The border is left out, so a 6 x 6 grid gives four groups of four digits, and a side below 3
// gives an empty string. Cells are taken column by column here but row by row in computeCodeId().
std::string Marker::getPattern() const {
  std::string pattern;
  if (codeRows_ < 3) return pattern;
  for (int32_t c = 1; c <= codeRows_ - 2; ++c) {
    if (c > 1) pattern += ';';
    for (int32_t r = 1; r <= codeColumns_ - 2; ++r) pattern += std::to_string(getCell(r, c));
  }
  return pattern;
}

// Changing cells does not update codeId_, so this has to run after the grid is filled. Inner cells
// 1, 0, 1, 1 of a 4 x 4 grid give 2, 4, 10 and then 22; the doubling after the last cell leaves
// bit 0 clear.
void Marker::computeCodeId() {
  // Unsigned arithmetic: grids of more than 31 inner cells shift bits out.
  uint32_t id = 0;
  if (codeRows_ >= 3 && codeColumns_ >= 3) {
    for (int32_t r = 1; r <= codeRows_ - 2; ++r)
      for (int32_t c = 1; c <= codeColumns_ - 2; ++c) id = (id | static_cast<uint32_t>(getCell(r, c))) * 2u;
  }
  codeId_ = static_cast<int32_t>(id);
}

// Writing through getSRt() or getPoints3D() does not set the dirty flag, so such callers must also
// call setCorrespondencesDirty().
void Marker::updateCorrespondencies() {
  auto& elements = correspondences_->elements();
  const std::size_t n = points3D_.size();
  // A changed point count discards all elements, including their image points, so the detection
  // has to fill those in again.
  if (elements.size() != n) {
    elements.clear();
    elements.resize(n);
    for (HomgPointsCovCorrespondency& c : elements) {
      c.setInlier(true);
      c.setState(3);
    }
  }
  const SimilarityTransform& transform = sRt_.getSimilarityTransform();
  for (std::size_t i = 0; i < n; ++i) {
    const HomgPoint3Covd mapped = transform * points3D_[i];
    elements[i].set3DPoint(HomgPoint3d(mapped.x(), mapped.y(), mapped.z(), mapped.w()));
    std::array<double, 9> covariance;
    for (std::size_t k = 0; k < 9; ++k) covariance[k] = mapped.getCovariance().elements[k];
    elements[i].setCovariance3D(covariance);
  }
  correspondencesDirty_ = false;
}

// Despite its name this changes the marker: a FIXED state without UseForInit drops to LOCAL, while
// the other states are left alone.
bool Marker::isFixed() {
  if (stateFollowsUseForInit_) {
    if (useForInit_)
      alignmentState_.set(static_cast<int>(FIXED));
    else if (alignmentState_.getId() == FIXED)
      alignmentState_.set(static_cast<int>(LOCAL));
  }
  return alignmentState_.getId() == FIXED;
}

// The references point at array slots, so a pair fetched before swapSolutions() keeps the old
// order; fetch it again after a swap.
std::pair<ExtrinsicData&, ExtrinsicData&> Marker::getSolutions() {
  if (solutionsSwapped_) return {solutions_[1], solutions_[0]};
  return {solutions_[0], solutions_[1]};
}

void Marker::resetDetection() {
  detected_ = false;
  for (ExtrinsicData& solution : solutions_) solution.setValid(false);
}

// Both lists grow by one point or not at all, so equal indices stay matching pairs. The state is
// read as stored, without applying UseForInit first.
void Marker::collectPointConstraint(std::vector<HomgPoint3d>& from, std::vector<HomgPoint3d>& to) const {
  if (alignmentState_.getId() < ALIGNED || !useAsPointConstraint_) return;
  const auto& a = initSimTrans_.getT();
  const auto& b = sRt_.getT();
  from.emplace_back(a[0], a[1], a[2], 1.0);
  to.emplace_back(b[0], b[1], b[2], 1.0);
}

void Marker::print() {
  std::cout << "Marker params : markersamples : " << codeColumns_ << " bitsamples : " << bitSamples_
            << " NBPoints : " << points3D_.size() << std::endl;
  std::cout << "Marker code:" << std::endl;
  for (int32_t r = 0; r < codeRows_; ++r) {
    for (int32_t c = 0; c < codeColumns_; ++c) std::cout << getCell(r, c) << ' ';
    std::cout << std::endl;
  }
}

}  // namespace KRV
