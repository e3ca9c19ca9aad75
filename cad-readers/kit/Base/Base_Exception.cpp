/*
 * Converts the message to UTF-8 once, at construction, so that what() only returns a stored
 * pointer.
 */
#include "kit/Base/Base_Exception.h"

namespace ferrox {

Base_Exception::Base_Exception(const Base_UTF16String& message)
    : myMessage(message), myUTF8(message.ToUTF8().String()) {}

Base_Exception::~Base_Exception() = default;

const char* Base_Exception::what() const noexcept { return myUTF8.c_str(); }

}  // namespace ferrox
