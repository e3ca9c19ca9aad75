#include "kit/Exchange/STEP_FileScan.h"

#include "kit/Exchange/STEP_InstanceKinds.h"
#include "kit/Exchange/STEP_ScanRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

namespace ferrox {

using namespace step_scan;

namespace {

// The largest id (of an instance or in a reference) the syntax pass
// admits.
constexpr long long kMaxId = 2147483647;

// The characters of a keyword or an enumeration's name.
bool NameStart(char c) { return AsciiLetter(c) || c == '_'; }
bool NameCharacter(char c) { return AsciiLetter(c) || AsciiDigit(c) || c == '_'; }

}  // namespace

bool STEP_FileScan::ScanText(const std::string& text, int schema, unsigned long long length) {
  // The text ends in the string's terminating NUL, and holds none before.
  const char* p = text.data();
  const char* const e = p + text.size();
  if (std::memchr(p, '\0', text.size()) != nullptr) {
    return false;
  }
  // The scan's state, as the character scan keeps it (see there).
  STEP_InstanceKinds kinds(schema);
  ValueKinds values;
  long long entity = -1;
  std::string type;
  std::size_t commas[kMaxListDepth];
  char filled[kMaxListDepth];
  std::size_t depth = 0;
  const TypeSchema* bounds = nullptr;
  const TypeSchema* partBounds = nullptr;
  std::string part;
  std::unordered_map<long long, long long> edgeElements;
  bool inComplex = false;
  std::size_t complexParts = 0;
  unsigned long long listCost = 0;
  const unsigned long long maxListCost =
      std::max(kMaxListCost, length < ~0ULL / kListCostPerByte ? length * kListCostPerByte : ~0ULL);

  // The first character of a value, a list or a name within a statement's
  // lists, or a ',', a '(' or a comment's slash: the list holds something,
  // and a parameter's (or a list value's) kind is told by it.
  const auto character = [&](char c) {
    if (depth > 0) filled[depth - 1] = 1;
    values.Character(c, depth, inComplex ? 2u : 1u, entity >= 0);
  };
  // The end of a number, or of a reference's digits.
  const auto endNumber = [&](const char* number, std::size_t numberLength, bool real, bool reference) {
    if (reference && entity >= 0) {
      if (const long long id = ReferenceTarget(number, numberLength); id >= 0) myReferences.AddReference(id);
    }
    values.Number(number, numberLength, real, depth, inComplex ? 2u : 1u);
    if (real && entity >= 0) CheckMagnitude(entity, type, number, numberLength);
  };
  // A list opens; false where the scan finds a fault there.
  const auto open = [&] {
    character('(');
    if (depth == 0 && entity >= 0 && type.empty()) {
      complexParts = 0;
      inComplex = true;
      myReferences.MarkComplex();
    } else if (depth == 1 && inComplex && ++complexParts > kMaxComplexParts) {
      return false;
    } else if (depth == 1 && inComplex) {
      partBounds = BeginParameters(kinds, values, entity, part, true);
    }
    if (depth >= kMaxListDepth) {
      return false;
    }
    if (depth == 0 && entity >= 0 && !type.empty()) {
      bounds = BeginParameters(kinds, values, entity, type, false);
    }
    commas[depth] = 0;
    filled[depth] = 0;
    ++depth;
    values.Opened(depth, inComplex ? 2u : 1u);
    return true;
  };
  const auto close = [&] {
    values.Close(kinds, depth, inComplex ? 2u : 1u, entity >= 0, commas, mySchemaBreaks);
    if (!AddToListCost(listCost, maxListCost, commas[depth - 1] + 1)) {
      return false;
    }
    const std::size_t held = filled[depth - 1] ? commas[depth - 1] + 1 : 0;
    const TypeSchema* parametersOf = inComplex ? (depth == 2 ? partBounds : nullptr) : (depth == 1 ? bounds : nullptr);
    const TypeSchema* listBounds = inComplex ? (depth == 3 ? partBounds : nullptr) : (depth == 2 ? bounds : nullptr);
    CheckCounts(mySchemaBreaks, mySchemaBreakReasons, entity, inComplex ? part : type, parametersOf, listBounds, held,
                depth >= 2 ? static_cast<int>(commas[depth - 2]) + 1 : 0, inComplex);
    --depth;
    return true;
  };
  const auto comma = [&] {
    character(',');
    values.Comma(kinds, depth, inComplex ? 2u : 1u, entity >= 0, commas, mySchemaBreaks);
    ++commas[depth - 1];
  };

  // The tokens, as the syntax pass reads them; what it takes for a fault,
  // and what this pass does not read (a user-defined keyword), ends it.
  enum class Token { End, Id, Keyword, Number, String, Binary, Enumeration, Dollar, Star, Open, Close, Comma, Equals, Semicolon, Stop };
  const char* start = p;  // the token's characters (of an id its digits)
  long long id = 0;       // an id's value
  bool real = false;      // a number holds a point or an exponent
  bool dashed = false;    // a keyword holds a '-'
  bool commented = false; // a comment stood before the token
  // Passes white space and comments; false where a '/' starts no comment
  // or a comment is not closed.
  const auto blank = [&] {
    commented = false;
    while (true) {
      while (Space(*p)) ++p;
      if (*p != '/') return true;
      if (p[1] != '*') return false;
      const char* at = p + 2;
      char previous = 0;
      while (at < e && !(previous == '*' && *at == '/')) previous = *at++;
      if (at == e) return false;
      p = at + 1;
      commented = true;
      // A comment's slash is a character of the list it stands in.
      if (depth > 0) filled[depth - 1] = 1;
    }
  };
  const auto next = [&]() -> Token {
    if (!blank()) return Token::Stop;
    start = p;
    if (p == e) return Token::End;
    const char c = *p++;
    switch (c) {
      case '(': return Token::Open;
      case ')': return Token::Close;
      case ',': return Token::Comma;
      case '=': return Token::Equals;
      case ';': return Token::Semicolon;
      case '$': return Token::Dollar;
      case '*': return Token::Star;
      case '#': {
        start = p;
        id = 0;
        while (AsciiDigit(*p)) {
          if (id <= kMaxId) id = id * 10 + (*p - '0');
          ++p;
        }
        return p == start || id > kMaxId ? Token::Stop : Token::Id;
      }
      case '\'':
        while (true) {
          while (*p != '\'' && p != e) ++p;
          if (p == e) return Token::Stop;
          ++p;
          if (*p != '\'') break;
          ++p;
          while (Space(*p)) ++p;
          if (*p == ',' || *p == ')') return Token::Stop;
        }
        return Token::String;
      case '"':
        while (std::isxdigit(static_cast<unsigned char>(*p)) != 0) ++p;
        if (*p != '"') return Token::Stop;
        ++p;
        return Token::Binary;
      default:
        break;
    }
    if (NameStart(c)) {
      dashed = false;
      while (NameCharacter(*p) || *p == '-') dashed |= *p++ == '-';
      return Token::Keyword;
    }
    if (c == '.' && NameStart(*p)) {
      while (NameCharacter(*p)) ++p;
      if (*p != '.') return Token::Stop;
      ++p;
      return Token::Enumeration;
    }
    if (AsciiDigit(c) || c == '+' || c == '-' || c == '.') {
      bool digits = AsciiDigit(c);
      real = false;
      while (AsciiDigit(*p)) ++p, digits = true;
      if (*p == '.') {
        ++p;
        real = true;
        while (AsciiDigit(*p)) ++p, digits = true;
      }
      if (*p == 'E' || *p == 'e') {
        ++p;
        real = true;
        if (*p == '+' || *p == '-') ++p;
        if (!AsciiDigit(*p)) return Token::Stop;
        while (AsciiDigit(*p)) ++p;
      }
      return digits ? Token::Number : Token::Stop;
    }
    return Token::Stop;
  };
  const auto keywordIs = [&](const char* word) {
    const std::size_t n = std::strlen(word);
    return static_cast<std::size_t>(p - start) == n && std::memcmp(start, word, n) == 0;
  };

  // The rest of a list whose "(" is read (and opened): values, lists and
  // typed values apart by commas, up to its ")". Per open list: whether a
  // value is to come, and whether the list may close there (only empty).
  struct Open {
    bool valueNext = true;
    bool mayClose = true;
  };
  Open lists[kMaxListDepth];
  const auto list = [&] {
    const std::size_t outer = depth - 1;
    lists[outer] = Open();
    while (depth > outer) {
      const Token token = next();
      Open& at = lists[depth - 1];
      if (token == Token::Close) {
        if (at.valueNext && !at.mayClose) return false;
        if (!close()) return false;
        if (depth > outer) lists[depth - 1].valueNext = false;
        continue;
      }
      if (!at.valueNext) {
        if (token != Token::Comma) return false;
        comma();
        at.valueNext = true;
        at.mayClose = false;
        continue;
      }
      switch (token) {
        case Token::Id:
          character('#');
          if (depth == 1 && commas[0] == 3 && type == "ORIENTED_EDGE") {
            // The edge element, as the character scan reads it.
            if (entity >= 0) {
              edgeElements[entity] = id;
              myReferences.AddReference(id);
            }
            if (values.value == STEP_InstanceKinds::Reference) values.valueTarget = id;
          } else {
            endNumber(start, static_cast<std::size_t>(p - start), false, true);
          }
          at.valueNext = false;
          break;
        case Token::Number:
          character(*start);
          endNumber(start, static_cast<std::size_t>(p - start), real, false);
          at.valueNext = false;
          break;
        case Token::Enumeration: {
          // The character scan reads its point and the number characters
          // after it as a number, and a word from the first other one.
          character('.');
          const char* word = start + 1;
          while (word < p && NumberCharacter(*word)) ++word;
          if (word < p) character(*word);
          endNumber(start, static_cast<std::size_t>(word - start), true, false);
          at.valueNext = false;
          break;
        }
        case Token::String:
        case Token::Binary:
        case Token::Dollar:
        case Token::Star:
          character(*start);
          at.valueNext = false;
          break;
        case Token::Open:
          if (!open()) return false;
          lists[depth - 1] = Open();
          break;
        case Token::Keyword:
          // A typed value: its name and a list of its value.
          if (dashed) return false;
          character(*start);
          if (next() != Token::Open || !open()) return false;
          lists[depth - 1] = Open();
          break;
        default:
          return false;
      }
    }
    return true;
  };
  // "(" and a list of parameters after a name.
  const auto parameters = [&] { return next() == Token::Open && open() && list(); };

  // The statements of a data section, up to its ENDSEC.
  const auto data = [&] {
    while (true) {
      Token token = next();
      if (token == Token::Keyword && keywordIs("ENDSEC")) return next() == Token::Semicolon;
      if (token != Token::Id) return false;
      const long long pending = id;
      if (next() != Token::Equals) return false;
      if (!myReferences.AddInstance(pending)) return false;
      entity = pending;
      type.clear();
      token = next();
      // The character scan reads the type name from the first character
      // after "=" that is no white space.
      if (commented) return false;
      if (token == Token::Keyword) {
        if (dashed) return false;
        type.assign(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), 64));
        if (!parameters()) return false;
      } else if (token == Token::Open) {
        // A complex instance: one or more parts, each a name and its
        // parameters.
        if (!open()) return false;
        std::size_t parts = 0;
        for (token = next(); token != Token::Close; token = next(), ++parts) {
          if (token != Token::Keyword || dashed) return false;
          character(*start);
          part.assign(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), 64));
          if (!parameters()) return false;
        }
        if (parts == 0 || !close()) return false;
      } else {
        return false;
      }
      if (next() != Token::Semicolon) return false;
      inComplex = false;
      bounds = nullptr;
      partBounds = nullptr;
      entity = -1;
      type.clear();
    }
  };

  // The frame, the header and the data sections.
  while (true) {
    Token token = next();
    if (token == Token::End) break;
    if (token != Token::Keyword) return false;
    if (keywordIs("DATA")) {
      // "DATA;" or, with several data sections, "DATA('name',(...));".
      token = next();
      if (token == Token::Open) {
        if (!open() || !list()) return false;
        token = next();
      }
      if (token != Token::Semicolon || !data()) return false;
      continue;
    }
    const bool end = keywordIs("END-ISO-10303-21");
    token = next();
    if (end && token != Token::Semicolon) return false;
    if (token == Token::Open) {
      if (!open() || !list()) return false;
      token = next();
    }
    if (token != Token::Semicolon) return false;
    if (end) {
      // The syntax pass reads nothing after the file's end; the character
      // scan reads white space alone there as this pass does.
      while (Space(*p)) ++p;
      if (p != e) return false;
      break;
    }
  }
  if (std::string cycle = EdgeElementCycle(edgeElements); !cycle.empty()) {
    return false;
  }
  kinds.Finish(mySchemaBreaks);
  mySchemaBreakReasons.insert(kinds.Reasons().begin(), kinds.Reasons().end());
  myReferences.Resolve();
  return true;
}

}  // namespace ferrox
