/*
 * Reads a box as two points in a row, leaving the decoding of each to the point driver.
 */
#include "INVRM_BBoxDriver.h"

#include "INVRM_AcGePoint3dDriver.h"

namespace ferrox::internal {

void INVRM_BBoxDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                             INVRM_EntityDriverContext& context) const {
  INVSchema_BBox& box = Entity(entity);
  const INVRM_AcGePoint3dDriver points;
  // The corner must exist before Paste, which writes through the pointer it is given.
  box.FirstCorner = new INVSchema_AcGePoint3d();
  points.Paste(view, box.FirstCorner, context);
  box.SecondCorner = new INVSchema_AcGePoint3d();
  points.Paste(view, box.SecondCorner, context);
}

}  // namespace ferrox::internal
