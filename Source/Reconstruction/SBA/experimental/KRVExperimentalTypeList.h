#pragma once

// The bundle-adjustment and calibration actions, as entries of the built-in
// type table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendExperimentalTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
