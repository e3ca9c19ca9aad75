#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of its format's files; this build cannot read them: ReadFile
// throws Base_Exception "FBX_Reader: this format cannot be read in this build".
class FERROX_EXPORT FBX_Reader : public Base_Reader {
public:
  FBX_Reader();
  explicit FBX_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
