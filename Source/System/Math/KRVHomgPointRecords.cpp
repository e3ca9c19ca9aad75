// XML and binary forms of the homogeneous points.
//
// Single precision: coordinates as attributes "x", "y", ("z",) "w" with 15
// significant digits (widened to double), the 3-D covariance as "Cov3x3"
// "[a  b  c  ; d  e  f  ; g  h  i  ]" with 6. Binary: the 2-D point writes an
// INT16 version 1 and a FLOAT_ARRAY of 3 (the version is optional when
// reading); the 3-D points write their FLOAT_ARRAY of 4 (and of 9 for the
// covariance) without a version.
//
// The double instances keep the object defaults until the numerics define
// their own forms.
#include <sstream>
#include <type_traits>

#include "KRVBinarySerializer.h"
#include "KRVHomgPoint.h"
#include "KRVLog.h"
#include "KRVXMLSupport.h"
#include "OXMMathIO.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/Math/KRVHomgPoint";

template <typename T>
constexpr bool kSingle = std::is_same_v<T, float>;

void writeCoordinate(XMLSupport& xml, const char* name, float value) {
  xml.setAttributeValue(name, static_cast<double>(value));
}

void readCoordinate(XMLSupport& xml, const char* name, float& value) {
  float read = value;
  if (xml.getAttributeValue(name, read)) value = read;
}

}  // namespace

template <typename T>
void HomgPoint2T<T>::write(XMLSupport& xml) const {
  if constexpr (kSingle<T>) {
    writeCoordinate(xml, "x", x());
    writeCoordinate(xml, "y", y());
    writeCoordinate(xml, "w", w());
  } else {
    Base::write(xml);
  }
}

template <typename T>
void HomgPoint2T<T>::read(XMLSupport& xml) {
  if constexpr (kSingle<T>) {
    readCoordinate(xml, "x", x());
    readCoordinate(xml, "y", y());
    readCoordinate(xml, "w", w());
  } else {
    Base::read(xml);
  }
}

template <typename T>
void HomgPoint2T<T>::writeBinary(BinarySerializerOutputStream& out) const {
  if constexpr (kSingle<T>) {
    out.writeInt16(static_cast<uint16_t>(1));
    out.writeFloatArray(this->elements, 3);
  } else {
    Base::writeBinary(out);
  }
}

template <typename T>
void HomgPoint2T<T>::readBinary(BinarySerializerInputStream& in) {
  if constexpr (kSingle<T>) {
    if (in.isNextElementOfType(INT16_ELEMENT)) {
      const uint16_t version = in.readInt16();
      if (version != 1) {
        KRV_LOG(LOG_ERROR, kSource, "HomgPoint2T::readBinary: Unsupported version '%u'\n",
                static_cast<unsigned>(version));
        return;
      }
    }
    in.readFloatArray(this->elements, 3);
  } else {
    Base::readBinary(in);
  }
}

template <typename T>
void HomgPoint3T<T>::write(XMLSupport& xml) const {
  if constexpr (kSingle<T>) {
    writeCoordinate(xml, "x", x());
    writeCoordinate(xml, "y", y());
    writeCoordinate(xml, "z", z());
    writeCoordinate(xml, "w", w());
  } else {
    Base::write(xml);
  }
}

template <typename T>
void HomgPoint3T<T>::read(XMLSupport& xml) {
  if constexpr (kSingle<T>) {
    readCoordinate(xml, "x", x());
    readCoordinate(xml, "y", y());
    readCoordinate(xml, "z", z());
    readCoordinate(xml, "w", w());
  } else {
    Base::read(xml);
  }
}

template <typename T>
void HomgPoint3T<T>::writeBinary(BinarySerializerOutputStream& out) const {
  if constexpr (kSingle<T>)
    out.writeFloatArray(this->elements, 4);
  else
    Base::writeBinary(out);
}

template <typename T>
void HomgPoint3T<T>::readBinary(BinarySerializerInputStream& in) {
  if constexpr (kSingle<T>)
    in.readFloatArray(this->elements, 4);
  else
    Base::readBinary(in);
}

template <typename T>
void HomgPoint3CovT<T>::write(XMLSupport& xml) const {
  HomgPoint3T<T>::write(xml);
  if constexpr (kSingle<T>) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << covariance_;
    xml.setAttribute("Cov3x3", text.str());
  }
}

template <typename T>
void HomgPoint3CovT<T>::read(XMLSupport& xml) {
  HomgPoint3T<T>::read(xml);
  if constexpr (kSingle<T>) {
    std::string text;
    if (!xml.getAttribute("Cov3x3", text)) return;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> covariance_;
  }
}

template <typename T>
void HomgPoint3CovT<T>::writeBinary(BinarySerializerOutputStream& out) const {
  HomgPoint3T<T>::writeBinary(out);
  if constexpr (kSingle<T>) out.writeFloatArray(covariance_.elements, 9);
}

template <typename T>
void HomgPoint3CovT<T>::readBinary(BinarySerializerInputStream& in) {
  HomgPoint3T<T>::readBinary(in);
  if constexpr (kSingle<T>) in.readFloatArray(covariance_.elements, 9);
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
