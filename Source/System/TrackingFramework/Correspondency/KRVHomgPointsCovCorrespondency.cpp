/*
 * Extends the point correspondence with a covariance for each of its two points, and stores,
 * compares, prints and visualises them. The XML form replaces the parent's layout with elements of
 * its own, while the binary form appends to the parent's record. The covariances are held as flat
 * row-major arrays and are joined with the points into combined objects when XML needs them.
 * makeCovarianceEllipsoid turns the model covariance into a drawable shape, coloured by the state.
 */
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

#include <cmath>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/OXMMathIO.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency";

void logUnknownState() {
  KRV_LOG(LOG_WARNING, kSource, "HomgPointsCorrespondency : 3d point's state unknown, setting invalid.\n");
}

}  // namespace

HomgPointsCovCorrespondency::HomgPointsCovCorrespondency() = default;

HomgPointsCovCorrespondency::HomgPointsCovCorrespondency(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint)
    : HomgPointsCorrespondency(imagePoint, modelPoint) {}

HomgPointsCovCorrespondency::~HomgPointsCovCorrespondency() = default;

void HomgPointsCovCorrespondency::write(XMLSupport& xml) const {
  // Calls the base class directly and passes over the immediate parent, whose fixed flags and
  // point elements do not belong to this layout. read() does the same.
  Correspondency::write(xml);
  xml.addChild("Vector3d");
  getImagePointWithCovariance().write(xml);
  xml.leaveElement();
  xml.addChild("Vector4d");
  xml.setAttributeValue("state", static_cast<int32_t>(state3D_));
  getModelPointWithCovariance().write(xml);
  xml.leaveElement();
}

void HomgPointsCovCorrespondency::read(XMLSupport& xml) {
  Correspondency::read(xml);
  if (!xml.hasChildren()) return;
  std::string name;
  bool more = xml.nextElement(name);
  while (more) {
    if (name == "Vector3d") {
      // Read into a temporary because point and covariance share one element but live in separate
      // members.
      HomgPoint2Covd point;
      point.read(xml);
      imagePoint_ = HomgPoint2d(point.x(), point.y(), point.w());
      imageCovariance_ = point.getCovariance();
    } else if (name == "Vector4d") {
      // An absent state gives state 0, an unknown value keeps the old one;
      // both are reported.
      std::string text;
      if (!xml.getAttribute("state", text)) {
        logUnknownState();
        state3D_ = 0;
      } else {
        int32_t state = -1;
        if (xml.getAttributeValue("state", state) && state >= 0 && state <= 3)
          state3D_ = static_cast<uint32_t>(state);
        else
          logUnknownState();
      }
      // The temporary starts from the current point and covariance, then the element is read over
      // it and the result is split back into the two members.
      HomgPoint3Covd point = getModelPointWithCovariance();
      point.read(xml);
      modelPoint_ = HomgPoint3d(point.x(), point.y(), point.z(), point.w());
      for (int i = 0; i < 9; ++i) modelCovariance_[i] = point.getCovariance()[i];
    } else {
      break;
    }
    more = xml.nextElement(name);
  }
  xml.leaveElement();
}

// Both points appear twice in the record: once in the parent's part and once beside their
// covariances. The reader follows the same sequence, so the second copy is the one that stays.
void HomgPointsCovCorrespondency::writeBinary(BinarySerializerOutputStream& out) const {
  writeOwnBinary(out);
  imagePoint_.writeBinary(out);
  out.writeDoubleArray(imageCovariance_.data(), 4);
  out.writeDoubleArray(modelPoint_.elements, 4);
  out.writeDoubleArray(modelCovariance_.data(), 9);
  out.writeInt32(static_cast<int32_t>(state3D_));
}

void HomgPointsCovCorrespondency::readBinary(BinarySerializerInputStream& in) {
  readOwnBinary(in);
  imagePoint_.readBinary(in);
  in.readDoubleArray(imageCovariance_.data(), 4);
  in.readDoubleArray(modelPoint_.elements, 4);
  in.readDoubleArray(modelCovariance_.data(), 9);
  // As unsigned, a negative value becomes very large (-1 turns into 4294967295), so the single
  // test below rejects both ends of the range. A rejected state leaves state3D_ as it was.
  const uint32_t state = static_cast<uint32_t>(in.readInt32());
  if (state < 4) state3D_ = state;
}

HomgPointsCovCorrespondency* HomgPointsCovCorrespondency::clone() const {
  return new HomgPointsCovCorrespondency(*this);
}

HomgPoint2Covd HomgPointsCovCorrespondency::getImagePointWithCovariance() const {
  return HomgPoint2Covd(imagePoint_, imageCovariance_);
}

HomgPoint3Covd HomgPointsCovCorrespondency::getModelPointWithCovariance() const {
  return HomgPoint3Covd(modelPoint_, HomgPoint3Covd::Covariance::fromRowMajor(modelCovariance_.data()));
}

// The two covariances return to different defaults, the same ones a new object has: zero for the
// model point, identity for the image point.
void HomgPointsCovCorrespondency::resetPointsAndCovariances() {
  resetPoints();
  modelCovariance_.fill(0.0);
  imageCovariance_ = {1.0, 0.0, 0.0, 1.0};
}

// Looks at the covariances alone; points, flags and state are left to the inherited operator==.
bool HomgPointsCovCorrespondency::covarianceEquals(const HomgPointsCovCorrespondency& other) const {
  for (int i = 0; i < 4; ++i)
    if (!nearlyEqualRelative(imageCovariance_[i], other.imageCovariance_[i])) return false;
  for (int i = 0; i < 9; ++i)
    if (!nearlyEqualRelative(modelCovariance_[i], other.modelCovariance_[i])) return false;
  return true;
}

bool HomgPointsCovCorrespondency::makeCovarianceEllipsoid(CovarianceEllipsoid& ellipsoid, float minRadius,
                                                          double scale) const {
  if (state3D_ == 0) return false;
  ellipsoid.centre = {modelPoint_.x(), modelPoint_.y(), modelPoint_.z()};
  DynamicMatrix covariance(3, 3);
  for (int i = 0; i < 9; ++i) covariance.data()[i] = modelCovariance_[i];
  DynamicMatrix u, v;
  std::vector<double> sigma;
  const int info = MatrixFunctions::svd(covariance, u, sigma, v);
  // The size test also protects the loop below, which reads three singular values.
  bool fallback = info != 0 || sigma.size() < 3;
  if (!fallback) {
    // For a covariance matrix the singular values are the variances along the principal axes, so
    // the root gives a standard deviation. A variance of 4 with scale 3 yields a radius of 6.
    for (int i = 0; i < 3; ++i) ellipsoid.radii[i] = scale * std::sqrt(sigma[i]);
    // Only the first radius is tested, which relies on the singular values coming in descending
    // order. With a first radius of 6, a minRadius of 7 selects the sphere; a minRadius of 5 keeps
    // the ellipsoid even if its other radii are smaller.
    fallback = ellipsoid.radii[0] < minRadius;
  }
  if (fallback) {
    ellipsoid.radii = {minRadius, minRadius, minRadius};
    ellipsoid.axes = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    ellipsoid.colour = state3D_ == 3 ? std::array<float, 3>{0.0f, 1.0f, 0.0f} : std::array<float, 3>{1.0f, 0.0f, 0.0f};
    return true;
  }
  // The columns of u are the principal directions, in the same order as the radii, so column c
  // belongs to radii[c].
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ellipsoid.axes[r * 3 + c] = u(r, c);
  if (state3D_ == 3)
    ellipsoid.colour = {0.0f, 1.0f, 0.0f};
  else if (state3D_ == 2)
    ellipsoid.colour = {1.0f, 1.0f, 0.0f};
  else
    ellipsoid.colour = {1.0f, 0.0f, 0.0f};
  return true;
}

std::ostream& operator<<(std::ostream& out, const HomgPointsCovCorrespondency& c) {
  const std::streamsize precision = out.precision(17);
  out << "[" << c.imagePoint_.x() << " " << c.imagePoint_.y() << " " << c.imagePoint_.w() << " " << "]"
      << "\t<->\t"
      << "[" << c.modelPoint_.x() << " " << c.modelPoint_.y() << " " << c.modelPoint_.z() << " "
      << c.modelPoint_.w() << " " << "]";
  // Restored here, so the covariances below print with the caller's precision, unlike the points
  // above.
  out.precision(precision);
  const std::array<double, 4>& ic = c.imageCovariance_;
  out << "\n(state3D=" << c.state3D_ << ")" << "\ninlier=" << c.isInlier() << "\ncovariance2x2=" << "[" << ic[0]
      << "  " << ic[1] << "  " << "; " << ic[2] << "  " << ic[3] << "  " << "]"
      << "\ncovariance3x3=" << HomgPoint3Covd::Covariance::fromRowMajor(c.modelCovariance_.data()) << "\n"
      << std::flush;
  return out;
}

}  // namespace KRV
