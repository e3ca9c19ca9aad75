#pragma once

#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// OBJ writing settings: ToGenerateMtlFile (true) writes the colours into a
// ".mtl" file beside the ".obj".
class OBJ_WriterParameters : public Base_WriterParameters {
public:
  bool ToGenerateMtlFile() const noexcept { return myMtl; }
  void SetToGenerateMtlFile(bool generate) noexcept { myMtl = generate; }

private:
  bool myMtl = true;
};

}  // namespace ferrox
