#pragma once

#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/Base_GDriverContext.h"
#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The curve of space of any curve entity: edge curves are followed to the
// curve they wrap; a p-curve is traced on its surface. A null result, with
// its message, when the curve or its surface cannot be built.
class CATGGeom_3dCurveDriver
{
public:
    static Handle(BaseGGeom_MDCurve) Paste(const CATSchema_Curve* curve, Base_GDriverContext& context);
};

// The context of a fillet surface's support: the fillet's type.
class CATGGeom_FilletContext : public Base_GDriverContext
{
public:
    CATGGeom_FilletContext(const Base_GeneratorV2& generator, std::int16_t type)
        : Base_GDriverContext(generator), myType(type)
    {
    }
    std::int16_t FilletType() const noexcept { return myType; }

private:
    std::int16_t myType;
};

} // namespace ferrox::internal
