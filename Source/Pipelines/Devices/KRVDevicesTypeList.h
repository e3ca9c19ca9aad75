#pragma once

// The device nodes of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendDevicesTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
