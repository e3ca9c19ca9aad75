/*
 * Composes the version text; its date and time are those of this file's compilation, not of
 * linking.
 */
#include "cli/Options.h"

#include <sstream>

#include "base/CoreServices.h"

#ifndef TSN_SOURCE_REVISION
#define TSN_SOURCE_REVISION "00000000"
#endif

namespace tsnx {

std::string versionText() {
  std::ostringstream text;
  text << "v" << tsn::getVersion() << " (" << TSN_SOURCE_REVISION << ", " << __DATE__ << ", " << __TIME__ << ")";
  return text.str();
}

} // namespace tsnx
