/*
 * Reads three consecutive doubles into a point entity.
 */
#include "INVRM_AcGePoint3dDriver.h"

#include "INVRM_ByteReader.h"

namespace ferrox::internal {

void INVRM_AcGePoint3dDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                    INVRM_EntityDriverContext&) const {
  // Checking all 24 bytes up front keeps a short record from leaving the point half filled.
  INVRM_ByteReader::Require(view, 24);
  INVSchema_AcGePoint3d& point = Entity(entity);
  point.X = INVRM_ByteReader::ReadDouble(view);
  point.Y = INVRM_ByteReader::ReadDouble(view);
  point.Z = INVRM_ByteReader::ReadDouble(view);
}

}  // namespace ferrox::internal
