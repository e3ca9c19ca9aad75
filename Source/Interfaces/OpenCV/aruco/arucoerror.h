#pragma once

#include <string>

namespace aruco {

// The library reports errors as OpenCV exceptions, so callers that already
// catch cv::Exception around OpenCV calls see them the same way: `code` is
// the library's error number, `err` the message, `func` the function and
// `file` the library unit (for example
// "Source/Interfaces/OpenCV/aruco/markerdetector").
[[noreturn]] void throwError(int code, const std::string& message, const std::string& function,
                             const std::string& file);

}  // namespace aruco
