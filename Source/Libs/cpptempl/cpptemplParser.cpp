/*
 * Expands template text in three passes: tokenize cuts it into a flat token list, buildTokenTree
 * nests block contents under their opening tokens, and parse renders the top-level tokens in
 * order. parseFile adds reading the template, publishing its name and path in the data map, and
 * marking it as open while it expands. Thread-local counters, reset by the outermost expansion,
 * limit how much the loops may render across nested expansions.
 */
#include "cpptempl/cpptemplParser.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "cpptempl/KRVConditionParser.h"
#include "cpptempl/cpptemplTemplateReader.h"

namespace cpptempl {

namespace {

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && KRV::ConditionGrammar::isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && KRV::ConditionGrammar::isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Keywords are matched as prefixes, except "else", which must be the whole statement: "else x"
// throws, as does an empty statement.
TokenPtr statementToken(std::string_view statement, const MacroExpander& macroExpander) {
  std::string text(statement);
  if (startsWith(text, "for")) return std::make_shared<TokenFor>(text);
  if (startsWith(text, "if")) return std::make_shared<TokenIf>(std::move(text));
  if (startsWith(text, "elif")) return std::make_shared<TokenElseIf>(std::move(text));
  if (text == "else") return std::make_shared<TokenElse>();
  if (startsWith(text, "set")) return std::make_shared<TokenSet>(std::move(text));
  if (startsWith(text, "endif")) return std::make_shared<TokenEndIf>();
  if (startsWith(text, "endfor")) return std::make_shared<TokenEndFor>();
  if (startsWith(text, "include")) return std::make_shared<TokenInclude>(std::move(text), macroExpander);
  throw TemplateException("unknown statements: " + text);
}

// The loop-body renders of the outermost expansion running on this thread; an
// include expands its template inside the includer's expansion and budget.
thread_local int tExpansionDepth = 0;
thread_local std::uint64_t tLoopRenders = 0;

class ExpansionScope {
 public:
  ExpansionScope() {
    if (tExpansionDepth++ == 0) tLoopRenders = 0;
  }
  // Also runs when an expansion throws, so the depth returns to zero and the next outermost
  // expansion starts with a fresh count.
  ~ExpansionScope() { --tExpansionDepth; }
  ExpansionScope(const ExpansionScope&) = delete;
  ExpansionScope& operator=(const ExpansionScope&) = delete;
};

}  // namespace

void countLoopRender() {
  // The count is raised first, so render number 1000000 still passes and the next one throws.
  if (++tLoopRenders > kMaxLoopRenders)
    throw TemplateException("Template loops render more than " + std::to_string(kMaxLoopRenders) + " tokens");
}

// Each pass of the loop removes at least the "{" it found, so the scan always ends. `rest` is a
// view into `text`, and tokens receive copies of their parts.
TokenList tokenize(const std::string& text, const MacroExpander& macroExpander) {
  TokenList tokens;
  // The last position of each closing sequence: a search that starts after it
  // fails at once, so unclosed tags cost no rescans of the rest of the text.
  const std::size_t lastBrace = text.rfind('}');
  // The order matches `kind` below: 0 for '#', 1 for '@', 2 for '{'.
  const std::size_t lastPair[3] = {text.rfind("#}"), text.rfind("@}"), text.rfind("}}")};
  // In "{$a} {$b" the last '}' is at 3 and the second tag's `rest` starts at 6, so the tag is
  // unclosed and "$b" becomes plain text.
  const auto absent = [&](std::size_t last, std::string_view rest) {
    return last == std::string::npos || last < static_cast<std::size_t>(rest.data() - text.data());
  };

  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t brace = rest.find('{');
    if (brace == std::string_view::npos) {
      tokens.push_back(std::make_shared<TokenText>(std::string(rest)));
      break;
    }
    if (brace > 0) tokens.push_back(std::make_shared<TokenText>(std::string(rest.substr(0, brace))));
    rest.remove_prefix(brace + 1);
    if (rest.empty()) {
      tokens.push_back(std::make_shared<TokenText>("{"));
      break;
    }
    const char marker = rest.front();
    if (marker == '$' || marker == '%') {
      if (absent(lastBrace, rest)) continue;
      const std::size_t close = rest.find('}');
      if (close == std::string_view::npos) continue;
      // `close` is at least 1 because the marker comes first: in "$name}" it is 5, which leaves
      // the four characters of "name".
      const std::string_view content = rest.substr(1, close - 1);
      if (marker == '$') {
        tokens.push_back(std::make_shared<TokenVar>(std::string(content)));
      } else {
        // The character before "}" (normally the '%' of "%}") is dropped.
        const std::string_view statement = content.empty() ? content : content.substr(0, content.size() - 1);
        tokens.push_back(statementToken(trimSpace(statement), macroExpander));
      }
      rest.remove_prefix(close + 1);
    } else if (marker == '#' || marker == '@' || marker == '{') {
      // A marker that ends the text cannot be closed; it becomes text in the next pass.
      if (rest.size() < 2) continue;
      const int kind = marker == '#' ? 0 : marker == '@' ? 1 : 2;
      if (absent(lastPair[kind], rest)) continue;
      const char pair[3] = {kind == 2 ? '}' : marker, '}', '\0'};
      const std::size_t close = rest.find(pair);
      if (close == std::string_view::npos) continue;
      // In "{#}" the marker itself begins the closing pair, so `close` is 0. Without this case,
      // close - 1 would wrap around and take the whole rest as content.
      const std::string content(close == 0 ? std::string_view() : rest.substr(1, close - 1));
      rest.remove_prefix(close + 2);
      if (kind == 0) {
        tokens.push_back(std::make_shared<TokenComment>(content));
      } else if (kind == 2) {
        tokens.push_back(std::make_shared<TokenVar>(std::string(trimSpace(content))));
      } else {
        std::string expansion;
        try {
          // Macros run while the text is being cut, before any token renders, so one inside a loop
          // body or an untaken branch is expanded exactly once. Its result becomes plain text, and
          // tags in it are not read.
          expansion = macroExpander(content);
        } catch (const std::runtime_error& error) {
          throw TemplateException(std::string("Invalid syntax in macro statement: ") + error.what());
        }
        tokens.push_back(std::make_shared<TokenText>(std::move(expansion)));
      }
    } else {
      tokens.push_back(std::make_shared<TokenText>("{"));
    }
  }
  return tokens;
}

// A block left open at the end of the text simply extends to the end. An end token of the wrong
// type is kept as an ordinary token.
TokenList::const_iterator buildTokenTree(TokenList::const_iterator it, TokenList::const_iterator end,
                                         TokenList& into, int endCode, int depth) {
  while (it != end) {
    const TokenPtr token = *it++;
    const int code = token->typeCode();
    if (code == 4 || code == 3) {
      // The outermost block opens at depth 0, so 100 nested blocks pass and the 101st throws.
      if (depth >= kMaxBlockDepth) throw TemplateException("Template blocks are nested too deeply");
      TokenList children;
      // Type 4 is closed by type 6 and type 3 by type 5. The recursive call returns the position
      // after the closing token, which is not stored.
      it = buildTokenTree(it, end, children, code == 4 ? 6 : 5, depth + 1);
      token->setChildren(children);
      into.push_back(token);
    } else if (code == endCode) {
      return it;
    } else {
      into.push_back(token);
    }
  }
  return end;
}

void parse(std::ostream& stream, const std::string& text, data_map& data, MacroExpander macroExpander,
           RenderOptions options) {
  const ExpansionScope scope;
  // All text is tokenized and nested before the first render, so an error found in either step
  // leaves the stream untouched.
  const TokenList tokens = tokenize(text, macroExpander);
  TokenList tree;
  buildTokenTree(tokens.begin(), tokens.end(), tree, 0);
  for (const TokenPtr& token : tree) token->render(stream, data, options);
}

std::string parse(const std::string& text, data_map& data, MacroExpander macroExpander, RenderOptions options) {
  std::ostringstream stream;
  parse(stream, text, data, std::move(macroExpander), options);
  return stream.str();
}

std::string parseFile(const std::string& uri, data_map& data, MacroExpander macroExpander,
                      RenderOptions options) {
  const TemplateSource source = readTemplate(uri, std::string());
  // Checked before `data` is changed, so a failed read leaves the caller's variables as they were.
  if (!source.found) throw TemplateException("Failed to read \"" + uri + "\"");
  data["__FILENAME"] = uri;
  data["__PATHNAME"] = parentPath(uri);
  // Must live until parse returns, so that an include of this same URI further down is detected.
  const TemplateScope scope(source.uri);
  return parse(source.content, data, std::move(macroExpander), options);
}

std::string parentPath(const std::string& path) {
  // The parent-path rule of the generic path format: the text before the
  // last element, without the separators before it unless they are the root
  // directory; "//name" at the start is a root name.
  const std::size_t size = path.size();
  const auto isSeparator = [](char c) { return c == '/'; };

  std::size_t end;  // start of the last element
  if (size == 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    end = 0;
  } else if (size > 0 && isSeparator(path[size - 1])) {
    end = size - 1;
  } else {
    const std::size_t last = size == 0 ? std::string::npos : path.rfind('/', size - 1);
    // For "//host" the last separator is at 1 after another one, so the whole text is the last
    // element and the parent is empty.
    end = (last == std::string::npos || (last == 1 && isSeparator(path[0]))) ? 0 : last + 1;
  }
  // `end` is below `size` for any non-empty path; the size test covers the empty one.
  const bool lastIsSeparator = size > 0 && isSeparator(path[end]);

  std::size_t rootDirectory = std::string::npos;
  if (end == 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    rootDirectory = std::string::npos;
  } else if (end > 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    const std::size_t at = path.find('/', 2);
    // For "//host/f" `end` is 7 and the root directory is the '/' at 6, so the loop below stops
    // there and the result is "//host/". A failed find gives npos, which is never below `end`.
    rootDirectory = at < end ? at : std::string::npos;
  } else if (end > 0 && isSeparator(path[0])) {
    rootDirectory = 0;
  }

  while (end > 0 && end - 1 != rootDirectory && isSeparator(path[end - 1])) --end;
  // Reached by a path such as "////": `end` starts at 3, the loop stops at 1, and a path of
  // nothing but separators has no parent.
  if (end == 1 && rootDirectory == 0 && lastIsSeparator) return std::string();
  return path.substr(0, end);
}

}  // namespace cpptempl
