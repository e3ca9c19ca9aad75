#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/INVImpl_ReaderParameters.h"
#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox {

// The settings of INV_Reader; they exist before the module is loaded.
class FERROX_EXPORT INV_ReaderParameters : public Base_ReaderParameters {
public:
  INV_ReaderParameters();
  // A handle on an existing body (the one the reader module is given).
  explicit INV_ReaderParameters(boost::intrusive_ptr<INVImpl_ReaderParameters> body);

  INVImpl_ReaderParameters& INVBody() const noexcept {
    return static_cast<INVImpl_ReaderParameters&>(Body());
  }

};

}  // namespace ferrox
