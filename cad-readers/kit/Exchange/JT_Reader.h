#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of its format's files; this build cannot read them: ReadFile
// throws Base_Exception "JT_Reader: this format cannot be read in this build".
class FERROX_EXPORT JT_Reader : public Base_Reader {
public:
  JT_Reader();
  explicit JT_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
