#pragma once

// The DOT templates, their container and the matching results as entries of
// the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendDOTTrackerTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
