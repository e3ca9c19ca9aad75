/*
 * Couples one IntrinsicData with the time stamp, temporary flag and file handling of a DataBase
 * and forwards the real work to that member. Two time stamps exist, the base's and the one inside
 * the intrinsics; setTimeStamp() writes both, while getTimeStamp() reports the inner one. save()
 * and load() wrap write() and read() in an XML element named after the type and turn exceptions
 * into a logged error and a false result.
 */
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

#include <ostream>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVIntrinsicDataPerspective";

}  // namespace

IntrinsicDataPerspective::IntrinsicDataPerspective() = default;

IntrinsicDataPerspective::IntrinsicDataPerspective(const IntrinsicData& value) : intrinsic(value) {}

IntrinsicDataPerspective::IntrinsicDataPerspective(uint32_t width, uint32_t height, double fxNorm, double fyNorm,
                                                   double cxNorm, double cyNorm, double skewNorm)
    : intrinsic(Resolution(width, height), fxNorm, fyNorm, cxNorm, cyNorm, skewNorm) {}

// Starts from a fresh DataBase and leaves the rest to the assignment, so a copy, and with it
// clone(), does not take over the other object's name.
IntrinsicDataPerspective::IntrinsicDataPerspective(const IntrinsicDataPerspective& other) : DataBase() {
  *this = other;
}

IntrinsicDataPerspective& IntrinsicDataPerspective::operator=(const IntrinsicDataPerspective& other) {
  if (this == &other) return *this;
  temporary = other.temporary;
  // The qualified calls reach the base's own stamp; getTimeStamp() without the qualifier would
  // return the one of the intrinsics.
  DataBase::setTimeStamp(other.DataBase::getTimeStamp());
  intrinsic = other.intrinsic;
  return *this;
}

IntrinsicDataPerspective& IntrinsicDataPerspective::operator=(const IntrinsicData& value) {
  intrinsic = value;
  DataBase::setTimeStamp(value.getTimeStamp());
  return *this;
}

IntrinsicDataPerspective::~IntrinsicDataPerspective() = default;

int IntrinsicDataPerspective::getMemUsage() const { return static_cast<int>(sizeof(IntrinsicDataPerspective)); }

IntrinsicDataPerspective* IntrinsicDataPerspective::clone() const { return new IntrinsicDataPerspective(*this); }

// A stamp set directly through getIntrinsicData() changes what getTimeStamp() returns but not the
// base's stamp; setting it here keeps the two equal.
void IntrinsicDataPerspective::setTimeStamp(double seconds) {
  DataBase::setTimeStamp(seconds);
  intrinsic.setTimeStamp(seconds);
}

double IntrinsicDataPerspective::getTimeStamp() const { return intrinsic.getTimeStamp(); }

void IntrinsicDataPerspective::write(XMLSupport& xml) const {
  Base::write(xml);
  XMLSerialization::write(xml, intrinsic);
}

void IntrinsicDataPerspective::read(XMLSupport& xml) { XMLSerialization::read(xml, intrinsic); }

void IntrinsicDataPerspective::writeBinary(BinarySerializerOutputStream& out) const { out << intrinsic; }

void IntrinsicDataPerspective::readBinary(BinarySerializerInputStream& in) { in >> intrinsic; }

bool IntrinsicDataPerspective::save(const std::string& fileName) const {
  XMLSupport xml;
  try {
    if (!xml.openWrite(fileName)) return false;
    // load() looks for this same element name, so a change of the type's name makes files saved
    // earlier unreadable to it.
    xml.addChild(getType().getName());
    write(xml);
    xml.leaveElement();
    return xml.close();
  } catch (...) {
    Log::the().logMessage(
        string_format("IntrinsicDataPerspective::save exception occured while writing %s\n", fileName.c_str()),
        LOG_ERROR, kSource, 185);
    return false;
  }
}

bool IntrinsicDataPerspective::load(const std::string& fileName) {
  XMLSupport xml;
  try {
    xml.openRead(fileName);
    const std::string typeName = getType().getName();
    if (!xml.enterChild(typeName)) {
      Log::the().logMessage(string_format("IntrinsicDataPerspective::load no tag %s found in file %s\n",
                                          typeName.c_str(), fileName.c_str()),
                            LOG_ERROR, kSource, 155);
      // The intrinsics are still as they were before the call, since read() has not run yet.
      return false;
    }
    read(xml);
    return true;
  } catch (...) {
    Log::the().logMessage(
        string_format("IntrinsicDataPerspective::load exception occured while loading %s\n", fileName.c_str()),
        LOG_ERROR, kSource, 163);
    return false;
  }
}

std::ostream& operator<<(std::ostream& out, const IntrinsicDataPerspective& object) {
  return out << object.getIntrinsicData();
}

}  // namespace KRV
