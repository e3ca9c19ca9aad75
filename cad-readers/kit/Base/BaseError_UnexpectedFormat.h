#pragma once

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Export.h"

namespace ferrox {

// Data that does not follow its format: a read past the end of a view, a
// size that cannot be, a record that contradicts itself.
class FERROX_EXPORT BaseError_UnexpectedFormat : public Base_Exception {
public:
  explicit BaseError_UnexpectedFormat(const Base_UTF16String& message);
  ~BaseError_UnexpectedFormat() override;
};

}  // namespace ferrox
