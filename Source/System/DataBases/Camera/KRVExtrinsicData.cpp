/*
 * Maintains a world-to-camera pose whose rotation exists twice: as the quaternion in the transform
 * and as a cached matrix with its transpose. Setters that change the quaternion mark the cache
 * stale, and refresh rebuilds it when a matrix is next needed; setRotationMatrix fills both at
 * once. Composition, inversion and averaging work on the matrices and write back through
 * setRotationMatrix. The XML and binary readers accept several layouts of the pose, and the
 * closing functions supply the axis flip between camera conventions and a look-at pose.
 */
#include "DataBases/Camera/KRVExtrinsicData.h"

#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVNumberText.h"
#include "Math/KRVRotationFunctions.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/OXMMathIO.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVExtrinsicData";

using Vector3 = ExtrinsicData::Vector3;
using Matrix3 = ExtrinsicData::Matrix3;

Vector3 multiply(const Matrix3& m, const Vector3& v) {
  return Vector3(m(0, 0) * v[0] + m(0, 1) * v[1] + m(0, 2) * v[2], m(1, 0) * v[0] + m(1, 1) * v[1] + m(1, 2) * v[2],
                 m(2, 0) * v[0] + m(2, 1) * v[1] + m(2, 2) * v[2]);
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  return r;
}

// Seventeen significant digits are enough to restore a double exactly. The order w, x, y, z is the
// one parseQuaternion expects.
std::string quaternionText(const OXM::Math::QuaternionT<double>& q) {
  using NumberText::formatGeneral;
  return formatGeneral(q.w, 17) + " " + formatGeneral(q.x, 17) + " " + formatGeneral(q.y, 17) + " " +
         formatGeneral(q.z, 17);
}

std::string vectorText(const Vector3& v) {
  using NumberText::formatGeneral;
  // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
  #pragma GCC diagnostic push
  #if !defined(__clang__)
  #pragma GCC diagnostic ignored "-Wrestrict"
  #endif
  return "[" + formatGeneral(v[0], 17) + " " + formatGeneral(v[1], 17) + " " + formatGeneral(v[2], 17) + " ]";
  #pragma GCC diagnostic pop
}

// Reads three numbers, skipping '[' and blanks before each and ']' after.
bool parseVector(const std::string& text, Vector3& out) {
  std::size_t pos = 0;
  Vector3 v;
  for (std::size_t i = 0; i < 3; ++i) {
    while (pos < text.size() && (text[pos] == '[' || std::isspace(static_cast<unsigned char>(text[pos])))) ++pos;
    const std::size_t used = NumberText::parseDouble(std::string_view(text).substr(pos), v[i]);
    if (used == 0) return false;
    pos += used;
  }
  // The target is assigned only once all three numbers were read. Text after the third, such as
  // the closing bracket, is not looked at.
  out = v;
  return true;
}

// Unlike parseVector this skips nothing itself, so it relies on parseDouble to pass over the blank
// before each number. On failure q keeps its value; on success it is taken as read, without
// normalising.
bool parseQuaternion(const std::string& text, OXM::Math::QuaternionT<double>& q) {
  double values[4];
  std::size_t pos = 0;
  for (double& value : values) {
    const std::size_t used = NumberText::parseDouble(std::string_view(text).substr(pos), value);
    if (used == 0) return false;
    pos += used;
  }
  q = OXM::Math::QuaternionT<double>(values[0], values[1], values[2], values[3]);
  return true;
}

// Reads a bool as a stream extraction without boolalpha does: after leading
// blanks an integer with an optional sign, 0 giving false and any other
// integer (also one beyond every integer type) true; a text that does not
// start with an integer ("true", "x") gives false. A text of blanks alone
// reads nothing and leaves `value` as it was.
void parseBool(const std::string& text, bool& value) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == text.size()) return;
  if (text[pos] == '+' || text[pos] == '-') ++pos;
  bool nonZero = false;
  // No number is built up, so a long digit string cannot overflow: "-0" stays false, while "010"
  // turns true at its second digit.
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) nonZero = nonZero || text[pos] != '0';
  value = nonZero;
}

}  // namespace

// The attribute's accessors capture this object. The other constructors therefore delegate here,
// so that each pose registers accessors bound to itself.
ExtrinsicData::ExtrinsicData() {
  attributes.addFunctionAttribute<bool>(
      "isValid", [this] { return isValid(); }, [this](bool value) { setValid(value); }, "");
}

ExtrinsicData::ExtrinsicData(const Vector3& translation, const Quaternion& rotation) : ExtrinsicData() {
  // The transform is assigned without touching the stale flag, which relies on the cache starting
  // out stale after the delegated constructor.
  transform = EuclideanTransform(translation, rotation, true);
}

ExtrinsicData::ExtrinsicData(const EuclideanTransform& value) : ExtrinsicData() { transform = value; }

// Takes the rotation from the upper left 3×3 block and the translation from the last column. The
// bottom row is not read, so it has to be 0, 0, 0, 1 for the pose to represent the matrix.
ExtrinsicData::ExtrinsicData(const Matrix4& m) : ExtrinsicData() {
  Matrix3 rotation;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) rotation(r, c) = m(r, c);
  setRotationMatrix(rotation);
  transform.setTranslation(Vector3(m(0, 3), m(1, 3), m(2, 3)));
  transform.setValid(true);
}

ExtrinsicData::ExtrinsicData(const ExtrinsicData& other) : ExtrinsicData() { *this = other; }

// The attributes are left out on purpose of ownership: their accessors refer to the object that
// registered them. The cached matrices are copied together with the stale flag, so the three stay
// consistent.
ExtrinsicData& ExtrinsicData::operator=(const ExtrinsicData& other) {
  if (this == &other) return *this;
  temporary = other.temporary;
  setTimeStamp(other.getTimeStamp());
  transform = other.transform;
  cachedRotation = other.cachedRotation;
  cachedInverseRotation = other.cachedInverseRotation;
  rotationStale = other.rotationStale;
  return *this;
}

ExtrinsicData::~ExtrinsicData() = default;

ExtrinsicData ExtrinsicData::identity() {
  ExtrinsicData pose;
  pose.setValid(true);
  return pose;
}

// Const getters call this and it writes the caches, so threads sharing a pose with a stale
// rotation need outside locking.
void ExtrinsicData::refresh() const {
  if (!rotationStale) return;
  cachedRotation = transform.getRotationMatrix();
  // The transpose serves as the inverse, which holds only for an orthonormal rotation matrix.
  cachedInverseRotation = cachedRotation.transpose();
  rotationStale = false;
}

void ExtrinsicData::setR(const Quaternion& rotation) {
  transform.setRotation(rotation);
  rotationStale = true;
}

void ExtrinsicData::setTransform(const EuclideanTransform& value) {
  transform = value;
  rotationStale = true;
}

// The reference points into the cache and shows later rotations after the next refresh; copy the
// matrix to keep the present one.
const Matrix3& ExtrinsicData::getRotationMatrix() const {
  refresh();
  return cachedRotation;
}

const Matrix3& ExtrinsicData::getInverseRotationMatrix() const {
  refresh();
  return cachedInverseRotation;
}

// The cache keeps the matrix exactly as given instead of one rebuilt from the quaternion. The
// argument must be a pure rotation, or the quaternion and the cached matrices would describe
// different things.
void ExtrinsicData::setRotationMatrix(const Matrix3& rotation) {
  transform.setRotation(rotationMatrixToQuaternion(rotation));
  cachedRotation = rotation;
  cachedInverseRotation = rotation.transpose();
  rotationStale = false;
}

void ExtrinsicData::setRotationVector(const Vector3& v) {
  transform.setRotation(rotationVectorToQuaternion(v));
  rotationStale = true;
}

// The camera centre c is the point that maps to the origin: R·c + t = 0 gives c = -Rᵀ·t. Without
// rotation, t = (0, 0, 5) puts the camera at (0, 0, -5).
Vector3 ExtrinsicData::getCamPosWorld() const {
  refresh();
  return -multiply(cachedInverseRotation, transform.getTranslation());
}

// Solves the same equation for t, using the present rotation. Set the rotation first: changing it
// afterwards keeps t and so moves the camera centre.
void ExtrinsicData::setCamPosWorld(const Vector3& position) {
  refresh();
  transform.setTranslation(-multiply(cachedRotation, position));
}

std::pair<Matrix3, Vector3> ExtrinsicData::getRotationAndTranslation() const {
  refresh();
  return {cachedRotation, transform.getTranslation()};
}

ExtrinsicData::Matrix4 ExtrinsicData::toHomogeneousMatrix() const {
  refresh();
  const Vector3 t = transform.getTranslation();
  Matrix4 m;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) m(r, c) = cachedRotation(r, c);
    m(r, 3) = t[r];
  }
  // Only this element of the last row is written; the other three rely on a new Matrix4 starting
  // at zero.
  m(3, 3) = 1.0;
  return m;
}

ExtrinsicData::Matrix4 ExtrinsicData::toColumnMajorMatrix() const {
  const Matrix4 m = toHomogeneousMatrix();
  Matrix4 out;
  m.toColumnMajor(out.data());
  return out;
}

// The destination must have room for 16 doubles, which are written row by row. The flip from the
// left negates the second and third rows: a third row of 0, 0, 1, 5 becomes 0, 0, -1, -5, so
// points ahead of the camera get a negative z.
void ExtrinsicData::getModelViewMatrix(double* destination) const {
  const Matrix4 p = toHomogeneousMatrix();
  const Matrix4& flip = cvToGLTransform4x4();
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (std::size_t k = 0; k < 4; ++k) sum += flip(r, k) * p(k, c);
      destination[r * 4 + c] = sum;
    }
}

// Solving y = R·x + t for x gives the rotation Rᵀ and the translation -Rᵀ·t. The validity is
// carried over, the time stamp is not.
ExtrinsicData ExtrinsicData::inverse() const {
  refresh();
  ExtrinsicData result;
  result.setRotationMatrix(cachedInverseRotation);
  result.transform.setTranslation(-multiply(cachedInverseRotation, transform.getTranslation()));
  result.transform.setValid(transform.isValid());
  return result;
}

// Appends on the right, so the other pose is applied to a point first: R = Ra·Rb and t = Ra·tb +
// ta. With no rotation, ta = (1, 0, 0) and tb = (0, 2, 0) give (1, 2, 0).
ExtrinsicData& ExtrinsicData::operator*=(const ExtrinsicData& other) {
  refresh();
  // The old rotation, the new translation and the validity are worked out before anything is
  // written, so multiplying a pose by itself also works.
  const Matrix3 rotation = cachedRotation;
  const Vector3 translation = multiply(rotation, other.transform.getTranslation()) + transform.getTranslation();
  const bool valid = transform.isValid() && other.transform.isValid();
  setRotationMatrix(multiply(rotation, other.getRotationMatrix()));
  transform.setTranslation(translation);
  transform.setValid(valid);
  return *this;
}

ExtrinsicData& ExtrinsicData::operator*=(const SimilarityTransformDatabaseWrapper& s) {
  refresh();
  const Matrix3 rotation = cachedRotation;
  // A pose cannot hold a scale, so it is divided out of the translation and must not be zero. With
  // no rotation, both translations (2, 0, 0) and scale 2, the result is (4, 0, 0) / 2 = (2, 0, 0).
  const Vector3 translation = (multiply(rotation, s.getT()) + transform.getTranslation()) / s.getScale();
  const bool valid = transform.isValid() && s.getValid();
  setRotationMatrix(multiply(rotation, s.getRotationMatrix()));
  transform.setTranslation(translation);
  transform.setValid(valid);
  return *this;
}

// Invalid poses are skipped and do not count in the divisor: valid translations (0, 0, 0) and (2,
// 0, 0) beside an invalid one average to (1, 0, 0). All inputs are read before this pose changes.
void ExtrinsicData::setToMean(const std::vector<ExtrinsicData>& poses) {
  std::vector<Matrix3> rotations;
  Vector3 sum;
  for (const ExtrinsicData& pose : poses) {
    if (!pose.isValid()) continue;
    rotations.push_back(pose.getRotationMatrix());
    sum += pose.transform.getTranslation();
  }
  if (rotations.empty()) {
    // With no valid input only the flag is cleared; the rotation and translation stay as they
    // were.
    transform.setValid(false);
    return;
  }
  transform.setValid(true);
  Matrix3 mean;
  averageRotations(rotations, mean);
  setRotationMatrix(mean);
  transform.setTranslation(sum / static_cast<double>(rotations.size()));
}

int ExtrinsicData::getMemUsage() const { return static_cast<int>(sizeof(ExtrinsicData)); }

ExtrinsicData* ExtrinsicData::clone() const { return new ExtrinsicData(*this); }

// The name "t" is used twice: as an attribute of the pose it is the time stamp, as a child element
// the translation. The child R has to come before t, because read takes them in that order.
void ExtrinsicData::write(XMLSupport& xml) const {
  Base::write(xml);
  xml.setAttribute("t", NumberText::formatGeneral(getTimeStamp(), 15));
  xml.setAttribute("calibrated", isValid() ? "1" : "0");
  // Tells read that the rotation text holds four quaternion numbers rather than a rotation vector
  // of three.
  xml.setAttribute("bUseQuaternion", "1");
  xml.addChild("R");
  xml.setAttribute("rotation", quaternionText(transform.getRotation()));
  xml.leaveElement();
  xml.addChild("t");
  xml.setAttribute("translation", vectorText(transform.getTranslation()));
  xml.leaveElement();
}

// Applies each value as it is found, so a missing attribute or an unparsable text leaves the
// corresponding part of the pose unchanged.
void ExtrinsicData::read(XMLSupport& xml) {
  std::string text;
  if (xml.getAttribute("t", text)) {
    double value = 0.0;
    NumberText::parseDoubleOrZero(text, value);
    setTimeStamp(value);
  }
  if (xml.getAttribute("calibrated", text)) {
    bool valid = transform.isValid();
    parseBool(text, valid);
    transform.setValid(valid);
  }
  // Without this attribute the rotation is taken as a rotation vector.
  bool useQuaternion = false;
  if (xml.getAttribute("bUseQuaternion", text)) parseBool(text, useQuaternion);
  // No child has been entered at this point, so no leaveElement is due.
  if (!xml.hasChildren()) return;
  std::string name;
  xml.nextElement(name);
  if (name != "R") {
    KRV_LOG(LOG_WARNING, kSource, "ExtrinsicData::read expected \"R\" and got \"%s\"!!!!!\n", name.c_str());
  } else if (xml.getAttribute("rotation", text)) {
    if (useQuaternion) {
      Quaternion q;
      if (parseQuaternion(text, q)) transform.setRotation(q);
    } else {
      Vector3 v;
      if (parseVector(text, v)) transform.setRotation(rotationVectorToQuaternion(v));
    }
    rotationStale = true;
  }
  xml.nextElement(name);
  if (name != "t") {
    KRV_LOG(LOG_WARNING, kSource, "ExtrinsicData::read expected \"t\" and got \"%s\"!!!!!\n", name.c_str());
  } else if (xml.getAttribute("translation", text)) {
    Vector3 v;
    if (parseVector(text, v)) transform.setTranslation(v);
  }
  xml.leaveElement();
}

void ExtrinsicData::writeBinary(BinarySerializerOutputStream& out) const {
  const Quaternion& q = transform.getRotation();
  const double rotation[4] = {q.w, q.x, q.y, q.z};
  const Vector3 t = transform.getTranslation();
  // The version has its own element type, which is how readBinary tells versioned records from
  // older ones that start directly with the time stamp.
  out.writeInt16(int16_t(2));
  out.writeDouble(getTimeStamp());
  out.writeBool(isValid());
  out.writeDoubleArray(rotation, 4);
  out.writeDoubleArray(t.data(), 3);
}

void ExtrinsicData::readBinary(BinarySerializerInputStream& in) {
  int version = 0;  // 0: an old record without a version element
  if (in.isNextElementOfType(BinarySerializerElementType::INT16_ELEMENT)) {
    // The unsigned cast turns a negative version into a large one, so -1 is rejected and logged as
    // 65535.
    version = static_cast<uint16_t>(in.readInt16());
    if (version != 1 && version != 2) {
      KRV_LOG(LOG_ERROR, kSource, "ExtrinsicData::readBinary: Unsupported version '%u'\n",
              static_cast<unsigned>(version));
      return;
    }
  }
  // Read everything first, then apply: a record that ends early leaves the pose as it was.
  const double timeStamp = in.readDouble();
  const bool valid = in.readBool();
  // Records before version 2 have a second flag saying whether 36 further doubles follow the
  // translation.
  const bool extraBlock = version == 2 ? false : in.readBool();
  double rotation[4];
  double translation[3];
  in.readDoubleArray(rotation, 4);
  in.readDoubleArray(translation, 3);
  if (extraBlock) {
    // These values are not used, but must be read to bring the stream to the end of the record.
    double discarded[36];
    in.readDoubleArray(discarded, 36);
  }
  // Version 1 alone ends with two integers; they are consumed so that the next record starts at
  // the right element.
  if (version == 1) {
    in.readInt32();
    in.readInt32();
  }
  setTimeStamp(timeStamp);
  transform = EuclideanTransform(Vector3(translation[0], translation[1], translation[2]),
                                 Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]), valid);
  rotationStale = true;
}

bool ExtrinsicData::save(const std::string& fileName) const {
  try {
    XMLSupport xml;
    const bool opened = xml.openWrite(fileName);
    if (!opened) return false;
    xml.addChild(getType().getName());
    write(xml);
    xml.leaveElement();
    return xml.close();
  } catch (...) {
    std::cerr << "ExtrinsicData::save exception occured while writing " << fileName << std::endl;
    return false;
  }
}

// The pose is filled in place, so an exception midway returns false but can leave values that were
// already applied.
bool ExtrinsicData::load(const std::string& fileName) {
  try {
    XMLSupport xml;
    xml.openRead(fileName);
    if (!xml.enterChild(getType().getName())) {
      KRV_LOG(LOG_ERROR, kSource, "ExtrinsicData::load no ExtrinsicData tag found in file %s\n", fileName.c_str());
      return false;
    }
    read(xml);
    return true;
  } catch (...) {
    std::cerr << "ExtrinsicData::load exception occurred while loading " << fileName << std::endl;
    return false;
  }
}

ExtrinsicData operator*(const ExtrinsicData& a, const ExtrinsicData& b) {
  ExtrinsicData result(a);
  result *= b;
  return result;
}

OXM::Math::VectorF<double, 3> operator*(const ExtrinsicData& e, const OXM::Math::VectorF<double, 3>& p) {
  // The rows of [R t] of the homogeneous matrix, without building it.
  const Matrix3& m = e.getRotationMatrix();
  const Vector3 t = e.getT();
  return Vector3(m(0, 0) * p[0] + m(0, 1) * p[1] + m(0, 2) * p[2] + t[0],
                 m(1, 0) * p[0] + m(1, 1) * p[1] + m(1, 2) * p[2] + t[1],
                 m(2, 0) * p[0] + m(2, 1) * p[1] + m(2, 2) * p[2] + t[2]);
}

// Unlike the compound operator with a similarity, this keeps the scale as a separate factor and
// yields a similarity: rotation Re·Rs, translation Re·ts + te.
SimilarityTransformDatabaseWrapper operator*(const ExtrinsicData& e, const SimilarityTransformDatabaseWrapper& s) {
  const Matrix3& re = e.getRotationMatrix();
  return SimilarityTransformDatabaseWrapper(multiply(re, s.getRotationMatrix()), multiply(re, s.getT()) + e.getT(),
                                            s.getScale(), e.isValid() && s.getValid());
}

std::ostream& operator<<(std::ostream& out, const ExtrinsicData& pose) {
  const OXM::Math::QuaternionT<double>& q = pose.getR();
  const Vector3 t = pose.getT();
  out << "calibrated       = " << pose.isValid() << std::endl;
  // Raises the precision for the numbers and restores the caller's setting afterwards.
  const std::streamsize precision = out.precision(17);
  out << "rot (quaternion) = " << q.w << " " << q.x << " " << q.y << " " << q.z << std::endl;
  out << "translation      = [" << t[0] << " " << t[1] << " " << t[2] << " ]" << std::endl;
  out.precision(precision);
  return out;
}

// Expects bare values in the order flag, w, x, y, z, translation, without the labels that the
// output operator prints. The pose is replaced even when extraction fails, so test the stream
// before using it.
std::istream& operator>>(std::istream& in, ExtrinsicData& pose) {
  bool valid = false;
  OXM::Math::QuaternionT<double> q;
  Vector3 t;
  in >> valid >> q.w >> q.x >> q.y >> q.z >> t;
  pose.setTransform(EuclideanTransform(t, q, valid));
  return in;
}

// ---- camera frames and look-at ------------------------------------------

const OXM::Math::MatrixF<double, 4, 4>& cvToGLTransform4x4() {
  // Negates y and z, turning a camera with y down and z forward into one with y up and z backward.
  // The matrix is its own inverse, so it also converts back.
  static const OXM::Math::MatrixF<double, 4, 4> m(1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0,
                                                  0.0, 0.0, 1.0);
  return m;
}

const OXM::Math::MatrixF<double, 3, 3>& cvToGLTransform3x3() {
  static const OXM::Math::MatrixF<double, 3, 3> m(1.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, -1.0);
  return m;
}

// Builds the pose of a camera at eye looking towards target, with the image's y axis pointing away
// from up. Directions are computed in float, while the eye position enters the pose in double. The
// target must differ from the eye, since otherwise there is no viewing direction.
EuclideanTransform lookAt(const double* target, const double* eye, const double* up) {
  struct V {
    float x, y, z;
  };
  auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto crossF = [](V a, V b) { return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
  auto normalise = [&](V v) {
    const float n2 = dot(v, v);
    if (n2 > 0.0f) {
      const float n = std::sqrt(n2);
      v = {v.x / n, v.y / n, v.z / n};
    }
    return v;
  };
  V u{float(up[0]), float(up[1]), float(up[2])};
  u = normalise(u);
  V f{float(target[0]) - float(eye[0]), float(target[1]) - float(eye[1]), float(target[2]) - float(eye[2])};
  f = normalise(f);
  const float lengthU = std::sqrt(dot(u, u));
  const float lengthF = std::sqrt(dot(f, f));
  // Parallel vectors satisfy |u·f| = |u|·|f|, and then their cross product gives no sideways axis.
  // An up vector of length zero meets the condition too and is replaced as well.
  if (std::fabs(std::fabs(dot(u, f)) - lengthU * lengthF) < float(std::ldexp(1.0, -52))) {
    // Both replacements are perpendicular to f, and the comparison picks one that is not zero: f =
    // (0, -1, 0) gives u = (1, 0, 0).
    if (std::fabs(f.z) < std::fabs(f.x) || std::fabs(f.z) < std::fabs(f.y))
      u = {-f.y, f.x, 0.0f};
    else
      u = {-f.z, 0.0f, f.x};
    u = normalise(u);
  }
  // The axis f × u points to the camera's right. Crossing it with f gives the upward direction,
  // which is negated because the camera's y axis points down.
  const V x = normalise(crossF(f, u));
  const V xf = normalise(crossF(x, f));
  const V y{-xf.x, -xf.y, -xf.z};
  // World-to-camera rotation: the rows are the camera axes x, y, f.
  const float m[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {f.x, f.y, f.z}};
  float q[4];  // w, x, y, z
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0.0f) {
    const float w = 0.5f * std::sqrt(1.0f + trace);
    q[0] = w;
    q[1] = (m[2][1] - m[1][2]) / (4.0f * w);
    q[2] = (m[0][2] - m[2][0]) / (4.0f * w);
    q[3] = (m[1][0] - m[0][1]) / (4.0f * w);
  } else {
    // Starting from the largest diagonal element keeps qi at about 0.5 or more, so the divisions
    // stay well conditioned. For f = (0, 0, 1) and u = (0, 1, 0) the diagonal is -1, -1, 1: i = 2,
    // qi = 1, and the quaternion is (0, 0, 0, 1), a half turn about z.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const float qi = 0.5f * std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    q[1 + i] = qi;
    q[0] = (m[k][j] - m[j][k]) / (4.0f * qi);
    q[1 + j] = (m[j][i] + m[i][j]) / (4.0f * qi);
    q[1 + k] = (m[k][i] + m[i][k]) / (4.0f * qi);
  }
  OXM::Math::QuaternionT<double> rotation(q[0], q[1], q[2], q[3]);
  // Removes the rounding error left by the float arithmetic.
  rotation.normalize();
  EuclideanTransform pose = EuclideanTransform::identity();
  pose.setRotation(rotation);
  // This comes after the rotation, because the translation that places the camera at eye depends
  // on it.
  pose.setInverseTranslation(Vector3(eye[0], eye[1], eye[2]));
  return pose;
}

}  // namespace KRV
