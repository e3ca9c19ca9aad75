#pragma once

// The video-source actions and the Linux camera source, also what "ds" URLs open of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendApplicationFrameworkTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
