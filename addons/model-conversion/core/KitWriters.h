#pragma once
// The kit's writer for a writer class name, made with the kit's allocator and
// configured for the conversion: metres, no Draco compression, binary FBX,
// polygons only in JT, and the preferred level of detail where the format
// chooses one.

#include <string>

#include "KitObject.h"
#include "kit/Exchange/Base_Writer.h"

namespace orv {

// Empty for a name that is not one of the kit's writer classes.
KitPointer<ferrox::Base_Writer> createKitWriter(const std::string& className, unsigned preferredLOD);

} // namespace orv
