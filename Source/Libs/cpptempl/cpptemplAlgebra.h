#pragma once

// Algebraic expressions of variable tags ({{ a + 1 }}): converted to postfix
// notation with the shunting-yard method and evaluated on a stack of value
// texts. Numbers are single-precision floats and pass through their
// six-significant-digit text after every operation.

#include <string>

#include "cpptempl/cpptemplData.h"

namespace cpptempl {

/// "a + b * c" -> "a b c * + " (items separated by one blank, one after the last).
KW_EXPORT std::string toPostfixNotation(const std::string& expression);

/// Evaluates postfix notation; operands are numbers, quoted literals or names
/// looked up in `data`.
KW_EXPORT float evaluatePostfixNotation(const std::string& postfix, const data_map& data);

/// True when the whole text is one number in the C locale's stream syntax
/// (or nan/inf/infinity); `value` receives it.
KW_EXPORT bool toStrictNumber(const std::string& text, float& value);

/// The float as a default-formatted stream writes it (6 significant digits).
KW_EXPORT std::string numberText(float value);

}  // namespace cpptempl
