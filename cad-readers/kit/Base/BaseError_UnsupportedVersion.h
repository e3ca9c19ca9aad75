#pragma once

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Export.h"

namespace ferrox {

// A file of a version the reader does not read. The three texts pass
// through unchanged ("V5R15", "V5R16", "V5R33"); the message is
// "Unsupported version <found> (supported: <lowest> to <highest>)".
class FERROX_EXPORT BaseError_UnsupportedVersion : public Base_Exception {
public:
  BaseError_UnsupportedVersion(const Base_UTF16String& found, const Base_UTF16String& lowest,
                               const Base_UTF16String& highest);
  ~BaseError_UnsupportedVersion() override;

  const Base_UTF16String& Found() const noexcept { return myFound; }
  const Base_UTF16String& Lowest() const noexcept { return myLowest; }
  const Base_UTF16String& Highest() const noexcept { return myHighest; }

private:
  Base_UTF16String myFound;
  Base_UTF16String myLowest;
  Base_UTF16String myHighest;
};

}  // namespace ferrox
