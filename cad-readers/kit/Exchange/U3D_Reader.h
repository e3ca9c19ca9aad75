#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of its format's files; this build cannot read them: ReadFile
// throws Base_Exception "U3D_Reader: this format cannot be read in this build".
class FERROX_EXPORT U3D_Reader : public Base_Reader {
public:
  U3D_Reader();
  explicit U3D_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
