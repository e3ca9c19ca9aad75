#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of FBX files (binary and ASCII), with the numbers as the file has them: they are imported by the optimiser's format code
// into polygonal representations, one triangle set per material with its
// base colour.
class FERROX_EXPORT FBX_Reader : public Base_Reader {
public:
  FBX_Reader();
  explicit FBX_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
