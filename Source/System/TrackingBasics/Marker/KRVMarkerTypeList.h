#pragma once

// The marker data objects and marker actions of this layer, as entries of
// the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendMarkerTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
