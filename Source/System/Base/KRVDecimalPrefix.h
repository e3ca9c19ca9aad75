#pragma once

// The SDK's one reader of decimal numbers in text, independent of the process
// locale (a host may set LC_NUMERIC to a locale with a decimal comma). It
// reads the longest prefix of a text that has the form of a decimal number:
// an optional sign, then digits with an optional fraction or a fraction alone,
// then an optional exponent that has digits: "12abc" reads 12, "2e" and "2e+"
// read 2, "-.5x" reads -0.5, while "abc", "." and "inf" hold no number.
//
// The value is the correctly rounded one, also for a number below the type's
// smallest normal magnitude (0 or a denormal, as strtod and stream extraction
// give it). A number beyond the type's range reads either as infinity with its
// sign (as strtod reads it) or as the largest finite value with its sign (as a
// standard stream extraction stores it); the caller picks the rule its format
// follows.

#include <cstddef>
#include <string_view>

#include "Base/KRVExport.h"

namespace KRV::DecimalPrefix {

/// What a number beyond the type's range reads as.
enum class Overflow {
  Infinity,       ///< +-infinity, as strtod gives
  LargestFinite,  ///< +-the largest finite value, as a stream extraction gives
};

/// Length of the number starting at text[pos]; 0 when none starts there.
KW_EXPORT std::size_t length(std::string_view text, std::size_t pos);

/// Reads the number starting at text[pos] and moves pos past it; false, with
/// value and pos untouched, when none starts there.
KW_EXPORT bool read(std::string_view text, std::size_t& pos, float& value, Overflow overflow = Overflow::Infinity);
KW_EXPORT bool read(std::string_view text, std::size_t& pos, double& value, Overflow overflow = Overflow::Infinity);

}  // namespace KRV::DecimalPrefix
