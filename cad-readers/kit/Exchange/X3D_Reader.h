#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of its format's files; this build cannot read them: ReadFile
// throws Base_Exception "X3D_Reader: this format cannot be read in this build".
class FERROX_EXPORT X3D_Reader : public Base_Reader {
public:
  X3D_Reader();
  explicit X3D_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
