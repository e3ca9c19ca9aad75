#pragma once

// Boolean conditions over named parameters, shared by the template engine's
// if/elif statements and the pipeline's if-action. ConditionParser<P> parses a
// text into an expression tree once and evaluates it as often as needed; the
// parameter parser P says what a parameter name looks like and how its value is
// read.
//
// The grammar is a parsing expression grammar (ordered choice: the first
// alternative that matches wins, an inner rule is never asked for a second
// way to match), written as a recursive-descent parser with a depth limit.
// The parser is a packrat parser: the outcome of every rule at every text
// position is remembered, so an alternative that failed is never parsed again
// when another alternative starts the same way (a parenthesis opens both a
// boolean and a numeric group), and parsing time stays polynomial in the
// length of the text instead of doubling with every open parenthesis.
// White space is skipped before every literal and sub-rule; literals are plain
// character sequences without word boundaries ("nothing" is not(hing)).
//
//   expression  = orExpr
//   orExpr      = andExpr ("||" | "or") orExpr | andExpr
//   andExpr     = notExpr ("&&" | "and") andExpr | notExpr
//   notExpr     = ("!" | "not") > boolPrimary | boolPrimary      (">" = expectation)
//   boolPrimary = definedTest | "(" expression ")" | comparison | boolLiteral | boolParameter
//   comparison  = sum ("==" | "!=" | "<" | "<=" | ">" | ">=") sum
//   boolLiteral = "true" | "True" | "1" | "false" | "False" | "0"
//   definedTest = "defined" "(" name ")"
//   sum         = sumTail "+" sum | sumTail
//   sumTail     = product sumTail | product          (juxtaposition adds: "5 -3" is 2)
//   product     = quotient "*" product | quotient
//   quotient    = unary "/" quotient | unary
//   unary       = "+" numPrimary | "-" numPrimary | "abs" numPrimary | numPrimary
//   numPrimary  = "(" sum ")" | strictReal | int32 | name
//
// What P must provide:
//   P::Context                      pointer type copied into every leaf; P::context() returns it
//   static bool P::parseName(const char*& first, const char* last, std::string& name)
//                                   the name rule (a lexeme; advances `first` only on success)
//   P::Evaluator<bool>, P::Evaluator<KRV::ConditionNumber>, P::DefinedEvaluator
//                                   leaves built from (context, name) with a const evaluate()
//   static constexpr bool P::kRequireFullMatch
//                                   true: the whole text must be one condition;
//                                   false: text after the condition is ignored
//   static constexpr bool P::kExponentWithoutPointIsReal
//                                   true: "1e3" is the real 1000; false: reals need a '.'
//   static bool P::parseDefinedName(const char*& first, const char* last, std::string& name)
//                                   optional: what "defined(...)" takes; parseName when absent

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <locale.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "Base/KRVLog.h"

namespace KRV {

/// A numeric value of a condition: a 32-bit integer or a 32-bit float.
using ConditionNumber = std::variant<std::int32_t, float>;

namespace ConditionGrammar {

inline bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool matchNoCase(const char* p, const char* last, const char* word) {
  for (; *word; ++word, ++p)
    if (p == last || std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
  return true;
}

/// Converts a scanned number text in the C locale, whatever the process locale is.
inline double toDouble(const char* first, const char* last) {
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  const std::size_t length = static_cast<std::size_t>(last - first);
  char buffer[64];
  if (length < sizeof buffer) {
    std::memcpy(buffer, first, length);
    buffer[length] = '\0';
    return strtod_l(buffer, nullptr, cLocale);
  }
  const std::string text(first, last);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

/// A real number in strict form at `first`: an optional sign, then digits with a
/// decimal point (digits on at least one side) and an optional exponent, or
/// (when `exponentWithoutPoint`) digits with an exponent; or nan, nan(...), inf,
/// infinity in any letter case. A value beyond the float range is no match.
/// Advances `first` only on a match.
inline bool scanStrictReal(const char*& first, const char* last, bool exponentWithoutPoint, float& value) {
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  while (p != last && isDigit(*p)) ++p;
  const bool gotNumber = p != digits;
  if (!gotNumber) {
    if (matchNoCase(p, last, "nan")) {
      p += 3;
      if (p != last && *p == '(') {
        const char* close = p;
        while (++close != last && *close != ')') {
        }
        if (close == last) return false;
        p = close + 1;
      }
      value = negative ? -std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::quiet_NaN();
      first = p;
      return true;
    }
    if (matchNoCase(p, last, "inf")) {
      p += 3;
      if (matchNoCase(p, last, "inity")) p += 5;
      value = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
      first = p;
      return true;
    }
  }
  bool gotPoint = false;
  if (p != last && *p == '.') {
    ++p;
    const char* fraction = p;
    while (p != last && isDigit(*p)) ++p;
    if (p == fraction && !gotNumber) return false;
    gotPoint = true;
  } else if (!gotNumber) {
    return false;
  }
  bool gotExponent = false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* exponentDigits = q;
    while (q != last && isDigit(*q)) ++q;
    if (q != exponentDigits) {
      p = q;
      gotExponent = true;
    }
  }
  if (!gotPoint && !(gotExponent && exponentWithoutPoint)) return false;
  const double number = toDouble(first, p);
  if (std::fabs(number) > std::numeric_limits<float>::max()) return false;
  value = static_cast<float>(number);
  first = p;
  return true;
}

/// An optional sign and decimal digits that fit a signed 32-bit integer.
inline bool scanInt32(const char*& first, const char* last, std::int32_t& value) {
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* digits = p;
  std::int64_t magnitude = 0;
  const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
  while (p != last && isDigit(*p)) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) return false;
    ++p;
  }
  if (p == digits) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  first = p;
  return true;
}

}  // namespace ConditionGrammar

/// A node of the recursive expression tree. Nodes never change once built, so
/// copies share them: a remembered parse result is handed out without copying
/// its subtree.
template <typename T>
class ConditionNode {
 public:
  ConditionNode(std::in_place_t, T&& value) : m_ptr(std::make_shared<const T>(std::move(value))) {}
  const T& operator*() const { return *m_ptr; }
  const T* operator->() const { return m_ptr.get(); }

 private:
  std::shared_ptr<const T> m_ptr;
};

template <typename P>
class ConditionParserImpl {
 public:
  // Operator tags of the tree's nodes.
  struct Op_not {};
  struct Op_and {};
  struct Op_or {};
  struct Op_eq {};
  struct Op_neq {};
  struct Op_smaller {};
  struct Op_smallerOrEq {};
  struct Op_greater {};
  struct Op_greaterOrEq {};
  struct Op_pos {};
  struct Op_neg {};
  struct Op_abs {};
  struct Op_plus {};
  struct Op_time {};
  struct Op_div {};

  template <typename Op>
  struct Unop;
  template <typename Op>
  struct Binop;

  using BoolEvaluator = typename P::template Evaluator<bool>;
  using NumEvaluator = typename P::template Evaluator<ConditionNumber>;
  using DefinedEvaluator = typename P::DefinedEvaluator;

  using BoolExpr = std::variant<bool, ConditionNode<Unop<Op_not>>, ConditionNode<Binop<Op_and>>,
                                ConditionNode<Binop<Op_or>>, ConditionNode<Binop<Op_eq>>,
                                ConditionNode<Binop<Op_neq>>, ConditionNode<Binop<Op_smaller>>,
                                ConditionNode<Binop<Op_smallerOrEq>>, ConditionNode<Binop<Op_greater>>,
                                ConditionNode<Binop<Op_greaterOrEq>>, BoolEvaluator, DefinedEvaluator>;
  using NumExpr = std::variant<std::int32_t, float, ConditionNode<Unop<Op_pos>>, ConditionNode<Unop<Op_neg>>,
                               ConditionNode<Unop<Op_abs>>, ConditionNode<Binop<Op_plus>>,
                               ConditionNode<Binop<Op_time>>, ConditionNode<Binop<Op_div>>, NumEvaluator>;

  template <typename Op>
  static constexpr bool isBoolOperand = std::is_same_v<Op, Op_not> || std::is_same_v<Op, Op_and> ||
                                        std::is_same_v<Op, Op_or>;
  template <typename Op>
  using Operand = std::conditional_t<isBoolOperand<Op>, BoolExpr, NumExpr>;

  template <typename Node>
  static ConditionNode<Node> makeNode(Node&& node) {
    return ConditionNode<Node>(std::in_place, std::move(node));
  }

  template <typename Op>
  struct Unop {
    Operand<Op> operand;
  };
  template <typename Op>
  struct Binop {
    Operand<Op> left;
    Operand<Op> right;
  };

  /// Rule frames one parse may open; bounds the stack of parsing, evaluating
  /// and destroying the tree whatever the text is.
  static constexpr int kMaxDepth = 400;

  explicit ConditionParserImpl(const P& parameters) : m_parameters(parameters), m_tree(false) {}

  /// Parses `text` into the tree; see the grammar above for what matches.
  bool parse(const std::string& text) {
    Grammar grammar(m_parameters, text.data(), text.data() + text.size());
    BoolExpr tree(false);
    bool matched = false;
    try {
      matched = grammar.expression(tree);
    } catch (const ExpectationFailure& failure) {
      std::cerr << "expectation_failure at '" << std::string(failure.where, grammar.end) << "'\n";
      return false;
    } catch (const DepthExceeded&) {
      KRV_LOG(LOG_ERROR, "Source/Libs/cpptempl/KRVConditionParser",
              "ConditionParser: the condition is nested too deeply to be parsed: %s\n", text.c_str());
      return false;
    }
    if (!matched) return false;
    if constexpr (P::kRequireFullMatch) {
      grammar.skip();
      if (grammar.pos != grammar.end) return false;
    }
    m_tree = std::move(tree);
    return true;
  }

  bool evaluate() const { return evalBool(m_tree); }

 private:
  struct ExpectationFailure {
    const char* where;
  };
  struct DepthExceeded {};

  struct Grammar {
    Grammar(const P& parameters, const char* first, const char* last)
        : parameters(parameters), begin(first), pos(first), end(last) {}

    const P& parameters;
    const char* begin;
    const char* pos;
    const char* end;
    int depth = 0;
    int peak = 0;  // the deepest frame opened since the innermost remembered rule began

    struct Frame {
      explicit Frame(Grammar& grammar) : m_depth(grammar.depth) {
        if (++m_depth > kMaxDepth) throw DepthExceeded{};
        if (m_depth > grammar.peak) grammar.peak = m_depth;
      }
      ~Frame() { --m_depth; }
      int& m_depth;
    };

    // The rules whose outcomes are remembered per text position.
    enum class Rule : std::size_t {
      orExpr, andExpr, notExpr, boolPrimary, comparison,
      sum, sumTail, product, quotient, unary, numPrimary, count
    };

    // What a rule did at one position: whether it matched, where it left the
    // position (also when it failed) and how many frames it opened below its
    // caller, so that a remembered outcome still meets the depth limit exactly
    // as parsing it again would.
    template <typename Tree>
    struct Outcome {
      bool matched;
      const char* end;
      int framesNeeded;
      Tree tree;
    };
    template <typename Tree>
    using Memo = std::unordered_map<std::size_t, Outcome<Tree>>;

    Memo<BoolExpr> boolMemo;
    Memo<NumExpr> numMemo;

    Memo<BoolExpr>& memoFor(BoolExpr*) { return boolMemo; }
    Memo<NumExpr>& memoFor(NumExpr*) { return numMemo; }
    static BoolExpr emptyTree(BoolExpr*) { return BoolExpr(false); }
    static NumExpr emptyTree(NumExpr*) { return NumExpr(0); }

    // Runs `body` (a rule without memory) at the current position once; later
    // calls at the same position replay its outcome. A rule that fails leaves
    // `out` untouched, as the bodies do. The remembered trees share their
    // nodes with the trees handed out, so a replay copies no subtree.
    template <typename Tree, typename Body>
    bool remembered(Rule rule, Tree& out, Body body) {
      Memo<Tree>& memo = memoFor(static_cast<Tree*>(nullptr));
      const std::size_t key =
          static_cast<std::size_t>(pos - begin) * static_cast<std::size_t>(Rule::count) + static_cast<std::size_t>(rule);
      if (const auto known = memo.find(key); known != memo.end()) {
        const Outcome<Tree>& outcome = known->second;
        if (depth + outcome.framesNeeded > kMaxDepth) throw DepthExceeded{};
        if (depth + outcome.framesNeeded > peak) peak = depth + outcome.framesNeeded;
        pos = outcome.end;
        if (outcome.matched) out = outcome.tree;
        return outcome.matched;
      }
      const int outerPeak = peak;
      const int startDepth = depth;
      peak = depth;
      Tree tree = emptyTree(static_cast<Tree*>(nullptr));
      const bool matched = (this->*body)(tree);
      const int framesNeeded = peak - startDepth;
      if (outerPeak > peak) peak = outerPeak;
      if (matched) out = tree;
      memo.emplace(key, Outcome<Tree>{matched, pos, framesNeeded, std::move(tree)});
      return matched;
    }

    void skip() {
      while (pos != end && ConditionGrammar::isSpace(*pos)) ++pos;
    }
    bool lit(const char* word) {
      skip();
      const char* p = pos;
      for (; *word; ++word, ++p)
        if (p == end || *p != *word) return false;
      pos = p;
      return true;
    }
    bool name(std::string& out) {
      skip();
      return P::parseName(pos, end, out);
    }

    bool expression(BoolExpr& out) { return orExpr(out); }

    // A right-recursive chain "first (op rest)?" where rest is the same rule:
    // the first operand is parsed once and reused when the operator part fails.
    bool orExpr(BoolExpr& out) { return remembered(Rule::orExpr, out, &Grammar::orExprRule); }
    bool orExprRule(BoolExpr& out) {
      Frame frame(*this);
      BoolExpr left(false);
      if (!andExpr(left)) return false;
      const char* save = pos;
      BoolExpr right(false);
      if ((lit("||") || lit("or")) && orExpr(right)) {
        out = makeNode(Binop<Op_or>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    bool andExpr(BoolExpr& out) { return remembered(Rule::andExpr, out, &Grammar::andExprRule); }
    bool andExprRule(BoolExpr& out) {
      Frame frame(*this);
      BoolExpr left(false);
      if (!notExpr(left)) return false;
      const char* save = pos;
      BoolExpr right(false);
      if ((lit("&&") || lit("and")) && andExpr(right)) {
        out = makeNode(Binop<Op_and>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    bool notExpr(BoolExpr& out) { return remembered(Rule::notExpr, out, &Grammar::notExprRule); }
    bool notExprRule(BoolExpr& out) {
      Frame frame(*this);
      const char* save = pos;
      if (lit("!") || lit("not")) {
        BoolExpr operand(false);
        if (!boolPrimary(operand)) {
          skip();
          throw ExpectationFailure{pos};
        }
        out = makeNode(Unop<Op_not>{std::move(operand)});
        return true;
      }
      pos = save;
      return boolPrimary(out);
    }

    bool boolPrimary(BoolExpr& out) { return remembered(Rule::boolPrimary, out, &Grammar::boolPrimaryRule); }
    bool boolPrimaryRule(BoolExpr& out) {
      Frame frame(*this);
      const char* save = pos;
      if (definedTest(out)) return true;
      pos = save;
      if (lit("(")) {
        BoolExpr inner(false);
        if (expression(inner) && lit(")")) {
          out = std::move(inner);
          return true;
        }
      }
      pos = save;
      if (comparison(out)) return true;
      pos = save;
      if (boolLiteral(out)) return true;
      pos = save;
      std::string parameter;
      if (name(parameter)) {
        out = BoolEvaluator(parameters.context(), parameter);
        return true;
      }
      pos = save;
      return false;
    }

    template <typename Op>
    bool comparisonTail(NumExpr& left, const char* op, BoolExpr& out) {
      const char* save = pos;
      NumExpr right(0);
      if (lit(op) && sum(right)) {
        out = makeNode(Binop<Op>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      return false;
    }

    bool comparison(BoolExpr& out) { return remembered(Rule::comparison, out, &Grammar::comparisonRule); }
    bool comparisonRule(BoolExpr& out) {
      Frame frame(*this);
      NumExpr left(0);
      if (!sum(left)) return false;
      // Each operator is tried with its right operand, so "<" failing on
      // "<= b" falls through to "<=".
      return comparisonTail<Op_eq>(left, "==", out) || comparisonTail<Op_neq>(left, "!=", out) ||
             comparisonTail<Op_smaller>(left, "<", out) || comparisonTail<Op_smallerOrEq>(left, "<=", out) ||
             comparisonTail<Op_greater>(left, ">", out) || comparisonTail<Op_greaterOrEq>(left, ">=", out);
    }

    bool boolLiteral(BoolExpr& out) {
      const char* save = pos;
      if (lit("true") || lit("True") || lit("1")) {
        out = true;
        return true;
      }
      pos = save;
      if (lit("false") || lit("False") || lit("0")) {
        out = false;
        return true;
      }
      pos = save;
      return false;
    }

    bool definedName(std::string& out) {
      skip();
      if constexpr (requires(const char*& first, const char* last, std::string& text) {
                      P::parseDefinedName(first, last, text);
                    })
        return P::parseDefinedName(pos, end, out);
      else
        return P::parseName(pos, end, out);
    }

    bool definedTest(BoolExpr& out) {
      std::string parameter;
      if (lit("defined") && lit("(") && definedName(parameter) && lit(")")) {
        out = DefinedEvaluator(parameters.context(), parameter);
        return true;
      }
      return false;
    }

    bool sum(NumExpr& out) { return remembered(Rule::sum, out, &Grammar::sumRule); }
    bool sumRule(NumExpr& out) {
      Frame frame(*this);
      NumExpr left(0);
      if (!sumTail(left)) return false;
      const char* save = pos;
      NumExpr right(0);
      if (lit("+") && sum(right)) {
        out = makeNode(Binop<Op_plus>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    bool sumTail(NumExpr& out) { return remembered(Rule::sumTail, out, &Grammar::sumTailRule); }
    bool sumTailRule(NumExpr& out) {
      Frame frame(*this);
      NumExpr left(0);
      if (!product(left)) return false;
      const char* save = pos;
      NumExpr right(0);
      if (sumTail(right)) {
        out = makeNode(Binop<Op_plus>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    bool product(NumExpr& out) { return remembered(Rule::product, out, &Grammar::productRule); }
    bool productRule(NumExpr& out) {
      Frame frame(*this);
      NumExpr left(0);
      if (!quotient(left)) return false;
      const char* save = pos;
      NumExpr right(0);
      if (lit("*") && product(right)) {
        out = makeNode(Binop<Op_time>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    bool quotient(NumExpr& out) { return remembered(Rule::quotient, out, &Grammar::quotientRule); }
    bool quotientRule(NumExpr& out) {
      Frame frame(*this);
      NumExpr left(0);
      if (!unary(left)) return false;
      const char* save = pos;
      NumExpr right(0);
      if (lit("/") && quotient(right)) {
        out = makeNode(Binop<Op_div>{std::move(left), std::move(right)});
        return true;
      }
      pos = save;
      out = std::move(left);
      return true;
    }

    template <typename Op>
    bool unaryWith(const char* op, NumExpr& out) {
      const char* save = pos;
      NumExpr operand(0);
      if (lit(op) && numPrimary(operand)) {
        out = makeNode(Unop<Op>{std::move(operand)});
        return true;
      }
      pos = save;
      return false;
    }

    bool unary(NumExpr& out) { return remembered(Rule::unary, out, &Grammar::unaryRule); }
    bool unaryRule(NumExpr& out) {
      Frame frame(*this);
      return unaryWith<Op_pos>("+", out) || unaryWith<Op_neg>("-", out) || unaryWith<Op_abs>("abs", out) ||
             numPrimary(out);
    }

    bool numPrimary(NumExpr& out) { return remembered(Rule::numPrimary, out, &Grammar::numPrimaryRule); }
    bool numPrimaryRule(NumExpr& out) {
      Frame frame(*this);
      const char* save = pos;
      if (lit("(")) {
        NumExpr inner(0);
        if (sum(inner) && lit(")")) {
          out = std::move(inner);
          return true;
        }
      }
      pos = save;
      skip();
      float real = 0.0f;
      if (ConditionGrammar::scanStrictReal(pos, end, P::kExponentWithoutPointIsReal, real)) {
        out = real;
        return true;
      }
      std::int32_t integer = 0;
      if (ConditionGrammar::scanInt32(pos, end, integer)) {
        out = integer;
        return true;
      }
      std::string parameter;
      if (name(parameter)) {
        out = NumEvaluator(parameters.context(), parameter);
        return true;
      }
      pos = save;
      return false;
    }
  };

  // Evaluation. Both operands of and/or are always evaluated, left first.
  bool evalBool(const BoolExpr& expr) const {
    return std::visit([this](const auto& node) { return evalBoolNode(node); }, expr);
  }
  bool evalBoolNode(bool value) const { return value; }
  bool evalBoolNode(const BoolEvaluator& leaf) const { return leaf.evaluate(); }
  bool evalBoolNode(const DefinedEvaluator& leaf) const { return leaf.evaluate(); }
  bool evalBoolNode(const ConditionNode<Unop<Op_not>>& node) const { return !evalBool(node->operand); }
  template <typename Op>
  bool evalBoolNode(const ConditionNode<Binop<Op>>& node) const {
    if constexpr (isBoolOperand<Op>) {
      const bool left = evalBool(node->left);
      const bool right = evalBool(node->right);
      if constexpr (std::is_same_v<Op, Op_and>)
        return left && right;
      else
        return left || right;
    } else {
      const ConditionNumber left = evalNum(node->left);
      const ConditionNumber right = evalNum(node->right);
      if (std::holds_alternative<std::int32_t>(left) && std::holds_alternative<std::int32_t>(right))
        return compare<Op>(std::get<std::int32_t>(left), std::get<std::int32_t>(right));
      return compare<Op>(toFloat(left), toFloat(right));
    }
  }

  template <typename Op, typename T>
  static bool compare(T left, T right) {
    if constexpr (std::is_same_v<Op, Op_eq>) return left == right;
    if constexpr (std::is_same_v<Op, Op_neq>) return left != right;
    if constexpr (std::is_same_v<Op, Op_smaller>) return left < right;
    if constexpr (std::is_same_v<Op, Op_smallerOrEq>) return left <= right;
    if constexpr (std::is_same_v<Op, Op_greater>) return left > right;
    if constexpr (std::is_same_v<Op, Op_greaterOrEq>) return left >= right;
  }

  static float toFloat(const ConditionNumber& value) {
    if (const auto* integer = std::get_if<std::int32_t>(&value)) return static_cast<float>(*integer);
    return std::get<float>(value);
  }

  ConditionNumber evalNum(const NumExpr& expr) const {
    return std::visit([this](const auto& node) { return evalNumNode(node); }, expr);
  }
  ConditionNumber evalNumNode(std::int32_t value) const { return value; }
  ConditionNumber evalNumNode(float value) const { return value; }
  ConditionNumber evalNumNode(const NumEvaluator& leaf) const { return leaf.evaluate(); }
  template <typename Op>
  ConditionNumber evalNumNode(const ConditionNode<Unop<Op>>& node) const {
    const ConditionNumber operand = evalNum(node->operand);
    if constexpr (std::is_same_v<Op, Op_pos>) {
      return operand;
    } else if (const auto* integer = std::get_if<std::int32_t>(&operand)) {
      // Two's-complement wrap: the most negative integer stays itself.
      const std::uint32_t bits = static_cast<std::uint32_t>(*integer);
      if constexpr (std::is_same_v<Op, Op_neg>) return static_cast<std::int32_t>(0u - bits);
      return *integer < 0 ? static_cast<std::int32_t>(0u - bits) : *integer;
    } else {
      const float value = std::get<float>(operand);
      if constexpr (std::is_same_v<Op, Op_neg>) return -value;
      return std::fabs(value);
    }
  }
  template <typename Op>
  ConditionNumber evalNumNode(const ConditionNode<Binop<Op>>& node) const {
    const ConditionNumber left = evalNum(node->left);
    const ConditionNumber right = evalNum(node->right);
    if (std::holds_alternative<std::int32_t>(left) && std::holds_alternative<std::int32_t>(right)) {
      const std::int32_t l = std::get<std::int32_t>(left);
      const std::int32_t r = std::get<std::int32_t>(right);
      const auto ul = static_cast<std::uint32_t>(l);
      const auto ur = static_cast<std::uint32_t>(r);
      if constexpr (std::is_same_v<Op, Op_plus>) return static_cast<std::int32_t>(ul + ur);
      if constexpr (std::is_same_v<Op, Op_time>) return static_cast<std::int32_t>(ul * ur);
      if constexpr (std::is_same_v<Op, Op_div>) {
        // Division by zero and INT_MIN / -1 have no integer result: divide in float.
        if (r == 0 || (r == -1 && l == std::numeric_limits<std::int32_t>::min()))
          return static_cast<float>(l) / static_cast<float>(r);
        return l / r;
      }
    }
    const float l = toFloat(left);
    const float r = toFloat(right);
    if constexpr (std::is_same_v<Op, Op_plus>) return l + r;
    if constexpr (std::is_same_v<Op, Op_time>) return l * r;
    if constexpr (std::is_same_v<Op, Op_div>) return l / r;
  }

  P m_parameters;
  BoolExpr m_tree;
};

/// Parses a condition once and evaluates it against the current parameter
/// values as often as needed. The last text parsed is cached, so parsing the
/// same non-empty text again costs a string comparison.
template <typename P>
class ConditionParser {
 public:
  explicit ConditionParser(const P& parameters) : m_impl(parameters) {}
  virtual ~ConditionParser() = default;

  /// Whether `text` is one condition. Never throws for a bad text; an
  /// expectation failure ("not" without operand) is reported on standard error.
  bool parse(const std::string& text) {
    if (!m_cachedText.empty() && text == m_cachedText) return m_cachedResult;
    m_cachedResult = m_impl.parse(text);
    m_cachedText = text;
    return m_cachedResult;
  }

  /// The value of the last parsed condition; meaningful only after parse() returned true.
  bool evaluate() const { return m_impl.evaluate(); }

 private:
  ConditionParserImpl<P> m_impl;
  std::string m_cachedText;
  bool m_cachedResult = false;
};

}  // namespace KRV
