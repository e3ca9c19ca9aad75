#pragma once

#include "INVRM_BaseDriver.h"
#include "schema/INVSchema_AcGeMatrix3d.h"

namespace ferrox::internal {

// A matrix in its compact form: an optional marker (u16 0x0203, u16 0), two
// u16 masks saying per element (row by row) whether it is 1 (first mask
// only), 0 (second only), -1 (both) or stored (neither) as a double, then
// the stored doubles; a stored magnitude below 1e-6 is taken as 0.
class INVRM_AcGeMatrix3dDriver : public INVRM_EntityDriver<INVSchema_AcGeMatrix3d> {
public:
  void Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity, INVRM_EntityDriverContext& context) const override;
};

}  // namespace ferrox::internal
