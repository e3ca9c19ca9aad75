/*
 * Declares the driver that fills a box entity and creates the two corner points it holds.
 */
#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_BBox.h"

namespace ferrox::internal {

// A box: two points.
class INVRM_BBoxDriver : public INVRM_EntityDriver<INVSchema_BBox> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
