#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of STL files (ASCII and binary), unitless: they are imported by the optimiser's format code
// into polygonal representations, one triangle set per material with its
// base colour.
class FERROX_EXPORT STL_Reader : public Base_Reader {
public:
  STL_Reader();
  explicit STL_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
