#pragma once

#include <exception>
#include <string>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// The root of the kit's and the readers' exceptions. what() gives the text
// in UTF-8, What() as the kit's string.
class FERROX_EXPORT Base_Exception : public std::exception {
public:
  explicit Base_Exception(const Base_UTF16String& message);
  ~Base_Exception() override;

  const char* what() const noexcept override;
  const Base_UTF16String& What() const noexcept { return myMessage; }

private:
  Base_UTF16String myMessage;
  std::string myUTF8;
};

}  // namespace ferrox
