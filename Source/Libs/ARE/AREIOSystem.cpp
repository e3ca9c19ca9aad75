/*
 * Defines the destructors of both file interfaces out of line.
 */
#include "ARE/AREIOSystem.h"

namespace ARE {

IOStream::~IOStream() = default;
IOSystem::~IOSystem() = default;

}  // namespace ARE
