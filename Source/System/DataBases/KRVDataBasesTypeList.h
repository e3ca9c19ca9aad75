#pragma once

// The data objects, images, cameras, poses, point containers and typed scalars of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendDataBasesTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
