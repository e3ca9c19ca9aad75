/*
 * Pairs a measured image point with a model point and handles their storage, comparison and
 * printing. The state travels beside the points: setting both points makes it 3, resetting makes
 * it 0, and XML carries it on the model point's element. The binary form goes through
 * writeOwnBinary and readOwnBinary, which list the same fields in the same order and must be
 * changed together.
 */
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>

#include "Base/KRVLog.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/Correspondency/KRVHomgPointsCorrespondency";

}  // namespace

// The tolerance scales with the larger magnitude: 1000 and 1000.0005 match, since 0.0005 is within
// 0.001. Near zero it shrinks too, so 0 matches 0 but not 1e-9. A NaN on either side compares
// unequal.
bool nearlyEqualRelative(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

HomgPointsCorrespondency::HomgPointsCorrespondency() = default;

HomgPointsCorrespondency::HomgPointsCorrespondency(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint)
    : imagePoint_(imagePoint), modelPoint_(modelPoint), state3D_(3) {}

HomgPointsCorrespondency::~HomgPointsCorrespondency() = default;

int HomgPointsCorrespondency::getMemUsage() const { return 144; }

void HomgPointsCorrespondency::write(XMLSupport& xml) const {
  Correspondency::write(xml);
  xml.setAttributeValue("FixX", fixX_);
  xml.setAttributeValue("FixY", fixY_);
  xml.setAttributeValue("FixZ", fixZ_);
  xml.addChild("HomgPoint2d");
  imagePoint_.write(xml);
  xml.leaveElement();
  xml.addChild("HomgPoint3d");
  modelPoint_.write(xml);
  xml.setAttributeValue("state", static_cast<int32_t>(state3D_));
  xml.leaveElement();
}

void HomgPointsCorrespondency::read(XMLSupport& xml) {
  Correspondency::read(xml);
  xml.getAttributeValue("FixX", fixX_);
  xml.getAttributeValue("FixY", fixY_);
  xml.getAttributeValue("FixZ", fixZ_);
  // Without children the walk never starts, so the leaveElement() that closes it must not run
  // either.
  if (!xml.hasChildren()) return;
  std::string name;
  bool more = xml.nextElement(name);
  while (more) {
    if (name == "HomgPoint2d") {
      imagePoint_.read(xml);
    } else if (name == "HomgPoint3d") {
      modelPoint_.read(xml);
      // Starting at -1 lets a missing or out-of-range state fall into the warning branch, which
      // makes the point invalid.
      int32_t state = -1;
      if (xml.getAttributeValue("state", state) && state >= 0 && state <= 3) {
        state3D_ = static_cast<uint32_t>(state);
      } else {
        KRV_LOG(LOG_WARNING, kSource, "HomgPointsCorrespondency : 3d point's state unknown, setting invalid.\n");
        state3D_ = 0;
      }
    } else {
      // The first child with another name ends the walk; siblings after it are not read.
      break;
    }
    more = xml.nextElement(name);
  }
  xml.leaveElement();
}

// Kept apart from the virtual writeBinary so that a derived record can start with exactly these
// fields and append its own.
void HomgPointsCorrespondency::writeOwnBinary(BinarySerializerOutputStream& out) const {
  Correspondency::writeBinary(out);
  out.writeDoubleArray(imagePoint_.elements, 3);
  out.writeDoubleArray(modelPoint_.elements, 4);
  out.writeDoubleArray(auxiliaryVector_.data(), 3);
  out.writeDouble(auxiliaryValue_);
  out.writeBool(fixX_);
  out.writeBool(fixY_);
  out.writeBool(fixZ_);
}

// Mirrors writeOwnBinary field by field. The state is not among these fields, so a caller that
// needs it must set it separately.
void HomgPointsCorrespondency::readOwnBinary(BinarySerializerInputStream& in) {
  Correspondency::readBinary(in);
  in.readDoubleArray(imagePoint_.elements, 3);
  in.readDoubleArray(modelPoint_.elements, 4);
  in.readDoubleArray(auxiliaryVector_.data(), 3);
  auxiliaryValue_ = in.readDouble();
  fixX_ = in.readBool();
  fixY_ = in.readBool();
  fixZ_ = in.readBool();
}

void HomgPointsCorrespondency::writeBinary(BinarySerializerOutputStream& out) const { writeOwnBinary(out); }

void HomgPointsCorrespondency::readBinary(BinarySerializerInputStream& in) { readOwnBinary(in); }

// The partial states 1 and 2 do not survive this call: setValid(true) on state 2 gives 3.
void HomgPointsCorrespondency::setValid(bool valid) { state3D_ = valid ? 3u : 0u; }

HomgPointsCorrespondency* HomgPointsCorrespondency::clone() const { return new HomgPointsCorrespondency(*this); }

void HomgPointsCorrespondency::setPoints(const HomgPoint2d& imagePoint, const HomgPoint3d& modelPoint) {
  imagePoint_ = imagePoint;
  modelPoint_ = modelPoint;
  state3D_ = 3;
}

void HomgPointsCorrespondency::resetPoints() {
  imagePoint_ = HomgPoint2d();
  modelPoint_ = HomgPoint3d();
  state3D_ = 0;
}

void HomgPointsCorrespondency::resetModelPoint() {
  modelPoint_.x() = 0.0;
  modelPoint_.y() = 0.0;
  modelPoint_.z() = 0.0;
  state3D_ = 0;
}

void HomgPointsCorrespondency::copyModelPointFrom(const HomgPointsCorrespondency& other) {
  setID(other.getID());
  modelPoint_ = other.modelPoint_;
  state3D_ = other.state3D_;
}

double HomgPointsCorrespondency::squaredImageDistance(const HomgPointsCorrespondency& other) const {
  const double dx = imagePoint_.x() - other.imagePoint_.x();
  const double dy = imagePoint_.y() - other.imagePoint_.y();
  return dx * dx + dy * dy;
}

// Squaring spares the root and drops the threshold's sign. For an offset of (3, 4) the squared
// distance is 25, so a threshold of 5 still counts as near.
bool HomgPointsCorrespondency::isImageNear(const HomgPointsCorrespondency& other, float threshold) const {
  return threshold * threshold >= static_cast<float>(squaredImageDistance(other));
}

// Compares stored components, not the points they represent: (1, 2, 1) and (2, 4, 2) are the same
// homogeneous point but are unequal here.
bool HomgPointsCorrespondency::operator==(const HomgPointsCorrespondency& other) const {
  for (int i = 0; i < 3; ++i)
    if (!nearlyEqualRelative(imagePoint_.elements[i], other.imagePoint_.elements[i])) return false;
  for (int i = 0; i < 4; ++i)
    if (!nearlyEqualRelative(modelPoint_.elements[i], other.modelPoint_.elements[i])) return false;
  return nearlyEqualRelative(auxiliaryValue_, other.auxiliaryValue_) && fixX_ == other.fixX_ &&
         fixY_ == other.fixY_ && fixZ_ == other.fixZ_ && state3D_ == other.state3D_;
}

std::ostream& operator<<(std::ostream& out, const HomgPointsCorrespondency& c) {
  // 17 significant digits are enough to restore a double exactly. The caller's precision is put
  // back before the remaining fields are printed.
  const std::streamsize precision = out.precision(17);
  out << "[" << c.imagePoint_.x() << " " << c.imagePoint_.y() << " " << c.imagePoint_.w() << " " << "]"
      << "  <->   "
      << "[" << c.modelPoint_.x() << " " << c.modelPoint_.y() << " " << c.modelPoint_.z() << " "
      << c.modelPoint_.w() << " " << "]";
  out.precision(precision);
  out << "\n(state3D=" << c.state3D_ << ")" << "\ninlier=" << c.isInlier() << "\nFixX=" << c.fixX_
      << "\nFixY=" << c.fixY_ << "\nFixZ=" << c.fixZ_ << "\n"
      << std::flush;
  return out;
}

}  // namespace KRV
