/*
 * Sends a reader warning to the global logger, building the UTF-16 message only when the logger
 * accepts warnings.
 */
#include "rm/DS3DXMLRM_Warning.h"

#include "kit/Base/Base_Logger.h"

namespace ferrox::internal {

void DS3DXMLRM_Warn(const std::string& text) {
  Base_Logger& logger = Base_Logger::GlobalInstance();
  if (logger.CanAccept(Base_Logger::Warning)) {
    logger.ForcedLog(Base_Logger::Warning, Base_UTF16String(text), {__FILE__, __func__, __LINE__});
  }
}

}  // namespace ferrox::internal
