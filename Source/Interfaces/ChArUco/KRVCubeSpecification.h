#pragma once

// The loader of calibration cube descriptions: a node's "parameters" name a
// description by "CubeSpecificationURI" (any URI the virtual file system
// reads) or by "CubeSerial" (a built-in description under
// "tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_<serial>.xml").
// Every call makes a new cube.

#include <memory>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "ChArUco/KRVCharucoCube.h"

namespace KRV {

/// The cube of the description the parameters name; the URI wins over the
/// serial. Throws LoadingException when neither is given, the parameter
/// exception for a value that is not a string, the file-system error for a
/// description that cannot be read, the XML layer's parsing exception, and
/// RuntimeException when the first element is not a "CharucoCube". A board
/// with an unknown "DictionaryType" (it uses DICT_4X4_50) and a description
/// without boards load with a WARNING naming the URI (and the board's key).
KW_EXPORT std::shared_ptr<CharucoCube> loadCubeSpecification(const Json::Value& parameters);

}  // namespace KRV
