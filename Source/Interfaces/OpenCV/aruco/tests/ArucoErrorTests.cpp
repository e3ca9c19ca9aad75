/*
 * Checks that throwError raises a cv::Exception whose code, err, func and file hold the four
 * arguments unchanged; FAIL reports a call that returns instead of throwing.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "aruco/arucoerror.h"

TEST(ArucoError, CarriesCodeMessageFunctionAndUnit) {
  try {
    aruco::throwError(9004, "markerSize<=0: invalid markerSize", "calculateExtrinsics",
                      "Source/Interfaces/OpenCV/aruco/marker");
    FAIL() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, 9004);
    EXPECT_EQ(e.err, "markerSize<=0: invalid markerSize");
    EXPECT_EQ(e.func, "calculateExtrinsics");
    EXPECT_EQ(e.file, "Source/Interfaces/OpenCV/aruco/marker");
  }
}
