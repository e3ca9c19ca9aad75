#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/CATImpl_ReaderParameters.h"
#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox {

// The settings of CAT_Reader; they exist before the module is loaded.
class FERROX_EXPORT CAT_ReaderParameters : public Base_ReaderParameters {
public:
  CAT_ReaderParameters();

  CATImpl_ReaderParameters& CATBody() const noexcept {
    return static_cast<CATImpl_ReaderParameters&>(Body());
  }
  bool ImportHiddenObjects() const noexcept { return CATBody().importHiddenObjects; }
  void SetImportHiddenObjects(bool import) noexcept { CATBody().importHiddenObjects = import; }
};

}  // namespace ferrox
