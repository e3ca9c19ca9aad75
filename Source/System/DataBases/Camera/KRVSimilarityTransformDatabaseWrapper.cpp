/*
 * Wraps one similarity transform as a data object that can be reached by attribute name, copied,
 * and stored as XML, binary or text. Each constructor first builds the transform and then
 * registers the attributes, whose accessors are bound to that very object. The XML path runs from
 * save through write, and back from load through read; both ends use the type name as the element
 * to write or look for. The binary pair relies on the same fixed order of fields on both sides.
 * The timestamp comes from the base class, everything else from the wrapped transform.
 */
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"

#include <cstring>
#include <iostream>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/OXMMathIO.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVSimilarityTransformDatabaseWrapper";

using Vector3 = SimilarityTransformDatabaseWrapper::Vector3;

// Seventeen significant digits are enough to bring any double back to the same value after
// parsing.
std::string g17(double v) { return NumberText::formatGeneral(v, 17); }

// Reads count numbers in a row, skipping any characters of skipBefore ahead of each one. With "[
// \t" the text "[1 2 3 ]" skips the bracket, reads 1, skips a blank, reads 2, and so on; whatever
// follows the last number is ignored. On false, the values before the failing one have already
// been stored, so callers parse into local variables and apply them only on true.
bool parseNumbers(const std::string& text, double* values, int count, const char* skipBefore) {
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    while (pos < text.size() && std::strchr(skipBefore, text[pos]) != nullptr) ++pos;
    const std::size_t used = NumberText::parseDouble(std::string_view(text).substr(pos), values[i]);
    // Nothing consumed means no number at this position, which also covers a text that ends too
    // early.
    if (used == 0) return false;
    pos += used;
  }
  return true;
}

}  // namespace

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper() { registerAttributes(); }

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const SimilarityTransform& transform)
    : similarityTransform(transform) {
  registerAttributes();
}

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const Matrix3& rotation,
                                                                       const Vector3& translation, double scale,
                                                                       bool valid)
    : similarityTransform(rotation, translation, scale, valid) {
  registerAttributes();
}

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const Quaternion& rotation,
                                                                       const Vector3& translation, double scale,
                                                                       bool valid)
    : similarityTransform(rotation, translation, scale, valid) {
  registerAttributes();
}

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const EuclideanTransform& transform,
                                                                       double scale)
    : similarityTransform(transform, scale) {
  registerAttributes();
}

SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const ExtrinsicData& pose, double scale)
    : similarityTransform(pose.getTransform(), scale) {
  registerAttributes();
}

// The base is default constructed and the attributes are registered anew instead of being taken
// over, because their accessors capture this; copied ones would go on reading and changing the
// other object. The timestamp is therefore not passed on by a copy, nor by clone.
SimilarityTransformDatabaseWrapper::SimilarityTransformDatabaseWrapper(const SimilarityTransformDatabaseWrapper& other)
    : DataBase(), similarityTransform(other.similarityTransform) {
  registerAttributes();
}

SimilarityTransformDatabaseWrapper& SimilarityTransformDatabaseWrapper::operator=(
    const SimilarityTransformDatabaseWrapper& other) {
  // The attributes stay as they are: they are bound to this object and see the new transform
  // through its getters.
  similarityTransform = other.similarityTransform;
  return *this;
}

SimilarityTransformDatabaseWrapper::~SimilarityTransformDatabaseWrapper() = default;

// The lambdas capture this, so the registered attributes are valid only for this object and at its
// present address. They go through the public getters and setters and hold no values of their own.
void SimilarityTransformDatabaseWrapper::registerAttributes() {
  attributes.addFunctionAttribute<Matrix3>(
      "R", [this] { return getRotationMatrix(); }, [this](Matrix3 m) { setRotationMatrix(m); }, "Rotation matrix");
  attributes.addFunctionAttribute<Vector3>(
      "t", [this] { return getT(); }, [this](Vector3 t) { setT(t); }, "Translation vector");
  attributes.addFunctionAttribute<double>(
      "s", [this] { return getScale(); }, [this](double s) { setS(s); }, "Scale factor");
  // Registered with a getter alone, since the combined text is meant for display and has no parser
  // here.
  attributes.addGetter<std::string>(
      "sRt", [this] { return getSRt(); }, "scale, Rotation, translation (read only)");
  attributes.addFunctionAttribute<bool>(
      "isValid", [this] { return getValid(); }, [this](bool valid) { setValid(valid); },
      "Validity of the transformation.");
}

std::string SimilarityTransformDatabaseWrapper::getSRt() const {
  std::ostringstream scale;
  // The classic locale keeps the decimal separator a point. The stream's default precision of 6
  // applies to the scale, so 0.123456789 appears as 0.123457.
  scale.imbue(std::locale::classic());
  scale << getScale();
  const Quaternion& q = getR();
  const Vector3& t = getT();
  return scale.str() + "," + g17(q.w) + " " + g17(q.x) + " " + g17(q.y) + " " + g17(q.z) + ",[" + g17(t[0]) + " " +
         g17(t[1]) + " " + g17(t[2]) + " ]";
}

// Built from the Euclidean form of the transform. The constructor going the other way takes the
// scale as a separate argument, so a caller needing both must also keep getScale().
ExtrinsicData SimilarityTransformDatabaseWrapper::getExtrinsicData() const {
  return ExtrinsicData(similarityTransform.getEuclideanTransform());
}

bool SimilarityTransformDatabaseWrapper::operator==(const SimilarityTransformDatabaseWrapper& other) const {
  // Timestamps take no part in the comparison.
  return similarityTransform == other.similarityTransform;
}

int SimilarityTransformDatabaseWrapper::getMemUsage() const {
  // Counts the object itself, not the memory its members hold on the heap.
  return static_cast<int>(sizeof(SimilarityTransformDatabaseWrapper));
}

// The caller owns the returned object.
SimilarityTransformDatabaseWrapper* SimilarityTransformDatabaseWrapper::clone() const {
  return new SimilarityTransformDatabaseWrapper(*this);
}

// Writes into the current element, which the caller must have opened. The attributes come before
// the first addChild, because setAttribute acts on the element the cursor is on. The children must
// stay in the order R, t, s, as read takes them by position.
void SimilarityTransformDatabaseWrapper::write(XMLSupport& xml) const {
  Base::write(xml);
  xml.setAttribute("ts", NumberText::formatGeneral(getTimeStamp(), 15));
  xml.setAttribute("valid", getValid() ? "1" : "0");
  const Quaternion& q = getR();
  const Vector3& t = getT();
  xml.addChild("R");
  xml.setAttribute("rotation", g17(q.w) + " " + g17(q.x) + " " + g17(q.y) + " " + g17(q.z));
  xml.leaveElement();
  xml.addChild("t");
  xml.setAttribute("translation", "[" + g17(t[0]) + " " + g17(t[1]) + " " + g17(t[2]) + " ]");
  xml.leaveElement();
  xml.addChild("s");
  // The scale is written with 6 digits, rotation and translation with 17.
  xml.setAttribute("scale", NumberText::formatGeneral(getScale(), 6));
  xml.leaveElement();
}

// Reads what write produced, from the current element. Absent attributes leave the present values
// alone, and a child whose numbers cannot be parsed is passed over without changing its part of
// the transform.
void SimilarityTransformDatabaseWrapper::read(XMLSupport& xml) {
  std::string text;
  if (xml.getAttribute("ts", text)) {
    double value = 0.0;
    NumberText::parseDoubleOrZero(text, value);
    setTimeStamp(value);
  }
  if (xml.getAttribute("valid", text)) {
    // Any other text leaves the validity flag as it was.
    if (text == "0" || text == "1") setValid(text == "1");
  }
  // Without children there is nothing to leave, so leaveElement at the end is paired only with a
  // successful hasChildren.
  if (!xml.hasChildren()) return;
  std::string name;
  // Each of the three steps fetches one child and expects a fixed name. A wrong name is logged and
  // that child is used up: if R is missing, t is compared with "R" and its translation is not
  // applied.
  xml.nextElement(name);
  if (name == "R") {
    double q[4];
    if (xml.getAttribute("rotation", text) && parseNumbers(text, q, 4, " \t"))
      setR(Quaternion(q[0], q[1], q[2], q[3]));
  } else {
    KRV_LOG(LOG_WARNING, kSource, "SimilarityTransformDatabaseWrapper::read expected \"R\" and got \"%s\"!!!!!\n",
            name.c_str());
  }
  xml.nextElement(name);
  if (name == "t") {
    double t[3];
    // The opening bracket is among the skipped characters here; the closing one is left unread
    // after the third number.
    if (xml.getAttribute("translation", text) && parseNumbers(text, t, 3, "[ \t")) setT(Vector3(t[0], t[1], t[2]));
  } else {
    KRV_LOG(LOG_WARNING, kSource, "SimilarityTransformDatabaseWrapper::read expected \"t\" and got \"%s\"!!!!!\n",
            name.c_str());
  }
  xml.nextElement(name);
  if (name == "s") {
    double s = 0.0;
    if (xml.getAttribute("scale", text) && parseNumbers(text, &s, 1, " \t")) setS(s);
  } else {
    KRV_LOG(LOG_WARNING, kSource, "SimilarityTransformDatabaseWrapper::read expected \"S\" and got \"%s\"!!!!!\n",
            name.c_str());
  }
  xml.leaveElement();
}

// Layout: timestamp, quaternion as w x y z, translation, scale, then two 32-bit zeros. Any change
// here has to be matched in readBinary.
void SimilarityTransformDatabaseWrapper::writeBinary(BinarySerializerOutputStream& out) const {
  const Quaternion& q = getR();
  const double rotation[4] = {q.w, q.x, q.y, q.z};
  out.writeDouble(getTimeStamp());
  out.writeDoubleArray(rotation, 4);
  out.writeDoubleArray(getT().data(), 3);
  out.writeDouble(getScale());
  out.writeInt32(int32_t(0));
  out.writeInt32(int32_t(0));
}

void SimilarityTransformDatabaseWrapper::readBinary(BinarySerializerInputStream& in) {
  const double timeStamp = in.readDouble();
  double rotation[4];
  double translation[3];
  in.readDoubleArray(rotation, 4);
  in.readDoubleArray(translation, 3);
  const double scale = in.readDouble();
  // The two trailing integers are discarded, but they must be consumed so that the stream stands
  // at the start of whatever follows this record.
  in.readInt32();
  in.readInt32();
  // Applied only after the whole record has been read, so an exception thrown while reading leaves
  // the object unchanged.
  setTimeStamp(timeStamp);
  setR(Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]));
  setT(Vector3(translation[0], translation[1], translation[2]));
  setS(scale);
}

// Reports failure through the result and lets no exception out. The result of close is passed on,
// so a failure it reports at the end of writing also counts.
bool SimilarityTransformDatabaseWrapper::save(const std::string& fileName) const {
  try {
    XMLSupport xml;
    if (!xml.openWrite(fileName)) return false;
    // load looks for this same name; renaming the type makes files saved earlier unreadable to it.
    xml.addChild(getType().getName());
    write(xml);
    xml.leaveElement();
    return xml.close();
  } catch (...) {
    std::cerr << "SimilarityTransformDatabaseWrapper::save exception occured while writing " << fileName << std::endl;
    return false;
  }
}

bool SimilarityTransformDatabaseWrapper::load(const std::string& fileName) {
  try {
    XMLSupport xml;
    xml.openRead(fileName);
    if (!xml.enterChild(getType().getName())) {
      KRV_LOG(LOG_ERROR, kSource,
              "SimilarityTransformDatabaseWrapper::load no SimilarityTransformDatabaseWrapper tag found in file %s\n",
              fileName.c_str());
      return false;
    }
    read(xml);
    return true;
  } catch (...) {
    std::cerr << "SimilarityTransformDatabaseWrapper::load exception occured while loading " << fileName << std::endl;
    return false;
  }
}

std::ostream& operator<<(std::ostream& out, const SimilarityTransformDatabaseWrapper& s) {
  const OXM::Math::QuaternionT<double>& q = s.getR();
  const Vector3& t = s.getT();
  // Only rotation and translation use 17 digits. The caller's precision is put back before the
  // scale is printed, so the scale follows the caller's setting.
  std::streamsize precision = out.precision(17);
  out << "rot (quaternion) = " << q.w << " " << q.x << " " << q.y << " " << q.z << std::endl;
  out << "translation      = [" << t[0] << " " << t[1] << " " << t[2] << " ]" << std::endl;
  out.precision(precision);
  out << "scale       = " << s.getScale() << std::endl;
  out << "valid       = " << s.getValid() << std::endl;
  return out;
}

// Takes bare values in the order w x y z, translation, scale, without the labels that operator<<
// prints. Validity is not part of the input.
std::istream& operator>>(std::istream& in, SimilarityTransformDatabaseWrapper& s) {
  OXM::Math::QuaternionT<double> q;
  Vector3 t;
  double scale = 1.0;
  in >> q.w >> q.x >> q.y >> q.z >> t >> scale;
  s.setR(q);
  s.setT(t);
  s.setS(scale);
  return in;
}

}  // namespace KRV
