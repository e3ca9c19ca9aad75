#include "ChArUco/KRVCubeSpecification.h"

#include <mutex>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Interfaces/ChArUco/KRVCubeSpecification";

// A description that loads but cannot work as written: a board whose
// dictionary name is unknown detects with DICT_4X4_50, which may not be the
// printed one, and a cube without boards never detects. Both load as they
// are; the host learns of it from the log.
void warnAboutBoards(const CharucoCube& cube, const std::string& uri) {
  bool anyBoard = false;
  std::lock_guard<boost::recursive_mutex> lock(cube.getEntriesMutex());
  for (const auto& [key, object] : cube) {
    const auto* board = dynamic_cast<const CharucoBoard*>(object.get());
    if (!board) continue;
    anyBoard = true;
    if (board->getDictionaryType().getId() < 0)
      KRV_LOG(LOG_WARNING, kSource,
              "Cube description '%s': board \"%s\" names the unknown dictionary \"%s\"; it uses DICT_4X4_50\n",
              uri.c_str(), key.c_str(), board->getReadDictionaryName().c_str());
  }
  if (!anyBoard) KRV_LOG(LOG_WARNING, kSource, "Cube description '%s' holds no board\n", uri.c_str());
}

}  // namespace

std::shared_ptr<CharucoCube> loadCubeSpecification(const Json::Value& parameters) {
  const auto present = [&](const char* key) { return parameters.isObject() && !parameters[key].isNull(); };
  std::string uri;
  if (present("CubeSpecificationURI"))
    uri = Parameter::getStrictOrThrow<std::string>(parameters, "CubeSpecificationURI");
  else if (present("CubeSerial"))
    uri = "tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_" +
          Parameter::getStrictOrThrow<std::string>(parameters, "CubeSerial") + ".xml";
  else
    throw LoadingException("Please specify either `CubeSerial` or `CubeSpecificationURI`");
  std::shared_ptr<CharucoCube> cube = XMLSerialization::Legacy::read<CharucoCube>(FileSystemUtils::readFile(uri));
  warnAboutBoards(*cube, uri);
  return cube;
}

}  // namespace KRV
