#pragma once

// Forwards render-engine messages into the SDK log: engine level 1 becomes
// ERROR, 2 WARNING, 3 DEBUG; other levels are dropped. The text is
// "ARE: <message>". Installed by the application object with no user data.

#include <cstdint>

#include "ARE/ARELog.h"
#include "Base/KRVExport.h"

namespace KRV {

KW_EXPORT void areLogFunction(uint32_t level, const ARE::SourceLocation* location, const char* message,
                              void* userData);

}  // namespace KRV
