#pragma once

#include <memory>

#include "kit/Exchange/Base_Reader_Private.h"

namespace ferrox {

// The implementation behind the public readers of mesh formats that the
// optimiser's format registry imports (glTF/GLB, OBJ, STL, PLY, FBX): the
// mesh format module's reader, made when the first file is read (the
// module's createReader, Exchange_MeshFormatInterface.h, for the
// arguments). Reading throws Base_Exception when the module is missing or
// refused.
class Exchange_MeshFormatReader {
public:
  static std::unique_ptr<Base_Reader_Private> Create(const char* className, const char* extensions,
                                                     double millimetresPerUnit, bool yUp);
};

}  // namespace ferrox
