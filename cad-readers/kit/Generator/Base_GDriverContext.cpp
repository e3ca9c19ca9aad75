/*
 * Defines the virtual destructor out of line, for derived contexts too.
 */
#include "kit/Generator/Base_GDriverContext.h"

namespace ferrox::internal {

Base_GDriverContext::~Base_GDriverContext() = default;

}  // namespace ferrox::internal
