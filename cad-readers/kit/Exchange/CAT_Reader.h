#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/CAT_ReaderParameters.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// Reads its format through the reader module libFerroxCAT.so, loaded from the kit
// core's folder on the first ReadFile. While the module is missing,
// ReadFile throws Base_Exception "CAT_Reader: the reader module libFerroxCAT.so
// is not installed beside libFerroxCore.so".
class FERROX_EXPORT CAT_Reader : public Base_Reader {
public:
  CAT_Reader();
  explicit CAT_Reader(const CAT_ReaderParameters& parameters);
};

}  // namespace ferrox
