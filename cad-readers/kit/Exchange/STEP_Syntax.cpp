#include "kit/Exchange/STEP_Syntax.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace ferrox {

namespace {

// The characters of a stream, read in blocks, with the line they stand on.
class Characters {
public:
  explicit Characters(std::istream& in) : myIn(in), myBlock(1 << 20) {}

  // The next character, or -1 at the end.
  int Peek() { return myAt < myEnd ? static_cast<unsigned char>(*myAt) : Refill(); }
  int Get() {
    const int c = Peek();
    if (c >= 0) {
      ++myAt;
      if (c == '\n') ++myLine;
    }
    return c;
  }
  // Takes the characters for which take(c) holds, up to the first for which
  // it does not (left to come) or the end: most of a file's text is read in
  // such runs, within one block at a time.
  // The first of them, up to `most` in all, are appended to text where it
  // is given.
  template <class Take>
  void TakeWhile(Take&& take, std::string* text = nullptr, std::size_t most = 0) {
    while (true) {
      const char* const start = myAt;
      const char* at = start;
      const char* const end = myEnd;
      std::size_t lines = 0;
      for (; at < end; ++at) {
        const int c = static_cast<unsigned char>(*at);
        if (!take(c)) break;
        if (c == '\n') ++lines;
      }
      myAt = at;
      myLine += lines;
      if (text != nullptr && text->size() < most) {
        text->append(start, std::min(static_cast<std::size_t>(at - start), most - text->size()));
      }
      if (at < end || Refill() < 0) return;
    }
  }
  std::size_t Line() const { return myLine; }

private:
  // Reads the next block; its first character, or -1 at the end.
  [[gnu::noinline]] int Refill() {
    if (!myIn) return -1;
    myIn.read(myBlock.data(), static_cast<std::streamsize>(myBlock.size()));
    myAt = myBlock.data();
    myEnd = myAt + myIn.gcount();
    return myAt == myEnd ? -1 : static_cast<unsigned char>(*myAt);
  }

  std::istream& myIn;
  std::vector<char> myBlock;
  const char* myAt = nullptr;
  const char* myEnd = nullptr;
  std::size_t myLine = 1;
};

enum class Kind { Id, Keyword, Number, String, Binary, Enumeration, Dollar, Star, Open, Close, Comma, Equals, Semicolon, End, Bad };

struct Token {
  Kind kind = Kind::End;
  std::string text;  // of an id, a keyword or a bad character
  std::size_t line = 0;
};

bool Letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool Digit(int c) { return c >= '0' && c <= '9'; }
bool Space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The tokens of the text, comments and white space left out.
class Tokens {
public:
  explicit Tokens(std::istream& in) : myChars(in) {}

  // Reads the next token into token (whose text's storage is kept from one
  // token to the next).
  Token& Next(Token& token) {
    token.kind = Kind::End;
    token.text.clear();
    token.line = 0;
    while (true) {
      myChars.TakeWhile(Space);
      if (myChars.Peek() != '/') break;
      myChars.Get();
      if (myChars.Peek() != '*') return Bad(token, "/");
      myChars.Get();
      // Up to the comment's "*/".
      int previous = 0;
      myChars.TakeWhile([&previous](int d) {
        const bool end = previous == '*' && d == '/';
        previous = d;
        return !end;
      });
      if (myChars.Get() < 0) return Bad(token, "an unclosed comment");
    }
    token.line = myChars.Line();
    const int c = myChars.Get();
    // The characters of a name, its first 64 kept.
    const auto word = [&](Token& t, auto part) { myChars.TakeWhile(part, &t.text, 64); };
    switch (c) {
      case -1: token.kind = Kind::End; return token;
      case '(': token.kind = Kind::Open; return token;
      case ')': token.kind = Kind::Close; return token;
      case ',': token.kind = Kind::Comma; return token;
      case '=': token.kind = Kind::Equals; return token;
      case ';': token.kind = Kind::Semicolon; return token;
      case '$': token.kind = Kind::Dollar; return token;
      case '*': token.kind = Kind::Star; return token;
      case '#': {
        token.kind = Kind::Id;
        // OpenCASCADE's parser holds ids in an int: a larger one wraps
        // around, and its loading added a null entity for it.
        long long id = 0;
        myChars.TakeWhile([&](int d) {
          if (!Digit(d)) return false;
          if (id <= STEP_Syntax::kMaxId) id = id * 10 + (d - '0');
          return true;
        }, &token.text, 20);
        if (token.text.empty()) return Bad(token, "#", token.line);
        if (id > STEP_Syntax::kMaxId) return Bad(token, "the id #" + token.text + (token.text.size() < 20 ? "" : "...") + ", beyond " +
                                        std::to_string(STEP_Syntax::kMaxId) + ",", token.line);
        return token;
      }
      case '\'':
        // A quote doubled within the string is one of its characters; but
        // OpenCASCADE's parser ends the string at one that stands before
        // ',' or ')' (white space between), and read the rest of such a
        // string as statements (it failed, or crashed in its loading).
        while (true) {
          myChars.TakeWhile([](int d) { return d != '\''; });
          if (myChars.Get() < 0) return Bad(token, "an unclosed string", token.line);
          if (myChars.Peek() != '\'') break;
          myChars.Get();
          myChars.TakeWhile(Space);
          if (myChars.Peek() == ',' || myChars.Peek() == ')') {
            return Bad(token, "a string with a doubled quote before ',' or ')'", token.line);
          }
        }
        token.kind = Kind::String;
        return token;
      case '"':
        myChars.TakeWhile([](int d) { return std::isxdigit(d) != 0; });
        if (myChars.Get() != '"') return Bad(token, "a binary that is not hexadecimal", token.line);
        token.kind = Kind::Binary;
        return token;
      case '!':
        token.kind = Kind::Keyword;
        token.text = "!";
        word(token, [](int d) { return Letter(d) || Digit(d); });
        return token;
      default:
        break;
    }
    if (Letter(c)) {
      token.kind = Kind::Keyword;
      token.text.push_back(static_cast<char>(c));
      // With the section keywords of the file's frame: ISO-10303-21,
      // END-ISO-10303-21.
      word(token, [](int d) { return Letter(d) || Digit(d) || d == '-'; });
      return token;
    }
    if (c == '.' && Letter(myChars.Peek())) {
      myChars.TakeWhile([](int d) { return Letter(d) || Digit(d); });
      if (myChars.Get() != '.') return Bad(token, "an unclosed enumeration", token.line);
      token.kind = Kind::Enumeration;
      return token;
    }
    if (Digit(c) || c == '+' || c == '-' || c == '.') {
      bool digits = Digit(c);
      const auto digit = [&digits](int d) {
        if (!Digit(d)) return false;
        digits = true;
        return true;
      };
      myChars.TakeWhile(digit);
      if (myChars.Peek() == '.') {
        myChars.Get();
        myChars.TakeWhile(digit);
      }
      if (myChars.Peek() == 'E' || myChars.Peek() == 'e') {
        myChars.Get();
        if (myChars.Peek() == '+' || myChars.Peek() == '-') myChars.Get();
        if (!Digit(myChars.Peek())) return Bad(token, "a number without its exponent", token.line);
        myChars.TakeWhile(Digit);
      }
      if (!digits) return Bad(token, "a sign without a number", token.line);
      token.kind = Kind::Number;
      return token;
    }
    return Bad(token, std::string("the character '") + static_cast<char>(c) + "'", token.line);
  }

private:
  Token& Bad(Token& token, const std::string& what, std::size_t line = 0) {
    token.kind = Kind::Bad;
    token.text = what;
    token.line = line == 0 ? myChars.Line() : line;
    return token;
  }

  Characters myChars;
};

std::string Name(const Token& token) {
  switch (token.kind) {
    case Kind::Id: return "the reference #" + token.text;
    case Kind::Keyword: return "the name " + token.text;
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Binary: return "a binary";
    case Kind::Enumeration: return "an enumeration";
    case Kind::Dollar: return "'$'";
    case Kind::Star: return "'*'";
    case Kind::Open: return "'('";
    case Kind::Close: return "')'";
    case Kind::Comma: return "','";
    case Kind::Equals: return "'='";
    case Kind::Semicolon: return "';'";
    case Kind::End: return "the end of the file";
    case Kind::Bad: return token.text;
  }
  return {};
}

// Reads the statements of the file, keeping to the data sections.
class Reader {
public:
  explicit Reader(std::istream& in) : myTokens(in) {}

  std::string Fault() {
    while (true) {
      Token& token = myTokens.Next(myToken);
      if (token.kind == Kind::End) return {};
      if (token.kind == Kind::Bad) return Broken(token, "a statement");
      if (token.kind == Kind::Keyword && token.text == "DATA") {
        // "DATA;" or, with several data sections, "DATA('name',(...));".
        myTokens.Next(token);
        if (token.kind == Kind::Open) {
          if (std::string fault = List(); !fault.empty()) return fault;
          myTokens.Next(token);
        }
        if (token.kind != Kind::Semicolon) return Broken(token, "';'");
        if (std::string fault = Data(); !fault.empty()) return fault;
        continue;
      }
      // The frame and the header: a keyword ("ISO-10303-21", "HEADER",
      // "ENDSEC") or a header entity with its parameters ("FILE_NAME(...)"),
      // and ";". What follows the file's end is not read.
      if (token.kind != Kind::Keyword) return Broken(token, "a keyword or a header entity");
      const bool end = token.text == "END-ISO-10303-21";
      myTokens.Next(token);
      // The file's end takes no parameters: OpenCASCADE's parser reads on
      // after "END-ISO-10303-21(...);", and crashed on what followed.
      if (end && token.kind != Kind::Semicolon) return Broken(token, "';'");
      if (token.kind == Kind::Open) {
        if (std::string fault = List(); !fault.empty()) return fault;
        myTokens.Next(token);
      }
      if (token.kind != Kind::Semicolon) return Broken(token, "';'");
      if (end) return {};
    }
  }

private:
  // The statements of a data section, up to its ENDSEC.
  std::string Data() {
    while (true) {
      Token& token = myTokens.Next(myToken);
      if (token.kind == Kind::Keyword && token.text == "ENDSEC") {
        myTokens.Next(token);
        return token.kind == Kind::Semicolon ? std::string() : Broken(token, "';'");
      }
      if (token.kind != Kind::Id) return Broken(token, "an entity instance");
      myId = token.text;
      if (myTokens.Next(token).kind != Kind::Equals) return Broken(token, "'='");
      myTokens.Next(token);
      if (token.kind == Kind::Keyword) {
        if (std::string fault = Parameters(); !fault.empty()) return fault;
      } else if (token.kind == Kind::Open) {
        // A complex instance: one or more parts, each a name and its
        // parameters.
        std::size_t parts = 0;
        for (myTokens.Next(token); token.kind != Kind::Close; myTokens.Next(token), ++parts) {
          if (token.kind != Kind::Keyword) return Broken(token, "the name of a part");
          if (std::string fault = Parameters(); !fault.empty()) return fault;
        }
        if (parts == 0) return Broken(token, "the name of a part");
      } else {
        return Broken(token, "the name of an entity type");
      }
      if (myTokens.Next(token).kind != Kind::Semicolon) return Broken(token, "';'");
      myId.clear();
    }
  }

  // "(" and a list of parameters after a name.
  std::string Parameters() {
    const Token& token = myTokens.Next(myToken);
    if (token.kind != Kind::Open) return Broken(token, "'('");
    return List();
  }

  // The rest of a list whose "(" is read: values, lists and typed values
  // apart by commas, up to the list's ")".
  std::string List() {
    std::vector<Open>& open = myOpen;
    open.assign(1, Open());
    while (!open.empty()) {
      const Token& token = myTokens.Next(myToken);
      Open& list = open.back();
      if (token.kind == Kind::Close) {
        if (list.valueNext && !list.mayClose) return Broken(token, "a parameter");
        open.pop_back();
        if (!open.empty()) open.back().valueNext = false;
        continue;
      }
      if (!list.valueNext) {
        if (token.kind != Kind::Comma) return Broken(token, "',' or ')'");
        list.valueNext = true;
        list.mayClose = false;
        continue;
      }
      switch (token.kind) {
        case Kind::Id:
        case Kind::Number:
        case Kind::String:
        case Kind::Binary:
        case Kind::Enumeration:
        case Kind::Dollar:
        case Kind::Star:
          list.valueNext = false;
          break;
        case Kind::Open:
          open.push_back({});
          break;
        case Kind::Keyword: {
          // A typed value: its name and a list of its value.
          const Token& next = myTokens.Next(myToken);
          if (next.kind != Kind::Open) return Broken(next, "'('");
          open.push_back({});
          break;
        }
        default:
          return Broken(token, "a parameter");
      }
    }
    return {};
  }

  std::string Broken(const Token& token, const char* expected) const {
    return (myId.empty() ? std::string() : "#" + myId + ": ") + Name(token) + " at line " +
           std::to_string(token.line) + " where " + expected + " belongs";
  }

  // Per open list: whether a value is to come (at its start or after a
  // comma), and whether it may be left out (only at an empty list's start).
  struct Open {
    bool valueNext = true;
    bool mayClose = true;
  };

  Tokens myTokens;
  // The token read last: each is read into it in turn.
  Token myToken;
  std::string myId;
  // The lists open in List(), kept from one statement to the next.
  std::vector<Open> myOpen;
};

}  // namespace

std::string STEP_Syntax::Fault(std::istream& in) { return Reader(in).Fault(); }

}  // namespace ferrox
