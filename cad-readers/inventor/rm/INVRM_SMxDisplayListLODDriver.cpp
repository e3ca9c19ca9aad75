/*
 * Decodes a level of detail by running the switch driver and then the point driver twice on one
 * view. Each call continues where the last one stopped, so the order of the calls is the order of
 * the data.
 */
#include "INVRM_SMxDisplayListLODDriver.h"

#include "INVRM_AcGePoint3dDriver.h"
#include "INVRM_ByteReader.h"
#include "INVRM_SMxDisplayListSwitchDriver.h"

namespace ferrox::internal {

void INVRM_SMxDisplayListLODDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxDisplayListLOD& lod = Entity(entity);
  lod.Switch = new INVSchema_SMxDisplayListSwitch();
  INVRM_SMxDisplayListSwitchDriver().Paste(view, lod.Switch, context);
  const INVRM_AcGePoint3dDriver points;
  lod.FirstPoint = new INVSchema_AcGePoint3d();
  points.Paste(view, lod.FirstPoint, context);
  lod.SecondPoint = new INVSchema_AcGePoint3d();
  points.Paste(view, lod.SecondPoint, context);
}

}  // namespace ferrox::internal
