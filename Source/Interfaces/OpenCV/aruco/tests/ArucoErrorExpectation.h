#pragma once

// Checks that a call throws the library's cv::Exception with the given code,
// message, function and unit (what() is OpenCV's layout and not compared).

#include <gtest/gtest.h>

#include <string>

#include <opencv2/core.hpp>

namespace ArucoTest {

struct ExpectedError {
  int code;
  std::string message;
  std::string function;
  std::string unit;
};

template <typename Call>
void expectArucoError(Call&& call, const ExpectedError& expected) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected \"" << expected.message << "\"";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.code, expected.code);
    EXPECT_EQ(e.err, expected.message);
    EXPECT_EQ(e.func, expected.function);
    EXPECT_EQ(e.file, "Source/Interfaces/OpenCV/aruco/" + expected.unit);
  }
}

}  // namespace ArucoTest
