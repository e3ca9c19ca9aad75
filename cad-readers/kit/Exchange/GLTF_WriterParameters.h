#pragma once

#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// glTF writing settings; Draco compression cannot be written in this build.
class GLTF_WriterParameters : public Base_WriterParameters {
public:
  bool UseDracoCompression() const noexcept { return myDraco; }
  void SetUseDracoCompression(bool use) noexcept { myDraco = use; }

private:
  bool myDraco = false;
};

}  // namespace ferrox
