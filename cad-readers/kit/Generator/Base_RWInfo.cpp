/*
 * Gives the polymorphic base its single out-of-line definition.
 */
#include "kit/Generator/Base_RWInfo.h"

namespace ferrox::internal {

// As the key function, it anchors the vtable here.
Base_RWInfo::~Base_RWInfo() = default;

}  // namespace ferrox::internal
