#pragma once

#include <BRepTools_ReShape.hxx>

#include <memory>

#include "kit/Generator/Base_GeneratorV2.h"
#include "kit/ModelData/ModelData_AppearanceRepository.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "modelg/CATModelG_ColorsFinder.h"

namespace ferrox::internal {

// Puts a body's face colours on the shape made from it: one appearance on
// the whole shape when all colours are equal, else colour k on the body's
// k-th face by ascending identifier (faces without a colour and surplus
// colours are left). A colour with a channel that is not finite is not
// applied. The generator that pasted the body and the repair's history
// find the sub-shape of each face. Refers to the caller's objects, which
// must outlive it.
class CATModelG_SubshapeAttributeConverter
{
public:
    CATModelG_SubshapeAttributeConverter(const CATModelG_ColorsFinder& finder,
                                         const ModelData_BRepRepresentation& representation,
                                         ModelData_AppearanceRepository& repository, const Base_GeneratorV2& generator,
                                         const Handle(BRepTools_ReShape)& reshape);

    void Convert(const CATSchema_Body& body) const;

    class Impl;

private:
    std::shared_ptr<Impl> myImpl;
};

} // namespace ferrox::internal
