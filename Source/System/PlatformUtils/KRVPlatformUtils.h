#pragma once

// Small platform services the SDK's threads and folders rely on.

#include <string>

#include "Base/KRVExport.h"

namespace KRV {
namespace PlatformUtils {

/// Gives the calling thread `name` as the name debuggers and crash reports
/// show. Linux keeps at most 15 bytes of a thread name, so a longer name is cut
/// to 15 bytes (never inside a UTF-8 sequence). Never fails.
KW_EXPORT void setCurrentThreadName(const std::string& name);

/// The name as the operating system stores it: at most 15 bytes, cut back to
/// the last complete UTF-8 character.
KW_EXPORT std::string platformThreadName(const std::string& name);

/// The user's documents folder: $XDG_DOCUMENTS_DIR, else the entry of
/// user-dirs.dirs, else $HOME/Documents; no trailing separator.
KW_EXPORT std::string getDocumentsDirectory();
/// The process's temporary folder ($TMPDIR or the system's), no trailing separator.
KW_EXPORT std::string getTempDirectory();

}  // namespace PlatformUtils
}  // namespace KRV
