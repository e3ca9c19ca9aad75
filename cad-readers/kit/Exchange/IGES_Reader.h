#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// Reads IGES files (".igs", ".iges") with their product structure, names,
// colours and placements into B-rep representations, from the unit the file
// declares into the one asked for (millimetres by default). The reading is
// the IGES module's (libFerroxIGES.so beside libFerroxCore.so, loaded on the
// first read, like the reader modules).
class FERROX_EXPORT IGES_Reader : public Base_Reader {
public:
  IGES_Reader();
  explicit IGES_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
