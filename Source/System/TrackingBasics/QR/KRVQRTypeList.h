#pragma once

// The creatable classes of the bar-code layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendQRTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
