#include "Actions/KRVPipelineMacro.h"

#include <stdexcept>

namespace KRV {
namespace {

// The two forms are documented as ECMAScript patterns matched against the
// whole text:
//   ^\s*DataBaseAttribute\s+([\w.-]+)\.([\w-]+)\s*=\s*([\w.-]+)\s*$
//   ^\s*(\w+)\s+([\w.-]+)\s*=\s*([\w.-]+)\s*$
// Template text has no length limit and std::regex recurses per character, so
// this scanner accepts exactly what the patterns accept, without a regex.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isName(char c) { return isWord(c) || c == '.' || c == '-'; }

class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}

  /// Skips \s*; answers whether at least one blank was skipped.
  bool skipSpace() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    return pos_ > start;
  }
  /// The longest run of characters accepted by `accept` (may be empty).
  template <typename Pred>
  std::string run(Pred accept) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && accept(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool literal(const char* word) {
    const std::string w(word);
    if (text_.compare(pos_, w.size(), w) == 0) {
      pos_ += w.size();
      return true;
    }
    return false;
  }
  bool atEnd() const { return pos_ == text_.size(); }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

/// "= value" and the trailing blanks up to the end; the value is [\w.-]+.
bool assignmentTail(Scanner& s, std::string& value) {
  s.skipSpace();
  if (!s.literal('=')) return false;
  s.skipSpace();
  value = s.run(isName);
  if (value.empty()) return false;
  s.skipSpace();
  return s.atEnd();
}

bool matchAttributeForm(const std::string& text, std::string& key, std::string& attribute, std::string& value) {
  Scanner s(text);
  s.skipSpace();
  if (!s.literal("DataBaseAttribute")) return false;
  if (!s.skipSpace()) return false;
  // ([\w.-]+)\.([\w-]+) must end where the name characters end, since what
  // follows is a blank or "="; the split is therefore at the run's last dot.
  const std::string left = s.run(isName);
  const std::size_t dot = left.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == left.size()) return false;
  key = left.substr(0, dot);
  attribute = left.substr(dot + 1);
  return assignmentTail(s, value);
}

bool matchCopyForm(const std::string& text, std::string& type, std::string& destination, std::string& source) {
  Scanner s(text);
  s.skipSpace();
  type = s.run(isWord);
  if (type.empty()) return false;
  if (!s.skipSpace()) return false;
  destination = s.run(isName);
  if (destination.empty()) return false;
  return assignmentTail(s, source);
}

}  // namespace

std::string expandPipelineMacro(const std::string& macro) {
  std::string a, b, c;
  if (matchAttributeForm(macro, a, b, c)) {
    return "<SetDatabaseAttributeAction category='Action' enabled='1' name='Set_" + a + "." + b + "_to_" + c +
           "'>\n" + "    <Keys>\n" + "        <key val='" + a + "'/>\n" + "    </Keys>\n" +
           "    <ActionConfig Attribute='" + b + "' Continue='0' Value='" + c + "'/>\n" +
           "</SetDatabaseAttributeAction>";
  }
  if (matchCopyForm(macro, a, b, c)) {
    return "<DataBaseCopyActionT__" + a + " category='Action' enabled='1' name='Copy_" + c + "_to_" + b + "'>\n" +
           "    <Keys>\n" + "        <key val='" + c + "'/>\n" + "        <key val='" + b + "'/>\n" +
           "    </Keys>\n" + "</DataBaseCopyActionT__" + a + ">";
  }
  throw std::runtime_error("No macro matched: " + macro);
}

}  // namespace KRV
