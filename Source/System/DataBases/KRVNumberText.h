#pragma once

// Number formatting and parsing for the data model's text and XML forms,
// independent of the process locale (a host may set LC_NUMERIC to a locale
// with a decimal comma; files must still carry a decimal point).

#include <string>
#include <string_view>

#include "Base/KRVExport.h"

namespace KRV::NumberText {

/// Like printf "%.<precision>g".
KW_EXPORT std::string formatGeneral(double value, int precision);
/// Like printf "%.<precision>e".
KW_EXPORT std::string formatScientific(double value, int precision);

/// Parses a double from the start of `text` as a stream extraction does:
/// leading blanks are skipped, an optional sign, then the longest number
/// (Base/KRVDecimalPrefix.h). Underflow gives the correctly rounded value (0
/// or a denormal), overflow the largest double with the sign. Returns the
/// number of characters consumed (0 when no number was found, `value` then
/// unchanged).
KW_EXPORT std::size_t parseDouble(std::string_view text, double& value);
/// The same for a signed 64-bit integer.
KW_EXPORT std::size_t parseInt(std::string_view text, long long& value);
/// The same for an unsigned 64-bit integer (no sign accepted).
KW_EXPORT std::size_t parseUnsigned(std::string_view text, unsigned long long& value);

/// Parses `text` as one double as an XML attribute reader does: true when a
/// number stands at its start; otherwise `value` becomes 0 and the result is false.
KW_EXPORT bool parseDoubleOrZero(std::string_view text, double& value);
/// The same for a float, as a stream extraction into a float reads it
/// (overflow gives the largest float with the sign).
KW_EXPORT bool parseFloatOrZero(std::string_view text, float& value);

/// The C library's atof in the C locale: leading blanks skipped, then decimal
/// or hexadecimal numbers, "inf", "infinity" and "nan" (any letter case, "nan"
/// also with a parenthesised tail); underflow gives 0 or a denormal, overflow
/// an infinity, and a text without a number 0.
KW_EXPORT double parseLikeAtof(const std::string& text);

}  // namespace KRV::NumberText
