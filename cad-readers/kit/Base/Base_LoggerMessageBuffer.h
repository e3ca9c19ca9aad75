#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_LoggerMessageConverter.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Builds the text of one log line from its parts, each turned into text by
// Base_LoggerMessageConverter:
//   Base_LoggerMessageBuffer buffer;
//   buffer << "Failed to parse file " << path << " due to: " << error.What();
//   logger.ForcedLog(Base_Logger::Error, buffer.Text(), {__FILE__, __func__, __LINE__});
class FERROX_EXPORT Base_LoggerMessageBuffer {
public:
  template <typename T>
  Base_LoggerMessageBuffer& operator<<(const T& value) {
    myText += Base_LoggerMessageConverter::Convert(value);
    return *this;
  }
  Base_LoggerMessageBuffer& operator<<(const char* utf8) {
    myText += Base_UTF16String(utf8);
    return *this;
  }

  const Base_UTF16String& Text() const noexcept { return myText; }
  void Clear() noexcept { myText = Base_UTF16String(); }

private:
  Base_UTF16String myText;
};

}  // namespace ferrox
