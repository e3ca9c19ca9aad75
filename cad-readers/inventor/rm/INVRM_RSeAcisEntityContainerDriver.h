#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_RSeAcisEntityContainer.h"

namespace ferrox::internal {

// The container of ACIS entity records: identity head, list type, count n
// and, when n is not 0, the element type and n references.
class INVRM_RSeAcisEntityContainerDriver : public INVRM_EntityDriver<INVSchema_RSeAcisEntityContainer> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
