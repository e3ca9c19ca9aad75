#pragma once

// The homogeneous points, registered under "Undefined" of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendMathTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
