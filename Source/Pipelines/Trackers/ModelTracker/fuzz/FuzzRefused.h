#pragma once

// Fuzz-target support: whether a call refused its input, by a standard
// exception or by a failure of the JSON readers (which is none).

#include <exception>

#include "DataBases/KRVJsonUtils.h"

namespace KRV::Testing {

template <typename F>
bool refused(F&& call) {
  try {
    call();
  } catch (const std::exception&) {
    return true;
  } catch (const JsonUtils::JsonParsingException&) {
    return true;
  }
  return false;
}

}  // namespace KRV::Testing
