#pragma once

// The frame history and its item classes, as entries of the built-in type
// table.

#include <vector>

#include "Base/KRVTypeDescriptor.h"

namespace KRV::TypeList {
void appendSparseFrameHistoryTypes(std::vector<TypeDescriptor>& list);
}  // namespace KRV::TypeList
