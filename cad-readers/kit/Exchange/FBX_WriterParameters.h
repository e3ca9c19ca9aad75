#pragma once

#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// FBX writing settings: IsText chooses the ASCII form.
class FBX_WriterParameters : public Base_WriterParameters {
public:
  bool IsText() const noexcept { return myIsText; }
  void SetIsText(bool text) noexcept { myIsText = text; }

private:
  bool myIsText = false;
};

}  // namespace ferrox
