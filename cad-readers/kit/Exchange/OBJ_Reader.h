#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of OBJ files (with their MTL materials), unitless: they are imported by the optimiser's format code
// into polygonal representations, one triangle set per material with its
// base colour.
class FERROX_EXPORT OBJ_Reader : public Base_Reader {
public:
  OBJ_Reader();
  explicit OBJ_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
