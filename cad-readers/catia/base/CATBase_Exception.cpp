/*
 * Hands the message unchanged to the kit's exception, adding no state.
 */
#include "base/CATBase_Exception.h"

namespace ferrox::internal {

CATBase_Exception::CATBase_Exception(const ferrox::Base_UTF16String& message)
    : ferrox::Base_Exception(message)
{
}

} // namespace ferrox::internal
