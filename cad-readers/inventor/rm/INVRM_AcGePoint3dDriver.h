/*
 * Declares the driver that fills a point entity from a view, usable alone or inside another
 * driver's Paste.
 */
#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_AcGePoint3d.h"

namespace ferrox::internal {

// A point: three doubles.
class INVRM_AcGePoint3dDriver : public INVRM_EntityDriver<INVSchema_AcGePoint3d> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
