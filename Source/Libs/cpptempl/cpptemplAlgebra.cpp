/*
 * Evaluates the arithmetic and comparison expressions of templates in two steps. toPostfixNotation
 * turns the infix text into space-separated postfix, and evaluatePostfixNotation reduces that on a
 * stack, looking up operands that are not numbers in the data map. Between operations values
 * travel as text: numberText writes each result and toStrictNumber reads it back. Malformed
 * expressions are reported by throwing TemplateException, and no state is kept between calls.
 */
#include "cpptempl/cpptemplAlgebra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "cpptempl/KRVConditionParser.h"

namespace cpptempl {

namespace {

// Serves both as the set of operator characters and, through its substrings, as the list of
// operators, so the order of the characters matters.
constexpr std::string_view kOperators = "+-/*==!=><<=>=";

bool isOperatorChar(char c) { return kOperators.find(c) != std::string_view::npos; }
bool isParenthesis(char c) { return c == '(' || c == ')'; }
bool isSpace(char c) { return KRV::ConditionGrammar::isSpace(c); }

/// An operator is any non-empty contiguous part of the operator string.
bool isOperator(std::string_view item) { return !item.empty() && kOperators.find(item) != std::string_view::npos; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Comparisons rank with * and /, above + and -, so a sum that is to be compared needs parentheses,
// as in (1 + 2) == 3. Rank 0 is left for character pairs that isOperator accepts but apply
// rejects.
int precedence(std::string_view op) {
  if (op == "+" || op == "-") return 1;
  if (op == "*" || op == "/") return 2;
  if (op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=") return 2;
  return 0;
}

// Chained comparisons group from the right: a < b < c is read as a < (b < c).
bool isRightAssociative(std::string_view op) {
  return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// The value is meaningful only when numeric is set; the text is kept in both cases for string
// comparison.
struct Operand {
  std::string text;
  bool numeric = false;
  float value = 0.0f;
};

// A number is taken literally before any lookup, so a data key that reads as a number cannot be
// reached. Other text is a key, and the value found may itself be numeric: a key holding "3" takes
// part in arithmetic.
Operand resolve(std::string text, const data_map& data) {
  Operand operand;
  if (toStrictNumber(text, operand.value)) {
    operand.numeric = true;
    operand.text = std::move(text);
    return operand;
  }
  operand.text = stringOf(lookupValue(data, text));
  operand.numeric = toStrictNumber(operand.text, operand.value);
  return operand;
}

// Comparisons return 1 or 0, so their results can be used in further arithmetic. Numbers are
// compared by value, which makes 1.0 == 1 true. As soon as one side is not numeric, both are
// compared as text and just == and != are allowed.
float apply(const std::string& op, const Operand& left, const Operand& right) {
  if (left.numeric && right.numeric) {
    const float l = left.value;
    const float r = right.value;
    if (op == "+") return l + r;
    if (op == "-") return l - r;
    if (op == "*") return l * r;
    if (op == "/") return l / r;
    if (op == "<") return l < r ? 1.0f : 0.0f;
    if (op == ">") return l > r ? 1.0f : 0.0f;
    if (op == "<=") return l <= r ? 1.0f : 0.0f;
    if (op == ">=") return l >= r ? 1.0f : 0.0f;
    if (op == "==") return l == r ? 1.0f : 0.0f;
    if (op == "!=") return l == r ? 0.0f : 1.0f;
    throw TemplateException("Unsupported operator:" + op);
  }
  if (op == "==") return left.text == right.text ? 1.0f : 0.0f;
  if (op == "!=") return left.text == right.text ? 0.0f : 1.0f;
  throw TemplateException("Unsupported operator for strings:" + op);
}

}  // namespace

// The whole text must be a number, and value is written only on success. Accepted are "+2", ".5",
// "5." and "1e3"; the empty text, "." and "1e" are refused.
bool toStrictNumber(const std::string& text, float& value) {
  // Plain runs of up to 9 digits are exact as integers.
  if (!text.empty() && text.size() <= 9 &&
      std::all_of(text.begin(), text.end(), [](char c) { return KRV::ConditionGrammar::isDigit(c); })) {
    // Nine digits reach at most 999999999, which fits even a 32-bit long.
    long digits = 0;
    for (const char c : text) digits = digits * 10 + (c - '0');
    value = static_cast<float>(static_cast<double>(digits));
    return true;
  }
  const char* first = text.data();
  const char* last = first + text.size();
  const char* p = first;
  if (p != last && (*p == '+' || *p == '-')) ++p;
  // nan, nan(...), inf, infinity in any case
  if (p != last && !KRV::ConditionGrammar::isDigit(*p) && *p != '.') {
    // Scans again from the start, so the sign is included, and must reach the end, so trailing
    // characters make the text a non-number.
    const char* q = first;
    float special = 0.0f;
    if (!KRV::ConditionGrammar::scanStrictReal(q, last, true, special) || q != last) return false;
    value = special;
    return true;
  }
  bool digits = false;
  while (p != last && KRV::ConditionGrammar::isDigit(*p)) ++p, digits = true;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && KRV::ConditionGrammar::isDigit(*p)) ++p, digits = true;
  }
  if (!digits) return false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != last && (*p == '+' || *p == '-')) ++p;
    const char* exponent = p;
    while (p != last && KRV::ConditionGrammar::isDigit(*p)) ++p;
    if (p == exponent) return false;
  }
  if (p != last) return false;
  const double number = KRV::ConditionGrammar::toDouble(first, last);
  // A number beyond the float range, such as "1e39", is refused rather than turned into infinity.
  // resolve then treats it as a key.
  if (std::fabs(number) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(number);
  return true;
}

// Gives "3" for 3, "0.1" for 0.1 and "1.23457e+06" for 1234567. As evaluation passes results on in
// this form, larger or fractional intermediate results are rounded to six digits. Negative zero
// skips the integer path, which would drop its sign.
std::string numberText(float value) {
  // Whole numbers below 10^6 print as their digits in general notation.
  if (value == std::trunc(value) && std::fabs(value) < 999999.5f && !(value == 0.0f && std::signbit(value)))
    return std::to_string(static_cast<long>(value));
  // "%g" is the default stream formatting: general notation, 6 significant digits.
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Uses an operator stack: "(1 + 2) * 3" becomes "1 2 + 3 * ". Operator characters always cut, so a
// key such as a-b is read as a subtraction.
std::string toPostfixNotation(const std::string& expression) {
  // Cut into items: parentheses, operators of one or two operator characters,
  // and the trimmed operand texts between them.
  std::vector<std::string> items;
  std::string buffer;
  const auto endOperand = [&] {
    const std::string_view operand = trim(buffer);
    if (!operand.empty()) items.emplace_back(operand);
    buffer.clear();
  };
  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    if (isParenthesis(c)) {
      endOperand();
      items.emplace_back(1, c);
    } else if (isOperatorChar(c)) {
      endOperand();
      std::string op(1, c);
      // Takes the second character along, so that "<=" is one item and not "<" followed by "=".
      if (i + 1 < expression.size() && isOperatorChar(expression[i + 1])) op += expression[++i];
      items.push_back(std::move(op));
    } else {
      buffer += c;
    }
  }
  endOperand();

  std::string output;
  std::vector<std::string> stack;
  for (std::string& item : items) {
    if (item == "(") {
      stack.push_back(std::move(item));
    } else if (item == ")") {
      for (;;) {
        if (stack.empty())
          throw TemplateException(
              "The algebraic string contains mismatched parentheses (missing a left parenthesis).");
        if (stack.back() == "(") break;
        output += stack.back();
        output += ' ';
        stack.pop_back();
      }
      // Drops the left parenthesis that ended the loop; parentheses never reach the output.
      stack.pop_back();
    } else if (isOperator(item)) {
      const int itemPrecedence = precedence(item);
      const bool right = isRightAssociative(item);
      // Operators already stacked that must run first are written out before the new one is
      // pushed. For "8 - 3 - 2" the first minus leaves the stack when the second arrives, giving
      // "8 3 - 2 - " and thus 3.
      while (!stack.empty() && stack.back() != "(") {
        const int top = precedence(stack.back());
        if (!((!right && itemPrecedence <= top) || (right && itemPrecedence < top))) break;
        output += stack.back();
        output += ' ';
        stack.pop_back();
      }
      stack.push_back(std::move(item));
    } else {
      output += item;
      output += ' ';
    }
  }
  while (!stack.empty()) {
    if (stack.back() == "(")
      throw TemplateException("The algebraic string contains mismatched parentheses (extra left parenthesis).");
    output += stack.back();
    output += ' ';
    stack.pop_back();
  }
  return output;
}

// Expects the output of toPostfixNotation. For "1 2 + 3 * " the stack goes from 1, 2 to 3, then 3,
// 3 and finally 9.
float evaluatePostfixNotation(const std::string& postfix, const data_map& data) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < postfix.size()) {
    while (i < postfix.size() && isSpace(postfix[i])) ++i;
    const std::size_t start = i;
    while (i < postfix.size() && !isSpace(postfix[i])) ++i;
    if (i > start) items.emplace_back(postfix, start, i - start);
  }

  std::vector<std::string> stack;
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::string& item = items[k];
    if (!isOperator(item)) {
      stack.push_back(std::move(item));
      continue;
    }
    if (stack.size() < 2) {
      std::cout << "Token now:" << item << " on stack:";
      if (!stack.empty()) std::cout << stack.back();
      std::cout << '\n';
      for (std::size_t rest = k + 1; rest < items.size(); ++rest) std::cout << "comming up:" << items[rest] << '\n';
      std::cout.flush();
      throw TemplateException(
          "The algebraic string has not sufficient values in the expression for the number of operators.");
    }
    // The right operand was pushed last and so comes off first; the order matters for - and / and
    // the ordering comparisons.
    std::string rightText = std::move(stack.back());
    stack.pop_back();
    std::string leftText = std::move(stack.back());
    stack.pop_back();
    const Operand right = resolve(std::move(rightText), data);
    const Operand left = resolve(std::move(leftText), data);
    stack.push_back(numberText(apply(item, left, right)));
  }
  // Also catches an empty expression, which leaves nothing on the stack.
  if (stack.size() != 1) throw TemplateException("The input has too many values for the number of operators.");

  float value = 0.0f;
  // A lone operand never went through resolve, so it is interpreted here: as a number, then as a
  // key with a numeric value. A key holding other text counts as 1 because it exists.
  if (toStrictNumber(stack.front(), value)) return value;
  if (toStrictNumber(stringOf(lookupValue(data, stack.front())), value)) return value;
  return data.has(stack.front()) ? 1.0f : 0.0f;
}

}  // namespace cpptempl
