#pragma once

#include <string>

#include <boost/utility/string_view.hpp>

namespace ferrox::internal {

// The number readers of the 3DXML reader: the syntax and results of strtol,
// strtoul, strtof and strtod in the C locale, whatever the process's locale.
//
// The view readers skip leading spaces (0x20 only), convert, store the value
// and move the view past what the conversion consumed, never past its end.
// They return true only when the conversion consumed at least one character;
// text that begins no number stores the conversion's 0, leaves the view where
// it was and returns false, so that every list loop ends there. An empty or
// all-space view returns false, becomes empty and leaves the target alone.
//
// The whole-string readers convert from the first non-space character and
// store the result (digits followed by letters give the digits, a letter
// gives 0); a string of spaces only leaves the target unchanged, which the
// unsigned reader reports as false. The int readers keep the low 32 bits of
// the long result; the unsigned reader wraps a minus sign as strtoul does.
class DS3DXMLRM_XmlAtomicParser {
public:
  static bool Parse(boost::string_view& view, int& value);
  static bool Parse(boost::string_view& view, unsigned long& value);
  static bool Parse(boost::string_view& view, float& value);
  static bool Parse(boost::string_view& view, double& value);

  static void Parse(const std::string& text, int& value);
  static bool Parse(const std::string& text, unsigned long& value);
  static void Parse(const std::string& text, float& value);
  static void Parse(const std::string& text, double& value);
};

}  // namespace ferrox::internal
