/*
 * Handles control points on model lines: the ids of the models they belong to, their XML and
 * binary storage, comparison, printing and a visibility filter. A correspondence owns a list of
 * image hypotheses, which both readers replace as a whole. The binary record starts its own part
 * with a layout version that decides which fields the reader expects, so writer and reader must
 * change together. The filter projects control points through a camera and keeps those that two
 * depth images do not hide.
 */
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

#include <cmath>
#include <string>

#include "Base/KRVException.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

// ---- ModelIDs ----

ModelIDs::ModelIDs(uint32_t id) : first(id), second(0), type(id != 0 ? 1u : 0u) {}

// Keeps type equal to the number of ids in use and fills first before second. (0, 7) becomes first
// 7, second 0, type 1; (7, 9) gives type 2; (0, 0) gives type 0. Equal ids are not merged, so (7,
// 7) also has type 2.
ModelIDs::ModelIDs(uint32_t a, uint32_t b) {
  if (a == 0) {
    first = b;
    second = 0;
    type = b != 0 ? 1u : 0u;
  } else {
    first = a;
    second = b;
    type = b != 0 ? 2u : 1u;
  }
}

// Going by type rather than by the stored numbers means that an empty set does not contain id 0.
bool ModelIDs::contains(uint32_t id) const {
  if (type == 1) return first == id;
  if (type == 2) return first == id || second == id;
  return false;
}

// A pair is unordered: (7, 9) equals (9, 7). Two empty sets are equal.
bool ModelIDs::operator==(const ModelIDs& other) const {
  if (type != other.type) return false;
  if (type == 1) return first == other.first;
  if (type == 2)
    return (first == other.first && second == other.second) || (first == other.second && second == other.first);
  return true;
}

// ---- LineControlPointCorrespondency ----

namespace {

void writePoint(XMLSupport& xml, const char* name, const std::array<double, 3>& p) {
  xml.addChild(name);
  xml.setAttributeValue("x", p[0]);
  xml.setAttributeValue("y", p[1]);
  xml.setAttributeValue("z", p[2]);
  xml.leaveElement();
}

// Expects the caller to have moved to the point's element already, whereas writePoint opens and
// closes that element itself.
void readPoint(XMLSupport& xml, std::array<double, 3>& p) {
  xml.getAttributeValue("x", p[0]);
  xml.getAttributeValue("y", p[1]);
  xml.getAttributeValue("z", p[2]);
}

// The tolerance applies to each component by itself, so a component that is 0 on one side must be
// 0 on the other.
template <std::size_t N>
bool near(const std::array<double, N>& a, const std::array<double, N>& b) {
  for (std::size_t i = 0; i < N; ++i)
    if (!nearlyEqualRelative(a[i], b[i])) return false;
  return true;
}

// Uses the precision set on the stream; the caller sets and restores it.
template <std::size_t N>
void writeGroup(std::ostream& out, const char* label, const std::array<double, N>& values) {
  out << label << "[";
  for (double v : values) out << v << " ";
  out << "]";
}

// Bytes of one hypothesis in a binary record: two DOUBLE and one FLOAT element.
constexpr int64_t kHypothesisBytes = 10 + 10 + 6;

}  // namespace

LineControlPointCorrespondency::LineControlPointCorrespondency() = default;
LineControlPointCorrespondency::~LineControlPointCorrespondency() = default;

void LineControlPointCorrespondency::write(XMLSupport& xml) const {
  Correspondency::write(xml);
  writePoint(xml, "ControlPoint", controlPoint_);
  writePoint(xml, "Direction3D", direction3D_);
  xml.addChild("Visualization");
  writePoint(xml, "p1", visualization1_);
  writePoint(xml, "p2", visualization2_);
  xml.leaveElement();
  xml.addChild("ModelIDs");
  xml.setAttributeValue("type", static_cast<int32_t>(modelIDs_.type));
  // Ids go out as signed numbers and are cast back on reading. An id above 2147483647 appears
  // negative in the file but returns unchanged.
  xml.setAttributeValue("first", static_cast<int32_t>(modelIDs_.first));
  xml.setAttributeValue("second", static_cast<int32_t>(modelIDs_.second));
  xml.leaveElement();
  xml.addChild("LineControlPointHypothesiss");
  xml.setAttributeValue("size", static_cast<uint64_t>(hypotheses_.size()));
  for (const LineControlPointHypothesis& h : hypotheses_) {
    xml.addChild("LineControlPointHypothesis");
    xml.setAttributeValue("x", h.x);
    xml.setAttributeValue("y", h.y);
    xml.setAttributeValue("gradientValue", h.gradientValue);
    xml.leaveElement();
  }
  xml.leaveElement();
}

void LineControlPointCorrespondency::read(XMLSupport& xml) {
  Correspondency::read(xml);
  // Cleared before the children are looked at, so an element without "Visualization" does not keep
  // points from an earlier use of this object. The control point, direction, ids and hypotheses
  // have no such reset here.
  visualization1_ = {0.0, 0.0, 0.0};
  visualization2_ = {0.0, 0.0, 0.0};
  if (!xml.hasChildren()) return;
  std::string name;
  bool more = xml.nextElement(name);
  while (more) {
    if (name == "ControlPoint") {
      readPoint(xml, controlPoint_);
    } else if (name == "Direction3D") {
      readPoint(xml, direction3D_);
    } else if (name == "Visualization") {
      if (xml.hasChildren()) {
        std::string child;
        while (xml.nextElement(child)) {
          if (child == "p1") readPoint(xml, visualization1_);
          if (child == "p2") readPoint(xml, visualization2_);
        }
        // Closes the inner walk so that the outer nextElement() continues among the siblings of
        // "Visualization". The hypothesis list below does the same.
        xml.leaveElement();
      }
    } else if (name == "ModelIDs") {
      int32_t type = 0, first = 0, second = 0;
      xml.getAttributeValue("type", type);
      xml.getAttributeValue("first", first);
      xml.getAttributeValue("second", second);
      // The constructor derives type from the two ids, so the stored type has no influence on the
      // result.
      modelIDs_ = ModelIDs(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
    } else if (name == "LineControlPointHypothesiss") {
      // Read hypotheses replace the old ones instead of being added to them. The number of child
      // elements decides the length; the "size" attribute is not consulted.
      hypotheses_.clear();
      if (xml.hasChildren()) {
        std::string child;
        while (xml.nextElement(child)) {
          // An unknown child is skipped here, while an unknown child of the correspondence itself
          // ends the outer walk.
          if (child != "LineControlPointHypothesis") continue;
          LineControlPointHypothesis h;
          xml.getAttributeValue("x", h.x);
          xml.getAttributeValue("y", h.y);
          xml.getAttributeValue("gradientValue", h.gradientValue);
          // The weight is not part of the XML form, so each hypothesis read starts with full
          // weight.
          h.weight = 1.0;
          hypotheses_.push_back(h);
        }
        xml.leaveElement();
      }
    } else {
      break;
    }
    more = xml.nextElement(name);
  }
  xml.leaveElement();
}

void LineControlPointCorrespondency::writeBinary(BinarySerializerOutputStream& out) const {
  Correspondency::writeBinary(out);
  // The layout version, which readBinary tests before it reads the points.
  out.writeInt32(3);
  for (double v : controlPoint_) out.writeDouble(v);
  for (double v : direction3D_) out.writeDouble(v);
  out.writeInt32(static_cast<int32_t>(hypotheses_.size()));
  for (const LineControlPointHypothesis& h : hypotheses_) {
    out.writeDouble(h.x);
    out.writeDouble(h.y);
    out.writeFloat(h.gradientValue);
  }
  for (double v : visualization1_) out.writeDouble(v);
  for (double v : visualization2_) out.writeDouble(v);
  out.writeInt32(static_cast<int32_t>(modelIDs_.type));
  out.writeInt32(static_cast<int32_t>(modelIDs_.first));
  out.writeInt32(static_cast<int32_t>(modelIDs_.second));
}

void LineControlPointCorrespondency::readBinary(BinarySerializerInputStream& in) {
  Correspondency::readBinary(in);
  const int32_t version = in.readInt32();
  // Layouts up to version 2 hold two more doubles before the control point and again before the
  // direction. They are read and dropped to keep the stream position right.
  if (version <= 2) in.readDouble(), in.readDouble();
  for (double& v : controlPoint_) v = in.readDouble();
  if (version <= 2) in.readDouble(), in.readDouble();
  for (double& v : direction3D_) v = in.readDouble();
  const int32_t count = in.readInt32();
  // The count is checked against the bytes left before memory is reserved: 100 hypotheses need
  // 2600 bytes, so with 2000 left the record is refused. The product is formed in 64 bits because
  // a large count times 26 would overflow 32.
  const int64_t remaining = static_cast<int64_t>(in.getSize()) - static_cast<int64_t>(in.getPosition());
  if (count < 0 || static_cast<int64_t>(count) * kHypothesisBytes > remaining)
    throw BinarySerializerError("LineControlPointCorrespondency::readBinary: invalid hypothesis count " +
                                std::to_string(count));
  hypotheses_.resize(static_cast<std::size_t>(count));
  for (LineControlPointHypothesis& h : hypotheses_) {
    h.x = in.readDouble();
    h.y = in.readDouble();
    h.gradientValue = in.readFloat();
  }
  for (double& v : visualization1_) v = in.readDouble();
  for (double& v : visualization2_) v = in.readDouble();
  // Version 1 records end before the ids, and modelIDs_ then keeps its previous value. From
  // version 2 on the three numbers are taken as stored, without the constructor's normalisation.
  if (version >= 2) {
    modelIDs_.type = static_cast<uint32_t>(in.readInt32());
    modelIDs_.first = static_cast<uint32_t>(in.readInt32());
    modelIDs_.second = static_cast<uint32_t>(in.readInt32());
  }
}

LineControlPointCorrespondency* LineControlPointCorrespondency::clone() const {
  return new LineControlPointCorrespondency(*this);
}

bool LineControlPointCorrespondency::operator==(const LineControlPointCorrespondency& other) const {
  // Equal lengths are required first, because the loop below indexes both lists together.
  // Hypotheses are compared position by position, so the same ones in another order count as
  // different. The fields of the Correspondency base are not compared.
  if (hypotheses_.size() != other.hypotheses_.size()) return false;
  if (!near(imagePoint_, other.imagePoint_) || !near(controlPoint_, other.controlPoint_) ||
      !near(direction2D_, other.direction2D_) || !near(direction3D_, other.direction3D_) ||
      !near(visualization1_, other.visualization1_) || !near(visualization2_, other.visualization2_))
    return false;
  for (std::size_t i = 0; i < hypotheses_.size(); ++i) {
    const LineControlPointHypothesis& a = hypotheses_[i];
    const LineControlPointHypothesis& b = other.hypotheses_[i];
    if (!nearlyEqualRelative(a.gradientValue, b.gradientValue) || !nearlyEqualRelative(a.x, b.x) ||
        !nearlyEqualRelative(a.y, b.y) || !nearlyEqualRelative(a.weight, b.weight))
      return false;
  }
  return modelIDs_ == other.modelIDs_;
}

std::ostream& operator<<(std::ostream& out, const LineControlPointCorrespondency& c) {
  const std::streamsize precision = out.precision(17);
  writeGroup(out, "ControlPoint=", c.controlPoint_);
  writeGroup(out, "\nProjectedControlPoint=", c.imagePoint_);
  writeGroup(out, "\nDirection2D=", c.direction2D_);
  writeGroup(out, "\nDirection3D=", c.direction3D_);
  writeGroup(out, "\ngc_p1=", c.visualization1_);
  writeGroup(out, "\ngc_p2=", c.visualization2_);
  out.precision(precision);
  return out << "\n" << std::flush;
}

// Returns copies of the visible correspondences in their source order; the source is not changed.
// The camera is taken by value, so computing its matrix does not touch the caller's object.
LineControlPointCorrespondencyContainer filterVisibleCorrespondences(const LineControlPointCorrespondencyContainer& source,
                                                                     const ImageT<PixelFLOAT>& depthA,
                                                                     const ImageT<PixelFLOAT>& depthB, Camera camera) {
  LineControlPointCorrespondencyContainer kept;
  // The projection matrix must be computed before getP() is used below; a failure throws, so no
  // partial result is returned.
  if (!camera.ComputeP()) throw InternalError("Cannot compute camera from extrinsic and intrinsic data");
  const Camera::Matrix34& p = camera.getP();
  auto visible = [&p](const ImageT<PixelFLOAT>& depth, const LineControlPointCorrespondency& c) {
    const uint64_t width = depth.getWidth(), height = depth.getHeight();
    // An empty depth image hides nothing. Leaving here also keeps the unsigned width - 1 and
    // height - 1 below from wrapping around at 0.
    if (width == 0 || height == 0) return true;
    const auto& x3 = c.controlPoint();
    double uvw[3];
    // Multiplies the 3x4 matrix with the control point extended by a 1. The third component serves
    // as the divisor for the pixel position and as the depth compared at the end.
    for (int r = 0; r < 3; ++r) uvw[r] = p(r, 0) * x3[0] + p(r, 1) * x3[1] + p(r, 2) * x3[2] + p(r, 3);
    const double x = uvw[0] / uvw[2];
    const double y = uvw[1] / uvw[2];
    // Also refuses NaN positions.
    if (!(x >= 0.0 && y >= 0.0 && x <= static_cast<double>(width - 1) && y <= static_cast<double>(height - 1)))
      return false;
    // Rounding down selects the pixel in a row-major image: x 10.7 and y 2.3 at width 640 give 640
    // * 2 + 10 = 1290. The range test above keeps this index inside the image.
    const std::size_t index = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::floor(y)) +
                              static_cast<std::size_t>(std::floor(x));
    // The 1% margin keeps points that lie on the rendered surface itself from being lost to small
    // depth differences. At a stored depth of 100, a point at 100.9 stays and one at 101.5 is
    // dropped.
    return uvw[2] < 1.01 * depth.getPixels()[index].value;
  };
  // A point must pass both images; being hidden in one is enough to drop it.
  for (const LineControlPointCorrespondency& c : source)
    if (visible(depthA, c) && visible(depthB, c)) kept.push_back(c);
  return kept;
}

}  // namespace KRV
