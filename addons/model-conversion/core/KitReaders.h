#pragma once
// The kit's reader for a reader class name, made with the kit's allocator and
// configured for the conversion: PMI read, the model in metres (the JT reader
// keeps its unit and converts on first need), STEP's advanced B-rep
// preferred.

#include <string>

#include "KitObject.h"
#include "kit/Exchange/Base_Reader.h"

namespace orv {

// Empty for a name that is not one of the kit's reader classes.
KitPointer<ferrox::Base_Reader> createKitReader(const std::string& className);

} // namespace orv
