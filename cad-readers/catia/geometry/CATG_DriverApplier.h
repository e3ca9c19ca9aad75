#pragma once

#include "kit/Generator/Base_GDriverApplier.h"
#include "kit/Generator/Base_GeneratorImplV2.h"

namespace ferrox::internal {

// Builds the object of one schema entity through the driver of its class.
// An entity whose record could not be decoded is refused with "Failed to
// decode <class> record"; the generator around it guards the drivers
// against exceptions and unbounded nesting.
class CATG_DriverApplier : public Base_GDriverApplier<Base_HandledEntity>
{
public:
    void operator()(const Base_HandledEntity& entity, Handle(Standard_Transient)& result,
                    Base_GDriverContext& context) override;
};

} // namespace ferrox::internal
