// Sets the chessboard detection action's "Corner_1_TL" attribute from the
// input text and reads it back. Oracle: no crash and no sanitizer report;
// the setter reports success; the text read back has the "[x y z ]" form;
// and when its three numbers are finite, setting it again reads back the
// same text (the written form keeps every digit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Base/KRVLog.h"
#include "OpenCV/KRVOCVFindChessboardCornersAction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(KRV::LOG_NONE);
    return true;
  }();
  (void)quiet;
  static KRV::OCVFindChessboardCornersAction action;
  KRV::AttributeManager& attributes = action.getAttributes();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!attributes.setAttributeS("Corner_1_TL", text)) std::abort();
  const std::string written = attributes.getAttributeS("Corner_1_TL");
  if (written.size() < 7 || written.front() != '[' || written.substr(written.size() - 2) != " ]") std::abort();
  if (written.find("nan") != std::string::npos || written.find("inf") != std::string::npos) return 0;
  if (!attributes.setAttributeS("Corner_1_TL", written)) std::abort();
  if (attributes.getAttributeS("Corner_1_TL") != written) std::abort();
  return 0;
}
