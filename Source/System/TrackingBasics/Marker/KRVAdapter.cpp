/*
 * Keeps one pose for a group of markers and bends it to a constraint. updatePoseFromMarkers
 * averages the marker poses into sRt_ and sets the alignment state; applyConstraint then projects
 * sRt_ onto the constraint pose, and updateMarkerPoses copies it back to the markers. The state
 * links these steps: while it is LOCAL, updateMarkerPoses and getUmeyamaPointCorrespondencies do
 * nothing. The latter turns the constraint into point pairs instead of changing the pose.
 */
#include "Marker/KRVAdapter.h"

#include <atomic>
#include <cmath>
#include <ostream>

#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Marker/KRVEntriesOfType.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingBasics/Marker/KRVAdapter";

using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;

// fetch_add returns the value before the increment, so the first adapter gets id 0. setId does not
// touch the counter.
std::atomic<uint32_t> adapterCounter{0};

// The single-precision value of pi the pose helpers use.
constexpr double kPi = static_cast<double>(3.14159265358979323846f);

void normalizeIfNeeded(Quaternion& q) {
  if (q.norm() != 1.0) q.normalize();
}

Vector3 column(const OXM::Math::MatrixF<double, 3, 3>& m, int k) {
  return Vector3(m(0, k), m(1, k), m(2, k));
}

HomgPoint3d withUnitW(const Vector3& v) { return HomgPoint3d(v[0], v[1], v[2], 1.0); }

AxisConstrainedPoint constrained(const Vector3& position, bool x, bool y, bool z) {
  AxisConstrainedPoint point;
  point.position = position;
  point.constrainX = x;
  point.constrainY = y;
  point.constrainZ = z;
  return point;
}

}  // namespace

Adapter::Adapter()
    : sRt_(SimilarityTransform::identity()),
      constraintSimTrans_(SimilarityTransform::identity()),
      id_(adapterCounter.fetch_add(1)) {
  AttributeManager& a = getAttributes();
  a.addAttribute("simTrans", sRt_.getAttributes().getAttribute("sRt"));
  a.addAttribute("constraintSimTrans", constraintSimTrans_.getAttributes().getAttribute("sRt"));
  a.addPointerAttribute<double>("reprojectionError", &reprojectionError_,
                                "Reprojection error during Bundle Adjustment (set using setError)");
  a.addPointerAttribute<Enum>("constraintType", &constraintType_, "type of constraint set on the adapter");
  a.addPointerAttribute<Enum>("AlignmentState", &alignmentState_, "alignment state of the adapter");
  // The names are added without numbers, so their order must follow ConstraintTypeId: FREE is 1
  // and comes second. write and read use the same names in the XML.
  for (const char* name : {"FIXED", "FREE", "AXIS_ROTATION", "ON_PLANE", "ON_PLANE_BORDER", "TXYZ_FIXED", "TYZ_FIXED",
                           "TXY_FIXED", "TXZ_FIXED", "TX_FIXED", "TY_FIXED", "TZ_FIXED"})
    constraintType_.add(name, "");
  constraintType_.set(static_cast<int>(FREE));
  for (const char* name : {"LOCAL", "ALIGNED", "BUNDLED"}) alignmentState_.add(name, "");
  alignmentState_.set(static_cast<int>(LOCAL));
}

Adapter::~Adapter() = default;

void Adapter::getMarkers(std::vector<std::shared_ptr<Marker>>& markers) const {
  for (auto& [key, marker] : entriesOfType<Marker>(*this)) markers.push_back(std::move(marker));
}

void Adapter::addMarker(const std::shared_ptr<Marker>& marker) {
  if (marker) set(marker->getName(), marker);
}

void Adapter::updatePoseFromMarkers() {
  std::vector<std::shared_ptr<Marker>> markers;
  getMarkers(markers);
  std::vector<SimilarityTransform> poses;
  // Relies on Marker numbering its states so that those with a usable pose start at ALIGNED.
  for (const auto& marker : markers)
    if (marker->getAlignmentState().getId() >= Marker::ALIGNED) poses.push_back(marker->getSRt().getSimilarityTransform());
  // Without a usable marker sRt_ keeps its former pose; only the state tells that it no longer
  // counts.
  if (poses.empty()) {
    setLocal();
    return;
  }
  sRt_.getSimilarityTransform().setToAverage(poses);
  // This also takes a BUNDLED adapter back to ALIGNED, since the average replaces the bundled
  // pose.
  setAligned();
}

void Adapter::updateMarkerPoses() {
  const int state = alignmentState_.getId();
  if (state != ALIGNED && state != BUNDLED) return;
  std::vector<std::shared_ptr<Marker>> markers;
  getMarkers(markers);
  for (const auto& marker : markers) {
    marker->getSRt().setSimilarityTransform(sRt_.getSimilarityTransform());
    marker->setCorrespondencesDirty();
    // A fixed marker takes the pose like the others; only its state is spared. A marker already
    // above ALIGNED keeps its state too.
    const bool fixed = marker->isFixed();
    if (marker->getAlignmentState().getId() < Marker::ALIGNED && !fixed) marker->setAlignmentState(Marker::ALIGNED);
  }
}

// Takes axis k of both rotations as matrix columns and turns q by the smallest rotation that
// brings b onto a. The spin of q about that axis is therefore not reset to the target's.
void Adapter::alignAxis(int k, const Quaternion& target, Quaternion& q) {
  const Vector3 a = column(quaternionToRotationMatrix(target), k);
  const Vector3 b = column(quaternionToRotationMatrix(q), k);
  const Vector3 c = b.cross(a);
  const double s = c.norm();
  const double d = b.dot(a);
  if (s > 1e-5) {
    // The cross product of two unit vectors has the sine of their angle as its length, and asin
    // answers only up to 90 degrees; the sign of the dot product settles the rest. At 120 degrees
    // s is 0.866 and d is -0.5, so asin gives 60 and the angle becomes 180 - 60 = 120.
    const double angle = d < 0.0 ? kPi - std::asin(s) : std::asin(s);
    const Quaternion r = rotationVectorToQuaternion(c * (angle / s));
    // The rotation vector is expressed in the outer frame, as a and b are, so r multiplies from
    // the left.
    q = r * q;
    normalizeIfNeeded(q);
  } else if (d <= 0.0) {
    // The axes are opposite, so the cross product gives no direction to turn about. A half turn
    // about another axis of q's own frame flips axis k, hence the multiplication from the right: y
    // serves for k = 0, x for the other two. Axes that already agree skip both branches.
    const Vector3 axis = k == 0 ? Vector3(0.0, kPi, 0.0) : Vector3(kPi, 0.0, 0.0);
    q = q * rotationVectorToQuaternion(axis);
    normalizeIfNeeded(q);
  }
}

void Adapter::makeConstraintCompliantEstimation(int type, const SimilarityTransformDatabaseWrapper& constraint,
                                                SimilarityTransformDatabaseWrapper& estimate) const {
  const Vector3 tC = constraint.getT();
  const Vector3 tE = estimate.getT();
  switch (type) {
    case FIXED:
      estimate.setSimilarityTransform(constraint.getSimilarityTransform());
      return;
    case FREE:
      return;
    // Only the z axis is aligned, so the estimated turn about it survives.
    case AXIS_ROTATION: {
      estimate.setT(tC);
      Quaternion q = estimate.getR();
      alignAxis(2, constraint.getR(), q);
      estimate.setR(q);
      return;
    }
    case ON_PLANE: {
      Quaternion q = estimate.getR();
      alignAxis(2, constraint.getR(), q);
      estimate.setR(q);
      // Taken after alignAxis, so n is the constraint's plane normal. The shift along n is the
      // signed distance to the plane through tC: with n = (0, 0, 1), tC = (0, 0, 2) and tE = (5,
      // 3, 7) it is -5, giving (5, 3, 2).
      const Vector3 n = column(quaternionToRotationMatrix(q), 2);
      estimate.setT(tE + n * (tC - tE).dot(n));
      return;
    }
    case ON_PLANE_BORDER: {
      estimate.setR(constraint.getR());
      const auto rotation = quaternionToRotationMatrix(constraint.getR());
      const Vector3 y = column(rotation, 1);
      const Vector3 z = column(rotation, 2);
      // Removes the offsets along y and z and leaves the one along the constraint's x axis, the
      // border line. With no rotation, tC = (1, 2, 3) and tE = (9, 9, 9) give (9, 2, 3).
      estimate.setT(tE + y * (tC - tE).dot(y) + z * (tC - tE).dot(z));
      return;
    }
    // From here on the rotation stays as estimated, and the named coordinates come from the
    // constraint.
    case TXYZ_FIXED: estimate.setT(tC); return;
    case TYZ_FIXED: estimate.setT(Vector3(tE[0], tC[1], tC[2])); return;
    case TXY_FIXED: estimate.setT(Vector3(tC[0], tC[1], tE[2])); return;
    case TXZ_FIXED: estimate.setT(Vector3(tC[0], tE[1], tC[2])); return;
    case TX_FIXED: estimate.setT(Vector3(tC[0], tE[1], tE[2])); return;
    case TY_FIXED: estimate.setT(Vector3(tE[0], tC[1], tE[2])); return;
    case TZ_FIXED: estimate.setT(Vector3(tE[0], tE[1], tC[2])); return;
    default:
      KRV_LOG(LOG_ERROR, kSource,
              "Adapter::makeConstraintCompliantEstimation,  the case corresponding to the current value of "
              "this->_constraintType has not been considered yet. No constraint will be applied.");
  }
}

void Adapter::applyConstraint() { makeConstraintCompliantEstimation(constraintType_.getId(), constraintSimTrans_, sRt_); }

void Adapter::getUmeyamaPointCorrespondencies(std::vector<AxisConstrainedPoint>& constrainedPoints,
                                              std::vector<HomgPoint3d>& estimated) const {
  const int state = alignmentState_.getId();
  const int type = constraintType_.getId();
  if ((state != ALIGNED && state != BUNDLED) || !sRt_.getValid()) return;
  // FREE and the two plane types add no pairs. The range test needs the translation types to stay
  // contiguous, from TXYZ_FIXED to TZ_FIXED.
  if (type != FIXED && type != AXIS_ROTATION && (type < TXYZ_FIXED || type > TZ_FIXED)) return;
  std::vector<std::shared_ptr<Marker>> markers;
  getMarkers(markers);
  if (markers.empty()) {
    KRV_LOG(LOG_ERROR, kSource, "Adapter::getUmeyamaPointCorrespondencies, the adapter is empty.");
    return;
  }
  const SimilarityTransform& c = constraintSimTrans_.getSimilarityTransform();
  const SimilarityTransform& e = sRt_.getSimilarityTransform();
  const Vector3 tC = c.getTranslation();
  const Vector3 tE = e.getTranslation();
  // Every marker point is placed by both poses; a pair shares one index in the two lists.
  if (type == FIXED) {
    for (const auto& marker : markers) {
      for (const HomgPoint3Covd& p : marker->getPoints3D()) {
        const HomgPoint3d plain(p.x(), p.y(), p.z(), p.w());
        const HomgPoint3d where = c * plain;
        constrainedPoints.push_back(constrained(Vector3(where.x(), where.y(), where.z()), true, true, true));
        estimated.push_back(e * plain);
      }
    }
    return;
  }
  // Two points on the z axis describe this constraint, because a turn about that axis moves
  // neither. The first is the origin of each pose.
  if (type == AXIS_ROTATION) {
    constrainedPoints.push_back(constrained(tC, true, true, true));
    estimated.push_back(withUnitW(tE));
    const auto& points = markers.front()->getPoints3D();
    if (points.size() < 2) {
      KRV_LOG(LOG_ERROR, kSource,
              "Adapter::getUmeyamaPointCorrespondencies, a marker should at least contain 4 points. This one has "
              "less than two...");
      return;
    }
    auto dehomogenised = [](const HomgPoint3Covd& p) {
      return p.w() != 1.0 ? Vector3(p.x() / p.w(), p.y() / p.w(), p.z() / p.w()) : Vector3(p.x(), p.y(), p.z());
    };
    // The second point lies as far out as the first marker's first two points are apart, which
    // keeps it at the marker's scale: points 0.1 apart give (0, 0, 0.1).
    const double d = (dehomogenised(points[1]) - dehomogenised(points[0])).norm();
    const HomgPoint3d q(0.0, 0.0, d, 1.0);
    const HomgPoint3d where = c * q;
    constrainedPoints.push_back(constrained(Vector3(where.x(), where.y(), where.z()), true, true, true));
    estimated.push_back(e * q);
    return;
  }
  // One pair of origins is enough here. The position carries all three coordinates of tC, so a
  // user must heed the flags: TXZ_FIXED sets x and z and leaves y free.
  const bool x = type == TXYZ_FIXED || type == TXY_FIXED || type == TXZ_FIXED || type == TX_FIXED;
  const bool y = type == TXYZ_FIXED || type == TYZ_FIXED || type == TXY_FIXED || type == TY_FIXED;
  const bool z = type == TXYZ_FIXED || type == TYZ_FIXED || type == TXZ_FIXED || type == TZ_FIXED;
  constrainedPoints.push_back(constrained(tC, x, y, z));
  estimated.push_back(withUnitW(tE));
}

void Adapter::write(XMLSupport& xml) const {
  xml.setAttribute("ConstraintType", constraintType_.get());
  xml.setAttribute("AlignmentState", alignmentState_.get());
  const std::string wrapperName = sRt_.getType().getName();
  xml.addChild(wrapperName);
  sRt_.write(xml);
  xml.leaveElement();
  // Both transforms have the same type name, so the prefix is what lets read tell them apart.
  xml.addChild("Constrained" + wrapperName);
  constraintSimTrans_.write(xml);
  xml.leaveElement();
  xml.addChild("MarkerSpots");
  DataSet::write(xml);
  xml.leaveElement();
}

void Adapter::read(XMLSupport& xml) {
  clear();
  std::string text;
  // A missing attribute leaves the present value in place; clear does not reset it here.
  if (xml.getAttribute("ConstraintType", text)) constraintType_.set(std::string_view(text));
  if (xml.getAttribute("AlignmentState", text)) alignmentState_.set(std::string_view(text));
  if (!xml.hasChildren()) return;
  const std::string wrapperName = sRt_.getType().getName();
  const std::string constrainedName = "Constrained" + wrapperName;
  std::string name;
  // Children are matched by name, so their order is free; an unknown one is logged and passed
  // over.
  while (xml.nextElement(name)) {
    if (name == wrapperName) {
      sRt_.read(xml);
    } else if (name == constrainedName) {
      constraintSimTrans_.read(xml);
    } else if (name == "MarkerSpots") {
      DataSet::read(xml);
    } else {
      KRV_LOG(LOG_WARNING, kSource,
              "Adapter::read unknown element \"%s\", expected \"MarkerSpots\" or \"SimilarityTransform\" or "
              "\"ConstrainedSimilarityTransform\"!\n",
              name.c_str());
    }
  }
  xml.leaveElement();
}

std::ostream& operator<<(std::ostream& out, const Adapter&) {
  return out << "\n operator '<<' not implemented for the class Adapter yet \n";
}

}  // namespace KRV
