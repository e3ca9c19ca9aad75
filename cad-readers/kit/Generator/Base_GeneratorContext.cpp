/*
 * Defines the virtual destructor through which derived contexts can be destroyed.
 */
#include "kit/Generator/Base_GeneratorContext.h"

namespace ferrox::internal {

Base_GeneratorContext::~Base_GeneratorContext() = default;

}  // namespace ferrox::internal
