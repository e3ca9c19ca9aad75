#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_SMxDisplayListLOD.h"

namespace ferrox::internal {

// A level of detail: its switch, then two points.
class INVRM_SMxDisplayListLODDriver : public INVRM_EntityDriver<INVSchema_SMxDisplayListLOD> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
