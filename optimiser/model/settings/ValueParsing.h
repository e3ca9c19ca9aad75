#pragma once
// Whole-text conversions of setting values and command-line numbers, in the
// number syntax of the classic C locale. On failure the parsers return false
// and leave the output unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tsnio::utils {

// "true"/"false" in any case with white space around them; otherwise the
// untrimmed text must be zeros ending in '0' or '1', with an optional leading
// '+' (or '-' when it ends in '0'): "0001" and "+1" are true, "-0" false.
bool parseBool(std::string_view text, bool& value);

// An optional sign and decimal digits, the whole text, within int32.
bool parseInt(std::string_view text, std::int32_t& value);

// A decimal number ([sign] digits [. digits] [exponent], also ".5" and "1."),
// or, with an optional sign, "nan", "nan(<any text>)", "inf" or "infinity" in
// any letter case. Nothing else may follow; a number beyond the double range
// fails, one below the smallest denormal reads as (signed) zero.
bool parseDouble(std::string_view text, double& value);

} // namespace tsnio::utils

namespace tsnx {

// Appends the white-space separated numbers of the text to the list, up to the
// first text that does not read as a number (the rest is ignored).
void parseNumberList(const std::string& text, std::vector<double>& numbers);

} // namespace tsnx
