/*
 * Wraps a Camera as a data object and forwards its storage to the XML and binary record functions.
 * save and load frame the same XML content with an element named after the registered type, so a
 * file can only be loaded under the type name it was saved with. The time stamp that callers read
 * is the one inside the camera.
 */
#include "DataBases/Camera/KRVCameraPerspective.h"

#include <ostream>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVXMLSupport.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVCameraPerspective";

}  // namespace

CameraPerspective::CameraPerspective() = default;

CameraPerspective::CameraPerspective(const IntrinsicData& intrinsic, const EuclideanTransform& pose)
    : camera(intrinsic, pose) {}

// The base part is default constructed, not copied; the time stamp still travels along, because
// getTimeStamp reads it from the camera.
CameraPerspective::CameraPerspective(const CameraPerspective& other) : DataBase(), camera(other.camera) {}

CameraPerspective& CameraPerspective::operator=(const CameraPerspective& other) {
  camera = other.camera;
  return *this;
}

CameraPerspective::~CameraPerspective() = default;

CameraPerspective* CameraPerspective::clone() const { return new CameraPerspective(*this); }

// Both stamps are set so that the base and the camera agree.
void CameraPerspective::setTimeStamp(double seconds) {
  DataBase::setTimeStamp(seconds);
  camera.setTimeStamp(seconds);
}

double CameraPerspective::getTimeStamp() const { return camera.getTimeStamp(); }

void CameraPerspective::write(XMLSupport& xml) const {
  Base::write(xml);
  XMLSerialization::write(xml, camera);
}

void CameraPerspective::read(XMLSupport& xml) { XMLSerialization::read(xml, camera); }

void CameraPerspective::writeBinary(BinarySerializerOutputStream& out) const { out << camera; }

void CameraPerspective::readBinary(BinarySerializerInputStream& in) { in >> camera; }

bool CameraPerspective::save(const std::string& fileName) const {
  try {
    XMLSupport xml;
    // The order matters: the type element must be open before write adds its content, and must be
    // left before close, whose result decides success.
    if (!xml.openWrite(fileName)) return false;
    xml.addChild(getType().getName());
    write(xml);
    xml.leaveElement();
    return xml.close();
  } catch (const std::exception&) {
    return false;
  }
}

bool CameraPerspective::load(const std::string& fileName) {
  try {
    XMLSupport xml;
    xml.openRead(fileName);
    const std::string typeName = getType().getName();
    if (!xml.enterChild(typeName)) {
      Log::the().logMessage(string_format("CameraPerspective::load did not find %s in \"%s\"\n", typeName.c_str(),
                                          fileName.c_str()),
                            LOG_ERROR, kSource, 87);
      return false;
    }
    read(xml);
    return true;
  } catch (const InternalError&) {
    // Only InternalError becomes a false result; other exceptions reach the caller.
    return false;
  }
}

std::ostream& operator<<(std::ostream& out, const CameraPerspective& object) { return out << object.getCamera(); }

}  // namespace KRV
