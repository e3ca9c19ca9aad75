#pragma once

// The creatable classes of the OpenCV interface layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendOpenCVTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
