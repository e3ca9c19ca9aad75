#pragma once

#include <vector>

#include "kit/ModelData/ModelData_PMIData.h"
#include "pmig/CATPMIG_Context.h"
#include "pmig/CATPMIG_GraphicsContainer.h"

namespace ferrox::internal {

// A datum feature: its first label centred in a square box, with leaders
// starting on the box's edge.
class CATPMIG_DatumFeatureConverter
{
public:
    ModelData_PMIData Convert(const CATPMISchema_DatumFeatureDft& feature, const CATPMISchema_View& view,
                              CATPMIG_Context& context);
    ModelData_PMIData Convert(const CATPMISchema_DatumFeatureDrw& feature, const CATPMISchema_View& view,
                              CATPMIG_Context& context);
    ModelData_PMIData ConvertDatumFeature(const CATPMISchema_DatumFeature& feature, const CATPMISchema_View& view,
                                          CATPMIG_Context& context);
    void FillGraphics(const CATPMISchema_DatumFeature& feature, const CATPMISchema_View& view,
                      const CATPMIG_Context& context, CATPMIG_GraphicsContainer& target) const;

    double textSize = 0.0;
    std::vector<CATPMISchema_RTFString> labels;
    CATPMIG_GraphicsContainer container;
};

// A datum target: a circle split by a horizontal line with a label in each
// half, with leaders starting on the circle.
class CATPMIG_DatumTargetConverter
{
public:
    ModelData_PMIData Convert(const CATPMISchema_DatumTargetDft& target, const CATPMISchema_View& view,
                              CATPMIG_Context& context);
    ModelData_PMIData Convert(const CATPMISchema_DatumTargetDrw& target, const CATPMISchema_View& view,
                              CATPMIG_Context& context);
    ModelData_PMIData ConvertDatumTarget(const CATPMISchema_DatumTarget& target, const CATPMISchema_View& view,
                                         CATPMIG_Context& context);
    void FillGraphics(const CATPMISchema_DatumTarget& target, const CATPMISchema_View& view,
                      const CATPMIG_Context& context, CATPMIG_GraphicsContainer& graphics) const;

    double textSize = 0.0;
    std::vector<CATPMISchema_RTFString> labels;
    CATPMIG_GraphicsContainer container;
};

} // namespace ferrox::internal
