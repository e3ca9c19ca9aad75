#pragma once

#include <string>

#include "kit/ModelData/ModelData_PMITable.h"

namespace ferrox::internal {

// Adds the entries of a PMI table drawn in millimetres to another table in
// another length unit, every length multiplied by scale (that unit's
// measure of one millimetre): copies of the planes (their origins scaled),
// of the elements (every point, radius and text or symbol height scaled;
// directions and angles kept) and of the saved views (their camera points
// scaled), in the same order and sharing among them as the source does. A
// plane whose scaled origin is not finite is left out, and so is, with a
// warning, the data of an element in it or with scaled geometry that is not
// finite.
void CATPMIG_AddScaledEntries(const ModelData_PMITable& source, double scale, ModelData_PMITable& target,
                              const std::string& partName);

} // namespace ferrox::internal
