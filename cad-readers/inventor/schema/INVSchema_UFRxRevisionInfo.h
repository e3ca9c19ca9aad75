#pragma once

#include <cstdint>
#include <vector>

#include "INVSchema_Entity.h"

namespace ferrox::internal {

// The version and the table of sub-record versions that open a "UFRxDoc"
// entry; the entry's reader consults them at every branch and drops them
// when the read ends. Never visited.
class INVSchema_UFRxRevisionInfo : public INVSchema_Entity {
public:
  void Accept(INVBase_EntityVisitor&) const override {}

  std::uint16_t Version = 0;
  std::vector<std::uint16_t> SubVersions;
};

}  // namespace ferrox::internal
