#pragma once

// The longest prefix of a text that has the form of a decimal number, read
// independently of the process locale (a host may set LC_NUMERIC to a locale
// with a decimal comma). The form is an optional sign, then digits with an
// optional fraction or a fraction alone, then an optional exponent that has
// digits: "12abc" reads 12, "2e" and "2e+" read 2, "-.5x" reads -0.5, while
// "abc", "." and "inf" hold no number.

#include <cstddef>
#include <string_view>

#include "Base/KRVExport.h"

namespace KRV::DecimalPrefix {

/// Length of the number starting at text[pos]; 0 when none starts there.
KW_EXPORT std::size_t length(std::string_view text, std::size_t pos);

/// Reads the number starting at text[pos] and moves pos past it; false, with
/// value and pos untouched, when none starts there. A number beyond the
/// type's range reads as infinity with its sign.
KW_EXPORT bool read(std::string_view text, std::size_t& pos, float& value);
KW_EXPORT bool read(std::string_view text, std::size_t& pos, double& value);

}  // namespace KRV::DecimalPrefix
