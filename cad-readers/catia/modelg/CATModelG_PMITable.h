#pragma once

#include <memory>

#include "kit/Base/Base_UTF16String.h"
#include "kit/ModelData/ModelData_Part.h"
#include "model/CATBase_Models.h"

namespace ferrox::internal {

// Gives the kit part a PMI table fed from the parsed part's PMI when that
// holds an annotation view; a part without one gets no table. Its lengths
// are the file's millimetres times scale, like the part's geometry.
void CATModelG_AddPMITable(ModelData_Part& kitPart, const std::shared_ptr<CATBase_PartModel>& part,
                           const Base_UTF16String& name, double scale);

} // namespace ferrox::internal
