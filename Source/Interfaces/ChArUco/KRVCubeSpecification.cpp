#include "ChArUco/KRVCubeSpecification.h"

#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVFileSystemUtils.h"

namespace KRV {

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
  return XMLSerialization::Legacy::read<CharucoCube>(FileSystemUtils::readFile(uri));
}

}  // namespace KRV
