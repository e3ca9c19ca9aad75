#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// The reader of its format's files; this build cannot read them: ReadFile
// throws Base_Exception "STL_Reader: this format cannot be read in this build".
class FERROX_EXPORT STL_Reader : public Base_Reader {
public:
  STL_Reader();
  explicit STL_Reader(const Base_ReaderParameters& parameters);
};

}  // namespace ferrox
