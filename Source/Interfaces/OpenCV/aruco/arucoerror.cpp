#include "aruco/arucoerror.h"

#include <opencv2/core.hpp>

namespace aruco {

void throwError(int code, const std::string& message, const std::string& function, const std::string& file) {
  throw cv::Exception(code, message, function, file, 0);
}

}  // namespace aruco
