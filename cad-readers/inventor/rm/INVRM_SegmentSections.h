#pragma once

#include <memory>

#include "base/INVBase_SectionDataSource.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// The two inflated sections of one segment and its name.
struct INVRM_SegmentSections {
  std::unique_ptr<INVBase_SectionDataSource> MSection;
  std::unique_ptr<INVBase_SectionDataSource> BSection;
  Base_UTF16String Name;
};

}  // namespace ferrox::internal
