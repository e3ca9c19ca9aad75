/*
 * Defines the destructor of the stream factory interface out of line.
 */
#include "kit/Exchange/Base_StreamProviderFactory.h"

namespace ferrox {

Base_StreamProviderFactory::~Base_StreamProviderFactory() = default;

}  // namespace ferrox
