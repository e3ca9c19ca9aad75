#pragma once

// The render engine's log: every engine message goes to one installed log
// function. At start a function that prints to standard output is installed;
// the SDK replaces it with its bridge into the SDK log.
//
// Levels: 1 error, 2 warning, 3 info, 4 debug.

#include <cstdint>

#include "Base/KRVExport.h"

namespace ARE {

struct SourceLocation {
  const char* file;
  uint32_t line;
};

using LogFunction = void (*)(uint32_t level, const SourceLocation* location, const char* message, void* userData);

/// Installs `function` (null drops every message) and its user data.
KW_EXPORT void setLogFunction(LogFunction function, void* userData);

/// Formats the message and hands it to the installed function, under the log mutex.
KW_EXPORT void log(uint32_t level, const SourceLocation* location, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace ARE
