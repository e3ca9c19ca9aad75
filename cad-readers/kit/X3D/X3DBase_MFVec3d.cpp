/*
 * Defines the vector list node's destructor out of line, keeping its virtual table here.
 */
#include "kit/X3D/X3DBase_MFVec3d.h"

namespace ferrox {

X3DBase_MFVec3d::~X3DBase_MFVec3d() = default;

}  // namespace ferrox
