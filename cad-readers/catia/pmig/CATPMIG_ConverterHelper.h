#pragma once

#include <cstdint>

#include "kit/ModelData/ModelData_PMIData.h"
#include "kit/ModelData/ModelData_PMIType.h"
#include "kit/ModelData/ModelData_Plane.h"
#include "kit/PMIG/BasePMIG_Position.h"
#include "pmig/CATPMIG_Context.h"
#include "pmig/CATPMIG_GraphicsContainer.h"
#include "pmig/CATPMIG_SymbolHelper.h"

namespace ferrox::internal {

// What every PMI converter shares: the annotation plane, anchors as box
// positions, leader end symbols from schema codes, and the finished drawing
// as the PMI data of the table.
class CATPMIG_ConverterHelper
{
public:
    // The drawing, with its plane added to the table, as PMI data of the
    // type named after the entity. Empty (and nothing added) when nothing
    // was drawn, or when a drawn value is not finite (with a warning naming
    // the entity): such an element would make every written file invalid.
    static ModelData_PMIData MakeResult(CATPMIG_GraphicsContainer& container, ModelData_PMIType type,
                                        const CATPMISchema_Entity* entity, CATPMIG_Context& context);

    // Whether the view spans a plane: a finite origin, a finite, non-zero
    // normal and an X direction that is finite and not parallel to it. The
    // kit refuses to build a placement on any other.
    static bool HasValidPlane(const CATPMISchema_View& view);
    // Whether the entity's plane origin (the view's moved by the entity's
    // plane offset) is finite, in a view with a valid plane.
    static bool HasFinitePlane(const CATPMISchema_DrawingEntity& entity, const CATPMISchema_View& view);
    // The entity's plane: the view's, moved along its normal by the entity's
    // plane offset. The view must have a valid plane.
    static ModelData_Plane ConvertPlane(const CATPMISchema_DrawingEntity& entity, const CATPMISchema_View& view);
    static void FillPlane(CATPMIG_GraphicsContainer& container, const CATPMISchema_DrawingEntity& entity,
                          const CATPMISchema_View& view);

    // The trim length of the drawn symbol (see CATPMIG_GraphicsContainer).
    static double AddLeaderEndSymbol(CATPMIG_GraphicsContainer& container, CATPMISchema_Symbol symbol,
                                     const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                     const CATPMIG_DisplayInfo& info);
    // A leader's end symbol code.
    static double AddLeaderSymbol(CATPMIG_GraphicsContainer& container, std::int32_t code, const ModelData_Point2d& p,
                                  const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);
    // A dimension line's end symbol code.
    static double AddDimensionSymbol(CATPMIG_GraphicsContainer& container, std::int32_t code,
                                     const ModelData_Point2d& p, const ModelData_Direction2d& d,
                                     const CATPMIG_DisplayInfo& info);

    // An annotation's anchor (1 to 9) as the box position at its point;
    // any other code is the centre.
    static BasePMIG_Position ConvertToBasePosition(std::int32_t anchor);
};

} // namespace ferrox::internal
