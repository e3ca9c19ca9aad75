#pragma once

// The KLT correspondence, its container and the KLT model as entries of the
// built-in type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendKLTTrackerTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
