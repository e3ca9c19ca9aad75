#pragma once
// The text of the exception a call throws, for tests that check messages.

#include <exception>
#include <string>

namespace KRV::Testing {

/// what() of the std::exception f throws, or "no exception".
template <class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

}  // namespace KRV::Testing
