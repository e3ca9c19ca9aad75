#pragma once

// The drawable primitives of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendGeometryTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
