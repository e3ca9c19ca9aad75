#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"

namespace ferrox {

// The body of INV_ReaderParameters, shared with the reader module.
class FERROX_EXPORT INVImpl_ReaderParameters : public Base_ReaderParametersImpl {
public:
  ~INVImpl_ReaderParameters() override;

};

}  // namespace ferrox
