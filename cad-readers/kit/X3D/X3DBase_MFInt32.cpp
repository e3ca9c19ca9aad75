/*
 * Defines the integer list node's destructor out of line, keeping its virtual table here.
 */
#include "kit/X3D/X3DBase_MFInt32.h"

namespace ferrox {

X3DBase_MFInt32::~X3DBase_MFInt32() = default;

}  // namespace ferrox
