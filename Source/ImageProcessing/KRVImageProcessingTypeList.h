#pragma once

// The creatable classes of the image-processing layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendImageProcessingTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
