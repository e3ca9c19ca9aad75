#pragma once

// The creatable classes of the camera capture layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendAppleTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
