/*
 * Hands the message to the base exception unchanged and adds no state.
 */
#include "kit/Base/BaseError_UnexpectedFormat.h"

namespace ferrox {

BaseError_UnexpectedFormat::BaseError_UnexpectedFormat(const Base_UTF16String& message)
    : Base_Exception(message) {}

BaseError_UnexpectedFormat::~BaseError_UnexpectedFormat() = default;

}  // namespace ferrox
