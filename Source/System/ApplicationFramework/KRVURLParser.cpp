/*
 * Reads a URL into a type and named parameters with a hand-written scanner, and writes such a URL
 * back. The scanner works directly on the parser's private members: rules push names and values on
 * the stack, and `assign` moves them into the map. Each parse clears the earlier results first and
 * counts as successful only if the scanner used up the whole text.
 */
#include "ApplicationFramework/KRVURLParser.h"

#include <cstdio>

namespace KRV {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isNameChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '_': case '/': case '\\': case '-': case '+': case ' ': case '!': case ',': case '.':
      return true;
    default:
      return false;
  }
}

bool isPlainValueChar(char c) { return isNameChar(c) || c == ':'; }
// Quotes let a value hold '=' and ';'. The quote itself is not accepted, so it always ends the
// value.
bool isQuotedValueChar(char c) { return isPlainValueChar(c) || c == '=' || c == ';'; }

}  // namespace

// A left-to-right matcher of the grammar. Every rule saves the position and
// restores it when it fails, so alternatives start from the same place; the
// scan is linear in the length of the text and uses no recursion.
class URLParser::Scanner {
 public:
  Scanner(URLParser& parser, const std::string& text) : parser_(parser), text_(text) {}

  size_t position() const { return pos_; }
  void skip() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  // Skips whitespace before the literal but not inside it, so ": //" does not match "://".
  bool literal(const char* lit) {
    size_t save = pos_;
    skip();
    size_t p = pos_;
    for (const char* c = lit; *c; ++c, ++p) {
      if (p >= text_.size() || text_[p] != *c) {
        pos_ = save;
        return false;
      }
    }
    pos_ = p;
    return true;
  }

  // Zero or more characters of a class; the text runs from the first to the
  // last matched character, so inner whitespace stays part of it.
  template <typename Pred>
  std::string charsStar(Pred pred) {
    size_t begin = std::string::npos, end = 0;
    for (;;) {
      size_t save = pos_;
      skip();
      if (pos_ < text_.size() && pred(text_[pos_])) {
        if (begin == std::string::npos) begin = pos_;
        ++pos_;
        end = pos_;
      } else {
        // Whitespace after the last match is given back: "a b " yields "a b" and leaves the scan
        // right behind the b.
        pos_ = save;
        break;
      }
    }
    return begin == std::string::npos ? std::string() : text_.substr(begin, end - begin);
  }

  void typeRule() { parser_.type = charsStar(isNameChar); }
  void nameRule() { parser_.stack.push_back(charsStar(isNameChar)); }

  // The value was pushed last, so it is popped first. A repeated name keeps its last value.
  void assign() {
    std::string value = parser_.stack.back();
    parser_.stack.pop_back();
    std::string name = parser_.stack.back();
    parser_.stack.pop_back();
    parser_.parameters[name] = value;
  }

  // The quoted form is tried first, then the plain one from the same start. A failed try may leave
  // entries on the stack; they do no harm, because `assign` takes only the top two and the next
  // parse clears the rest. An unclosed `a="b` stores an empty a and stops at the quote, so the
  // parse fails.
  bool parameter() {
    size_t save = pos_;
    nameRule();
    if (literal("=") && literal("\"")) {
      parser_.stack.push_back(charsStar(isQuotedValueChar));
      if (literal("\"")) {
        assign();
        return true;
      }
    }
    pos_ = save;
    nameRule();
    if (literal("=")) {
      parser_.stack.push_back(charsStar(isPlainValueChar));
      assign();
      return true;
    }
    pos_ = save;
    return false;
  }

  bool parameterList() {
    if (!parameter()) return false;
    for (;;) {
      size_t save = pos_;
      if (literal(";") && parameter()) continue;
      // Steps back to before the ';' that no parameter follows, leaving it to the loop in `url`.
      pos_ = save;
      return true;
    }
  }

  void url() {
    size_t start = pos_;
    // type "://" paramList ';'*
    typeRule();
    if (literal("://") && parameterList()) {
      while (literal(";")) {
      }
      return;
    }
    pos_ = start;
    // type "://"
    typeRule();
    if (literal("://")) return;
    pos_ = start;
    // type
    typeRule();
  }

 private:
  URLParser& parser_;
  const std::string& text_;
  size_t pos_ = 0;
};

URLParser::URLParser() = default;
URLParser::~URLParser() = default;

bool URLParser::parse(const std::string& url) {
  stack.clear();
  parameters.clear();
  type.clear();
  rest.clear();

  Scanner scanner(*this, url);
  scanner.skip();
  scanner.url();
  // Whitespace at the end counts as unread text, so the parse fails on it.
  if (scanner.position() == url.size()) return true;

  std::string report = "\n-------------------------\nParsing failed\nstopped at: \"";
  report += url.substr(scanner.position());
  report += "\"\n-------------------------\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return false;
}

std::string URLParser::getParameter(const std::string& name) const {
  auto it = parameters.find(name);
  return it == parameters.end() ? std::string() : it->second;
}

void URLParser::setParameter(const std::string& name, const std::string& value) { parameters[name] = value; }

std::string URLParser::toString() const {
  std::string text = type + "://";
  for (const auto& [name, value] : parameters) text += name + "=\"" + value + "\";";
  return text + rest;
}

}  // namespace KRV
