#pragma once

// Tokens of a parsed template. Rendering a template renders its top-level
// tokens in order into one stream with one data map; block tokens (if, for)
// render their children. Statement tokens write nothing themselves; the text
// around them comes through text tokens exactly as the tokenizer cut it.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cpptempl/cpptemplData.h"

namespace cpptempl {

/// Replaces the text of a macro statement {@ ... @} by its expansion.
using MacroExpander = std::function<std::string(const std::string&)>;

/// Option bits handed unchanged to every token's render.
class KW_EXPORT RenderOptions {
 public:
  enum Bits : std::uint8_t { None = 0, EscapeXml = 1 };

  constexpr RenderOptions() = default;
  constexpr RenderOptions(std::uint8_t bits) : m_bits(bits) {}  // NOLINT: RenderOptions(RenderOptions::EscapeXml)

  constexpr RenderOptions operator|(RenderOptions other) const { return RenderOptions(m_bits | other.m_bits); }
  constexpr RenderOptions& add(RenderOptions other) {
    m_bits |= other.m_bits;
    return *this;
  }
  constexpr RenderOptions& remove(RenderOptions other) {
    m_bits &= static_cast<std::uint8_t>(~other.m_bits);
    return *this;
  }
  constexpr RenderOptions& clear() {
    m_bits = 0;
    return *this;
  }
  /// True when any of `bits` is set.
  constexpr bool test(RenderOptions bits) const { return (m_bits & bits.m_bits) != 0; }
  constexpr std::uint8_t bits() const { return m_bits; }

 private:
  std::uint8_t m_bits = 0;
};

class Token;
using TokenPtr = std::shared_ptr<Token>;
using TokenList = std::vector<TokenPtr>;

class KW_EXPORT Token {
 public:
  virtual ~Token();
  virtual int typeCode() const = 0;
  virtual void render(std::ostream& stream, data_map& data, RenderOptions options) const = 0;
  /// Takes over `children` (left empty); only if and for tokens have children.
  virtual void setChildren(TokenList& children);
};

class KW_EXPORT TokenText : public Token {
 public:
  explicit TokenText(std::string text) : m_text(std::move(text)) {}
  int typeCode() const override { return 1; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

/// {$key} or {{expression}}: a value's text or an expression's number.
class KW_EXPORT TokenVar : public Token {
 public:
  explicit TokenVar(std::string key) : m_key(std::move(key)) {}
  int typeCode() const override { return 2; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;

 private:
  std::string m_key;
};

class ConditionParser;

/// A condition text parsed at its first render and only evaluated at later
/// renders against the same data map: a condition inside nested loops is
/// rendered once per pass, and parsing it every time costs far more than
/// evaluating it. A text that cannot be parsed throws at every render.
class KW_EXPORT ParsedCondition {
 public:
  bool evaluate(const std::string& condition, const data_map& data) const;

 private:
  mutable std::shared_ptr<ConditionParser> m_parser;
  mutable const data_map* m_data = nullptr;
};

class KW_EXPORT TokenIf : public Token {
 public:
  explicit TokenIf(std::string expression) : m_expression(std::move(expression)) {}
  int typeCode() const override { return 3; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
  void setChildren(TokenList& children) override;

 private:
  std::string m_expression;
  TokenList m_children;
  ParsedCondition m_condition;
};

class KW_EXPORT TokenFor : public Token {
 public:
  /// Splits "for <name> in <key>"; throws "Invalid syntax in for statement"
  /// unless the text has exactly four words.
  explicit TokenFor(const std::string& expression);
  int typeCode() const override { return 4; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
  void setChildren(TokenList& children) override;

 private:
  std::string m_key;
  std::string m_val;
  TokenList m_children;
};

class KW_EXPORT TokenEndIf : public Token {
 public:
  int typeCode() const override { return 5; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
};

class KW_EXPORT TokenEndFor : public Token {
 public:
  int typeCode() const override { return 6; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
};

class KW_EXPORT TokenSet : public Token {
 public:
  explicit TokenSet(std::string expression) : m_expression(std::move(expression)) {}
  int typeCode() const override { return 7; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;

 private:
  std::string m_expression;
};

class KW_EXPORT TokenElseIf : public Token {
 public:
  explicit TokenElseIf(std::string expression) : m_expression(std::move(expression)) {}
  int typeCode() const override { return 8; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
  /// The condition: the statement text after "elif ".
  std::string condition() const;
  /// Whether the condition holds for `data`.
  bool holds(const data_map& data) const { return m_condition.evaluate(condition(), data); }

 private:
  std::string m_expression;
  ParsedCondition m_condition;
};

class KW_EXPORT TokenElse : public Token {
 public:
  int typeCode() const override { return 9; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;
};

class KW_EXPORT TokenComment : public Token {
 public:
  explicit TokenComment(std::string text) : m_text(std::move(text)) {}
  int typeCode() const override { return 10; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;

 private:
  std::string m_text;
};

class KW_EXPORT TokenInclude : public Token {
 public:
  TokenInclude(std::string expression, MacroExpander macroExpander)
      : m_expression(std::move(expression)), m_macroExpander(std::move(macroExpander)) {}
  int typeCode() const override { return 11; }
  void render(std::ostream& stream, data_map& data, RenderOptions options) const override;

 private:
  std::string m_expression;
  MacroExpander m_macroExpander;
};

/// Writes `text` with " & ' < > replaced by their XML entities.
KW_EXPORT void writeXmlEscaped(std::ostream& stream, const std::string& text);

}  // namespace cpptempl
