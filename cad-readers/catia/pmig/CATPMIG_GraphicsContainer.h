#pragma once

#include "kit/PMIG/BasePMIG_GraphicsContainer.h"
#include "pmig/CATPMIG_DisplayInfo.h"

namespace ferrox::internal {

// The kit's PMI drawing surface with the end symbols of leaders and
// dimension lines, sized by the annotation's display parameters. Each symbol
// operation returns how far the line ending at the symbol point must be
// shortened to stop at the symbol's outline (0: up to the point).
class CATPMIG_GraphicsContainer : public BasePMIG_GraphicsContainer
{
public:
    using BasePMIG_GraphicsContainer::BasePMIG_GraphicsContainer;

    // P is the symbol point, D the direction in which the symbol points.
    double AddArrowSymbol(CATPMIG_StandardProvider::ArrowType type, const ModelData_Point2d& p,
                          const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);
    double AddCircleSymbol(CATPMIG_StandardProvider::CircleType type, const ModelData_Point2d& p,
                           const CATPMIG_DisplayInfo& info);
    double AddCrossSymbol(CATPMIG_StandardProvider::CrossType type, const ModelData_Point2d& p,
                          const CATPMIG_DisplayInfo& info);
    double AddSquareSymbol(CATPMIG_StandardProvider::SquareType type, const ModelData_Point2d& p,
                           const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);
    double AddTriangleSymbol(CATPMIG_StandardProvider::TriangleType type, const ModelData_Point2d& p,
                             const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);
    double AddWaveSymbol(const ModelData_Point2d& p, const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);

private:
    void DrawArrowHead(CATPMIG_StandardProvider::ArrowType type, const ModelData_Point2d& p,
                       const ModelData_Direction2d& d, const CATPMIG_DisplayInfo& info);
};

} // namespace ferrox::internal
