#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_MIxBrepComponent.h"

namespace ferrox::internal {

// A B-rep component: identity head, a pair list (type code, count and, when
// not empty, key and value type codes and the u64 pairs), then two labels:
// wide texts up to release 2022, u32 after it.
class INVRM_MIxBrepComponentDriver : public INVRM_EntityDriver<INVSchema_MIxBrepComponent> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
