#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// Reads VRML 2.0 files (".wrl", ".vrml"), in metres, into one part whose
// polygonal representation holds one triangle set per shape of the scene
// with its colour: the scene's faces carry triangulations, not surfaces.
class FERROX_EXPORT VRML_Reader : public Base_Reader {
public:
  VRML_Reader();
  explicit VRML_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
