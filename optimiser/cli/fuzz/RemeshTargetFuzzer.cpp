// Remesh target texts through the command's split and number conversion and
// the operation's target check. Every accepted target must hold a finite
// positive count or ratio.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/lexical_cast.hpp>

#include "cli/RemeshCommand.h"
#include "operations/RemeshOperation.h"
#include "settings/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    tsnx::initSettingsStore();
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int kind = -1;
  std::string number;
  tsnx::parseRemeshTarget(text, kind, number);
  if (kind < 0 || kind > 3) std::abort();
  double value = 0.0;
  try {
    value = boost::lexical_cast<double>(number);
  } catch (const boost::bad_lexical_cast&) {
    return 0;
  }
  tsn::RemeshRequest request;
  tsn::Status status;
  if (!tsnx::checkRemeshTarget(status, kind, request, value).ok()) return 0;
  const bool good = (request.targetKind == 1 && request.faceCount > 0) ||
                    (request.targetKind == 3 && request.vertexCount > 0) ||
                    (request.targetKind == 2 && std::isfinite(request.faceRatio) && request.faceRatio > 0) ||
                    (request.targetKind == 4 && std::isfinite(request.vertexRatio) && request.vertexRatio > 0);
  if (!good) std::abort();
  return 0;
}
