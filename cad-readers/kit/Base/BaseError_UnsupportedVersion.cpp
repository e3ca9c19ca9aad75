/*
 * Joins the three version texts into one message for the base exception and keeps a copy of each,
 * so that a catcher can read them separately without taking the message apart.
 */
#include "kit/Base/BaseError_UnsupportedVersion.h"

namespace ferrox {

BaseError_UnsupportedVersion::BaseError_UnsupportedVersion(const Base_UTF16String& found,
                                                           const Base_UTF16String& lowest,
                                                           const Base_UTF16String& highest)
    : Base_Exception(Base_UTF16String("Unsupported version ") + found + " (supported: " + lowest + " to " +
                     highest + ")"),
      myFound(found),
      myLowest(lowest),
      myHighest(highest) {}

BaseError_UnsupportedVersion::~BaseError_UnsupportedVersion() = default;

}  // namespace ferrox
