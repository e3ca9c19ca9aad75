// XML and binary forms of the homogeneous points.
//
// XML: coordinates as attributes "x", "y", ("z",) "w" with 15 significant
// digits (the 2-D point's rounded to single precision first), the 3-D
// covariance as "Cov3x3" "[a  b  c  ; d  e  f  ; g  h  i  ]" with 6.
// Binary: the 2-D point writes an INT16 version 1 and an array of 3 (the
// version is optional when reading); the 3-D points write their array of 4
// (and of 9 for the covariance) without a version. Arrays are FLOAT_ARRAY for
// the float instances and DOUBLE_ARRAY for the double ones.
#include <sstream>
#include <type_traits>

#include "FileIO/KRVBinarySerializer.h"
#include "Math/KRVHomgPoint.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/OXMMathIO.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/Math/KRVHomgPoint2";

// Named coordinate through the XML layer's double writer and reader. A
// missing name leaves the coordinate as it is.
template <typename T>
void writeCoordinate(XMLSupport& xml, const char* name, T value) {
  xml.setAttributeValue(name, static_cast<double>(value));
}

template <typename T>
void readCoordinate(XMLSupport& xml, const char* name, T& value) {
  T read = value;
  if (xml.getAttributeValue(name, read)) value = read;
}

template <typename T>
void writeArray(BinarySerializerOutputStream& out, const T* values, int32_t count) {
  if constexpr (std::is_same_v<T, float>)
    out.writeFloatArray(values, count);
  else
    out.writeDoubleArray(values, count);
}

template <typename T>
void readArray(BinarySerializerInputStream& in, T* values, int32_t count) {
  if constexpr (std::is_same_v<T, float>)
    in.readFloatArray(values, count);
  else
    in.readDoubleArray(values, count);
}

}  // namespace

// The 2-D point's coordinates pass through single precision on writing, in
// both instances: a written point carries float precision only.
template <typename T>
void HomgPoint2T<T>::write(XMLSupport& xml) const {
  writeCoordinate(xml, "x", static_cast<float>(x()));
  writeCoordinate(xml, "y", static_cast<float>(y()));
  writeCoordinate(xml, "w", static_cast<float>(w()));
}

template <typename T>
void HomgPoint2T<T>::read(XMLSupport& xml) {
  readCoordinate(xml, "x", x());
  readCoordinate(xml, "y", y());
  readCoordinate(xml, "w", w());
}

template <typename T>
void HomgPoint2T<T>::writeBinary(BinarySerializerOutputStream& out) const {
  out.writeInt16(static_cast<uint16_t>(1));
  writeArray(out, this->elements, 3);
}

template <typename T>
void HomgPoint2T<T>::readBinary(BinarySerializerInputStream& in) {
  // Records without the version element read too.
  if (in.isNextElementOfType(INT16_ELEMENT)) {
    const uint16_t version = in.readInt16();
    if (version != 1) {
      KRV_LOG(LOG_ERROR, kSource, "HomgPoint2T::readBinary: Unsupported version '%u'\n", static_cast<unsigned>(version));
      return;
    }
  }
  readArray(in, this->elements, 3);
}

template <typename T>
void HomgPoint3T<T>::write(XMLSupport& xml) const {
  writeCoordinate(xml, "x", x());
  writeCoordinate(xml, "y", y());
  writeCoordinate(xml, "z", z());
  writeCoordinate(xml, "w", w());
}

template <typename T>
void HomgPoint3T<T>::read(XMLSupport& xml) {
  readCoordinate(xml, "x", x());
  readCoordinate(xml, "y", y());
  readCoordinate(xml, "z", z());
  readCoordinate(xml, "w", w());
}

template <typename T>
void HomgPoint3T<T>::writeBinary(BinarySerializerOutputStream& out) const {
  writeArray(out, this->elements, 4);
}

template <typename T>
void HomgPoint3T<T>::readBinary(BinarySerializerInputStream& in) {
  readArray(in, this->elements, 4);
}

template <typename T>
void HomgPoint3CovT<T>::write(XMLSupport& xml) const {
  HomgPoint3T<T>::write(xml);
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << covariance_;
  xml.setAttribute("Cov3x3", text.str());
}

template <typename T>
void HomgPoint3CovT<T>::read(XMLSupport& xml) {
  HomgPoint3T<T>::read(xml);
  std::string text;
  if (!xml.getAttribute("Cov3x3", text)) return;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> covariance_;
}

template <typename T>
void HomgPoint3CovT<T>::writeBinary(BinarySerializerOutputStream& out) const {
  HomgPoint3T<T>::writeBinary(out);
  writeArray(out, covariance_.elements, 9);
}

template <typename T>
void HomgPoint3CovT<T>::readBinary(BinarySerializerInputStream& in) {
  HomgPoint3T<T>::readBinary(in);
  readArray(in, covariance_.elements, 9);
}

#define KW_HOMG_POINT_RECORDS(Class, T)                                      \
  template void Class<T>::write(XMLSupport&) const;                         \
  template void Class<T>::read(XMLSupport&);                                \
  template void Class<T>::writeBinary(BinarySerializerOutputStream&) const; \
  template void Class<T>::readBinary(BinarySerializerInputStream&);

KW_HOMG_POINT_RECORDS(HomgPoint2T, float)
KW_HOMG_POINT_RECORDS(HomgPoint3T, float)
KW_HOMG_POINT_RECORDS(HomgPoint3CovT, float)
KW_HOMG_POINT_RECORDS(HomgPoint2T, double)
KW_HOMG_POINT_RECORDS(HomgPoint3T, double)
KW_HOMG_POINT_RECORDS(HomgPoint3CovT, double)

}  // namespace KRV
