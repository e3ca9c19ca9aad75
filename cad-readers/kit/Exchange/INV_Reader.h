#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/INV_ReaderParameters.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// Reads its format through the reader module libFerroxINV.so, loaded from the kit
// core's folder on the first ReadFile. While the module is missing,
// ReadFile throws Base_Exception "INV_Reader: the reader module libFerroxINV.so
// is not installed beside libFerroxCore.so".
class FERROX_EXPORT INV_Reader : public Base_Reader {
public:
  INV_Reader();
  explicit INV_Reader(const INV_ReaderParameters& parameters);
};

}  // namespace ferrox
