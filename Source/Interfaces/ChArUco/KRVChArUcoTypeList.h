#pragma once

// The creatable classes of the ChArUco layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendChArUcoTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
