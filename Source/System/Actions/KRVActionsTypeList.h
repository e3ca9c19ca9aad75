#pragma once

// The actions and image conversions of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendActionsTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
