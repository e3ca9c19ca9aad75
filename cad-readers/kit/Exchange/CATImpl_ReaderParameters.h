#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"

namespace ferrox {

// The body of CAT_ReaderParameters, shared with the reader module.
class FERROX_EXPORT CATImpl_ReaderParameters : public Base_ReaderParametersImpl {
public:
  ~CATImpl_ReaderParameters() override;
  bool importHiddenObjects = false;
};

}  // namespace ferrox
