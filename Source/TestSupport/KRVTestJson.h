#pragma once

// Test support: JSON values written as text, and the text of what a call throws.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <exception>
#include <string>

namespace KRV::Testing {

/// The JSON value of `text`; a syntax error fails the test.
inline Json::Value json(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

/// what() of the std::exception `call` throws, or "nothing thrown".
template <typename F>
std::string thrownText(F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "nothing thrown";
}

}  // namespace KRV::Testing
