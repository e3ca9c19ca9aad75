#pragma once

// The frame history's actions, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendSFHActionsTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
