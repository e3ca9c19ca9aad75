#pragma once

#include "kit/ModelData/ModelData_PMIData.h"
#include "pmig/CATPMIG_Context.h"

namespace ferrox::internal {

// Converts one PMI entity of a view through the converter of its class, once
// per context: a result made before is returned again (isNew false); a new,
// non-empty result is kept (isNew true). Empty results are not kept, so a
// later view listing the entity tries again.
class CATPMIG_AnnotationConverter
{
public:
    static ModelData_PMIData Convert(const CATPMISchema_Entity& entity, const CATPMISchema_View& view, bool& isNew,
                                     CATPMIG_Context& context);
};

} // namespace ferrox::internal
