/*
 * Finds the anchor point of a box for one of nine positions and, the other way round, the centre
 * of a square from where one of its anchors must lie. The second computation reuses the first on a
 * square about the origin, so both follow the same meaning of each position.
 */
#include "kit/PMIG/BasePMIG_PositionHelper.h"

namespace ferrox {

ModelData_Point2d BasePMIG_PositionHelper::Apply(const ModelData_Box2d& box, BasePMIG_Position position) noexcept {
  const double xMiddle = (box.XMin() + box.XMax()) / 2, yMiddle = (box.YMin() + box.YMax()) / 2;
  switch (position) {
    case BasePMIG_TopMiddle:
      return ModelData_Point2d(xMiddle, box.YMax());
    case BasePMIG_BottomMiddle:
      return ModelData_Point2d(xMiddle, box.YMin());
    case BasePMIG_LeftMiddle:
      return ModelData_Point2d(box.XMin(), yMiddle);
    case BasePMIG_RightMiddle:
      return ModelData_Point2d(box.XMax(), yMiddle);
    case BasePMIG_BottomLeft:
      return ModelData_Point2d(box.XMin(), box.YMin());
    case BasePMIG_TopLeft:
      return ModelData_Point2d(box.XMin(), box.YMax());
    case BasePMIG_BottomRight:
      return ModelData_Point2d(box.XMax(), box.YMin());
    case BasePMIG_TopRight:
      return ModelData_Point2d(box.XMax(), box.YMax());
    default:
      return ModelData_Point2d(xMiddle, yMiddle);
  }
}

ModelData_Point2d BasePMIG_PositionHelper::ComputeCenterOfSquareBox(const BasePMIG_PositionPoint& point,
                                                                    double size) noexcept {
  // The square is laid about the origin, so the anchor's coordinates are its offset from the
  // centre. With size 4 and the top right at (10, 10), the offset is (2, 2) and the centre (8, 8).
  const double half = size / 2;
  const ModelData_Point2d offset =
      Apply(ModelData_Box2d(ModelData_Point2d(-half, -half), ModelData_Point2d(half, half)), point.position);
  return ModelData_Point2d(point.point.X() - offset.X(), point.point.Y() - offset.Y());
}

}  // namespace ferrox
