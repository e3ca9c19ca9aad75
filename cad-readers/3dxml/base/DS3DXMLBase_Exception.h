#pragma once

#include "kit/Base/Base_Exception.h"

namespace ferrox::internal {

// A failure of the 3DXML reader's own: malformed or oversized XML, a product
// structure nested too deep.
class DS3DXMLBase_Exception : public Base_Exception {
public:
  explicit DS3DXMLBase_Exception(const Base_UTF16String& message) : Base_Exception(message) {}
};

}  // namespace ferrox::internal
