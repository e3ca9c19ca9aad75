#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of glTF/GLB files, in metres: they are imported by the optimiser's format code
// into polygonal representations, one triangle set per material with its
// base colour.
class FERROX_EXPORT GLTF_Reader : public Base_Reader {
public:
  GLTF_Reader();
  explicit GLTF_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
