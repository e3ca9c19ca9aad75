#pragma once

#include "kit/Base/Base_Exception.h"

namespace ferrox::internal {

// A compound file that cannot be opened: its header or its directory is not
// that of a compound file ("Wrong file format") or is damaged ("File
// corrupted"). Carries the text of the container parser's error it replaces.
class NativeTools_CFBFReadingError : public Base_Exception {
public:
  explicit NativeTools_CFBFReadingError(const Base_UTF16String& message) : Base_Exception(message) {}
};

}  // namespace ferrox::internal
