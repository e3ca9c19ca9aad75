#pragma once

// The correspondences, their containers, the object models and the pose
// actions of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendTrackingFrameworkTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
