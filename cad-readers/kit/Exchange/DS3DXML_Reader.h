#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/DS3DXML_ReaderParameters.h"
#include "kit/Exchange/Base_Reader.h"

namespace ferrox {

// Reads its format through the reader module libFerroxDS3DXML.so, loaded from the kit
// core's folder on the first ReadFile. While the module is missing,
// ReadFile throws Base_Exception "DS3DXML_Reader: the reader module libFerroxDS3DXML.so
// is not installed beside libFerroxCore.so".
class FERROX_EXPORT DS3DXML_Reader : public Base_Reader {
public:
  DS3DXML_Reader();
  explicit DS3DXML_Reader(const DS3DXML_ReaderParameters& parameters);
};

}  // namespace ferrox
