#pragma once

#include <memory>

#include "INVBase_ACISSource.h"
#include "INVBase_BaseModel.h"

namespace ferrox::internal {

class INVRM_PmBRepSegment;
class INVRM_PmGraphicsSegment;
class INVRM_PmResultSegment;

// A parsed part document: the three segments the conversion reads and the
// part's ACIS data. The B-rep provider and the sub-shape collector share the
// segments; members are released in reverse order (the ACIS data first).
class INVBase_PartModel : public INVBase_BaseModel {
public:
  std::shared_ptr<INVRM_PmGraphicsSegment> GraphicsSegment;
  std::shared_ptr<INVRM_PmBRepSegment> BRepSegment;
  std::shared_ptr<INVRM_PmResultSegment> ResultSegment;
  std::unique_ptr<INVBase_ACISSource> ACISSource;
};

}  // namespace ferrox::internal
