/*
 * Reads a component placement by running the identity, reference and matrix readers in turn over
 * one view, each starting where the last one stopped.
 */
#include "INVRM_AmRxComponentInstanceDriver.h"

#include "INVRM_AcGeMatrix3dDriver.h"
#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_AmRxComponentInstanceDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                              INVRM_EntityDriverContext& context) const {
  INVSchema_AmRxComponentInstance& instance = Entity(entity);
  boost::intrusive_ptr<INVSchema_RSeIDed> identity;
  // Parsed into a local only to move the cursor past it.
  INVRM_RSeIDedDriver::PasteInto(view, identity, context);
  INVRM_ParserHelper::ParseRefBase(view);
  boost::intrusive_ptr<INVSchema_AcGeMatrix3d> transform(new INVSchema_AcGeMatrix3d());
  INVRM_AcGeMatrix3dDriver().Paste(view, transform, context);
  instance.Transform = transform;
  // These 112 bytes must be stepped over for the next u32 to be the placement id.
  INVRM_ByteReader::Skip(view, 104 + 8);
  instance.PlacementId = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
