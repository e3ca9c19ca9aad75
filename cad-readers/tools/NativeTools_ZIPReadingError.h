#pragma once

#include "kit/Base/Base_Exception.h"

namespace ferrox::internal {

// Any failure of the ZIP archive reader: an archive that cannot be opened, a
// damaged, hostile or unsupported entry, a file that cannot be written.
class NativeTools_ZIPReadingError : public Base_Exception {
public:
  explicit NativeTools_ZIPReadingError(const Base_UTF16String& message) : Base_Exception(message) {}
};

}  // namespace ferrox::internal
