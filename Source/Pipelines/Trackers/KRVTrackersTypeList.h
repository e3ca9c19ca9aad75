#pragma once

// The tracker nodes of this layer, as entries of the built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendTrackersTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
