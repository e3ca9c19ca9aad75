/*
 * Renders the tokens of a parsed template into an output stream. Text and variables write
 * directly, while if and for pick or repeat the children they were given through setChildren. All
 * tokens work on one data map passed by reference, so what a set statement or a loop stores there
 * is seen by the tokens rendered after it. Endif, endfor, elif and else serve only as markers:
 * their own render throws, and TokenIf reads the elif and else markers by type code to find its
 * branches. Malformed statements are reported as TemplateException.
 */
#include "cpptempl/cpptemplTokens.h"

#include <array>
#include <string_view>

#include "cpptempl/cpptemplAlgebra.h"
#include "cpptempl/cpptemplParameterParser.h"
#include "cpptempl/cpptemplParser.h"
#include "cpptempl/cpptemplTemplateReader.h"

namespace cpptempl {

namespace {

bool isSpace(char c) { return KRV::ConditionGrammar::isSpace(c); }

/// Splits at runs of white space; no empty words.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    // Trailing white space leaves start at the end of the text, and this test drops the empty
    // word: " a  b " gives "a" and "b".
    if (i > start) words.emplace_back(text, start, i - start);
  }
  return words;
}

/// Splits at runs of `separator`; parts may be empty (at either end).
std::vector<std::string> splitCompressed(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    // Skipping the whole run makes "a==b" split like "a=b", into "a" and "b". A separator at the
    // end moves start to the text's size, so "a=" still yields a second, empty part.
    start = at;
    while (start < text.size() && text[start] == separator) ++start;
  }
}

// Strips any mix of the given characters from both ends and keeps those inside. A text made only
// of such characters becomes empty.
std::string trimChars(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(characters);
  return std::string(text.substr(first, last - first + 1));
}

/// The operand text after the keyword and its separator; a statement too short
/// to hold one fails instead of reading past its text.
std::string afterKeyword(const std::string& text, std::size_t length, const char* statement) {
  // The length counts the keyword plus one separator, such as 3 for "if ". A text of exactly that
  // length passes and gives an empty operand.
  if (text.size() < length) throw TemplateException(std::string("Invalid syntax in ") + statement + " statement");
  return text.substr(length);
}

// Renders the half-open range from `from` up to but not including `to`; the caller keeps `to`
// within the list.
void renderAll(const TokenList& tokens, std::size_t from, std::size_t to, std::ostream& stream, data_map& data,
               RenderOptions options) {
  for (std::size_t i = from; i < to; ++i) tokens[i]->render(stream, data, options);
}

// Byte count of each character once escaped for XML.
constexpr std::array<std::uint8_t, 256> kEscapedLength = [] {
  std::array<std::uint8_t, 256> table{};
  for (auto& length : table) length = 1;
  // These five lengths must agree with the entities in writeXmlEscaped, which decides from their
  // sum whether a text needs escaping at all.
  table['"'] = 6;
  table['\''] = 6;
  table['&'] = 5;
  table['<'] = 4;
  table['>'] = 4;
  return table;
}();

}  // namespace

void writeXmlEscaped(std::ostream& stream, const std::string& text) {
  std::size_t escapedLength = 0;
  // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
  for (const char c : text) escapedLength += kEscapedLength[static_cast<unsigned char>(c)];
  // Every entity is longer than the character it replaces, so equal sizes mean there is nothing to
  // escape and the text goes out without a copy.
  if (escapedLength == text.size()) {
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  std::string escaped;
  // The sum is the exact final size: "a<b" needs 1 + 4 + 1 = 6 bytes, so appending never
  // reallocates.
  escaped.reserve(escapedLength);
  for (const char c : text) {
    switch (c) {
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      case '\'': escaped += "&apos;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  stream.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

Token::~Token() = default;

// Default for tokens without a body; TokenIf and TokenFor override it.
void Token::setChildren(TokenList&) { throw TemplateException("This token type cannot have children"); }

void TokenText::render(std::ostream& stream, data_map&, RenderOptions) const {
  stream.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
}

void TokenVar::render(std::ostream& stream, data_map& data, RenderOptions options) const {
  bool found = false;
  // The key is tried as a name first. Only when that fails is it treated as an expression, and
  // lookupValue also reports a quoted key as not found.
  const data_ptr value = lookupValue(data, m_key, found);
  if (found) {
    const std::string& text = stringOf(value);
    if (options.test(RenderOptions::EscapeXml))
      writeXmlEscaped(stream, text);
    else
      stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  const std::string postfix = toPostfixNotation(m_key);
  std::size_t first = 0;
  std::size_t last = postfix.size();
  while (first < last && isSpace(postfix[first])) ++first;
  while (last > first && isSpace(postfix[last - 1])) --last;
  // An expression that converts to nothing but white space is rejected before evaluation.
  if (first == last)
    throw TemplateException(
        "Argument postfixNotationString must not be null, empty or whitespace. postfixNotationString");
  // The result goes straight to the stream; EscapeXml applies only to looked-up values.
  stream << evaluatePostfixNotation(postfix.substr(first, last - first), data);
}

bool ParsedCondition::evaluate(const std::string& condition, const data_map& data) const {
  // A parser belongs to one data map, recognised by its address, so rendering against another map
  // builds a new one. Changed values in the same map need no new parser, because evaluate reads
  // them each time.
  if (!m_parser || m_data != &data) {
    m_parser = std::make_shared<ConditionParser>(data);
    m_data = &data;
  }
  // The parser keeps the tree of the last text it parsed: a second parse of
  // the same text only hands back the first outcome.
  if (!m_parser->parse(condition)) throw TemplateException("Condition cannot be parsed: " + condition);
  return m_parser->evaluate();
}

void TokenIf::setChildren(TokenList& children) {
  m_children = std::move(children);
  children.clear();
}

void TokenIf::render(std::ostream& stream, data_map& data, RenderOptions options) const {
  // Branches: the if part up to the first elif/else, one group per elif, and
  // the else part (everything after the first else, later markers included).
  const std::size_t count = m_children.size();
  std::size_t end = 0;
  while (end < count && m_children[end]->typeCode() != 8 && m_children[end]->typeCode() != 9) ++end;
  if (m_condition.evaluate(afterKeyword(m_expression, 3, "if"), data)) {
    renderAll(m_children, 0, end, stream, data, options);
    return;
  }
  // From here `at` stands on a marker or at the end of the children.
  std::size_t at = end;
  while (at < count && m_children[at]->typeCode() == 8) {
    std::size_t groupEnd = at + 1;
    while (groupEnd < count && m_children[groupEnd]->typeCode() != 8 && m_children[groupEnd]->typeCode() != 9)
      ++groupEnd;
    // The cast is valid because the loop condition has just checked for type code 8.
    const auto& elif = static_cast<const TokenElseIf&>(*m_children[at]);
    // Conditions are tested in order and the first that holds ends the search, so later ones are
    // not evaluated.
    if (elif.holds(data)) {
      renderAll(m_children, at + 1, groupEnd, stream, data, options);
      return;
    }
    at = groupEnd;
  }
  // The loop above stops only at an else or at the end, so without an else nothing is written.
  if (at < count) renderAll(m_children, at + 1, count, stream, data, options);
}

TokenFor::TokenFor(const std::string& expression) {
  const std::vector<std::string> words = splitWords(expression);
  if (words.size() != 4) throw TemplateException("Invalid syntax in for statement");
  // For "for item in list" the loop variable is "item" and the list key is "list".
  m_val = words[1];
  m_key = words[3];
}

void TokenFor::setChildren(TokenList& children) {
  m_children = std::move(children);
  children.clear();
}

void TokenFor::render(std::ostream& stream, data_map& data, RenderOptions options) const {
  const data_ptr value = lookupValue(data, m_key);
  if (!value) throw TemplateException("Can't get list from non-list data object");
  // The handle keeps the list alive even when the body replaces the entry.
  const data_list& items = value->getList();
  for (std::size_t i = 0; i < items.size(); ++i) {
    data_map loop;
    loop["index"] = std::to_string(i + 1);
    loop["index0"] = std::to_string(i);
    // The loop entry is rebuilt on each pass, with index starting at 1 and index0 at 0. It and the
    // loop variable are written into the shared map and are not removed afterwards.
    data["loop"] = data_ptr(std::move(loop));
    data[m_val] = items[i];
    for (const TokenPtr& child : m_children) {
      // Counts every child of every pass: 3 items with 4 children make 12 calls.
      countLoopRender();
      child->render(stream, data, options);
    }
  }
}

void TokenEndIf::render(std::ostream&, data_map&, RenderOptions) const {
  throw TemplateException("endif statements have no associated text");
}

void TokenEndFor::render(std::ostream&, data_map&, RenderOptions) const {
  throw TemplateException("endfor statements have no associated text");
}

void TokenSet::render(std::ostream&, data_map& data, RenderOptions) const {
  const std::vector<std::string> parts = splitCompressed(m_expression, '=');
  // "set x = 1" splits into "set x " and " 1". The size test also guards the substr(4) below,
  // which drops "set ".
  if (parts.size() != 2 || parts[0].size() < 4) throw TemplateException("Invalid syntax in set statement");
  const std::string_view trimmed = " \"'";
  const std::string name = trimChars(std::string_view(parts[0]).substr(4), trimmed);
  // The value is stored as literal text without a lookup; outer spaces and quotes are removed, so
  // 'a b' is stored as a b.
  data[name] = trimChars(parts[1], trimmed);
}

void TokenElseIf::render(std::ostream&, data_map&, RenderOptions) const {
  throw TemplateException("elif statements have no associated text");
}

std::string TokenElseIf::condition() const { return afterKeyword(m_expression, 5, "elif"); }

void TokenElse::render(std::ostream&, data_map&, RenderOptions) const {
  throw TemplateException("Else statements have no associated text");
}

void TokenComment::render(std::ostream&, data_map&, RenderOptions) const {}

void TokenInclude::render(std::ostream& stream, data_map& data, RenderOptions options) const {
  std::string path;
  // The parts are copied into strings before the temporary operand text is destroyed, so the loop
  // can use them freely.
  for (const std::string& rawPart : splitCompressed(afterKeyword(m_expression, 8, "include"), '+')) {
    const std::string part = trimChars(rawPart, " ");
    // A part with a quote is literal text, any other is a key: 'a/' + n with n holding "b.kwt"
    // gives a/b.kwt.
    if (part.find_first_of("\"'") != std::string::npos)
      path += trimChars(part, "\"'");
    else
      path += stringOf(lookupValue(data, part));
  }
  const data_ptr* base = data.find("__PATHNAME");
  const TemplateSource source = readTemplate(path, base ? stringOf(*base) : std::string());
  if (!source.found) throw TemplateException("File in include statement cannot be opened: " + path);

  // Must be a named object so that it lives until parse has returned.
  const TemplateScope scope(source.uri);
  parse(stream, source.content, data, m_macroExpander, options);
}

}  // namespace cpptempl
