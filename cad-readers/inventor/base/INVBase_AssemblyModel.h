#pragma once

#include <memory>

#include "INVBase_BaseModel.h"

namespace ferrox::internal {

class INVSchema_UFRxAssembly;

// A parsed assembly document: its root holds the placed components.
class INVBase_AssemblyModel : public INVBase_BaseModel {
public:
  std::shared_ptr<INVSchema_UFRxAssembly> Root;
};

}  // namespace ferrox::internal
