/*
 * Builds the malformed-input exception from a fixed default text or a given message, and offers a
 * function that throws it.
 */
#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

CATRM_InvalidSource::CATRM_InvalidSource()
    : CATBase_Exception(ferrox::Base_UTF16String("Invalid source"))
{
}

CATRM_InvalidSource::CATRM_InvalidSource(const ferrox::Base_UTF16String& message)
    : CATBase_Exception(message)
{
}

void RaiseInvalidSource(std::string message)
{
    throw CATRM_InvalidSource(ferrox::Base_UTF16String(message));
}

} // namespace ferrox::internal
