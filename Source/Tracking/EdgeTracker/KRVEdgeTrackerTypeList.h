#pragma once

// The creatable types of the edge-tracking layer.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {

void appendEdgeTrackerTypes(std::vector<TypeDescriptor>& list);

}  // namespace KRV::TypeList
