#include "kit/Exchange/STEP_FileScan.h"

#include "kit/Exchange/STEP_InstanceKinds.h"
#include "kit/Exchange/STEP_ScanRules.h"
#include "kit/Exchange/STEP_Syntax.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <unordered_map>
#include <vector>

// gcc 12 false positive, throughout the messages built here: -Wrestrict in the
// inlined copy of a literal into a std::string ("#" + std::to_string(n)).
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace ferrox {

using namespace step_scan;

static_assert(STEP_FileScan::kMergedSchemas == STEP_InstanceKinds::kMergedSchemas);

namespace {

// Calls visit(c) for each character of the stream, in blocks.
template <class Visit>
void ForEachCharacter(std::istream& in, Visit&& visit) {
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i < got; ++i) {
      if (!visit(block[static_cast<std::size_t>(i)])) {
        return;
      }
    }
  }
}

// Calls visit(at, end) for each character of the stream up to its first
// NUL byte, in blocks: visit reads the character at `at` and may move `at`
// on to the last of a run it reads at once (runs end at `end`, the block's
// end or its NUL byte). Answers that byte's offset, or -1 where the stream
// holds none or visit stopped before it.
template <class Visit>
__attribute__((always_inline)) inline long long ForEachRunBeforeNul(std::istream& in, Visit&& visit) {
  std::vector<char> block(1 << 20);
  long long offset = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    const void* const nul = std::memchr(block.data(), '\0', got);
    const std::size_t upTo = nul == nullptr ? got : static_cast<std::size_t>(static_cast<const char*>(nul) - block.data());
    const char* const end = block.data() + upTo;
    for (const char* at = block.data(); at < end; ++at) {
      if (!visit(at, end)) {
        return -1;
      }
    }
    if (nul != nullptr) {
      return offset + static_cast<long long>(upTo);
    }
    offset += static_cast<long long>(got);
  }
  return -1;
}

// Follows the strings ('...', a quote doubled within), binaries ("...") and
// comments (/* ... */) of the text, one character at a time.
class Places {
public:
  enum Place { Text, Quoted, Comment };

  // Where c stands: in the plain text (a string's opening quote included),
  // quoted (a string's or binary's characters and closing quote), or in a
  // comment (its opening slash was given as text).
  Place Next(char c) {
    switch (myPlace) {
      case Quoted:
        if (c == myQuote) myPlace = Text;
        myPrevious = c;
        return Quoted;
      case Comment:
        if (myPrevious == '*' && c == '/') {
          myPlace = Text;
          myPrevious = '\0';
        } else {
          myPrevious = c;
        }
        return Comment;
      case Text:
        break;
    }
    if (myPrevious == '/' && c == '*') {
      myPlace = Comment;
      myPrevious = '\0';
      return Comment;
    }
    myPrevious = c;
    if (c == '\'' || c == '"') {
      // A doubled quote within a string leaves it and enters it again,
      // which is the same.
      myPlace = Quoted;
      myQuote = c;
    }
    return Text;
  }

  // Whether the next character stands in a string, binary or comment
  // whatever it is (Next answers Quoted or Comment for it).
  bool Inside() const { return myPlace != Text; }

private:
  Place myPlace = Text;
  char myPrevious = '\0';
  char myQuote = '\0';
};

// The length of the stream from where it stands to its end, left where it
// stood, or 0 where it cannot be told.
unsigned long long RemainingLength(std::istream& in) {
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1)) {
    return 0;
  }
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.clear();
  in.seekg(start);
  return end == std::istream::pos_type(-1) || end < start ? 0 : static_cast<unsigned long long>(end - start);
}

// "1.8E11", for a cost in a message.
std::string Rounded(unsigned long long cost) {
  int exponent = 0;
  double mantissa = static_cast<double>(cost);
  while (mantissa >= 10) {
    mantissa /= 10;
    ++exponent;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1fE%d", mantissa, exponent);
  return text;
}

// The text of a stream, for the passes over it.
class TextBuffer : public std::streambuf {
public:
  explicit TextBuffer(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

}  // namespace

STEP_FileScan::STEP_FileScan(std::istream& in, int schema) {
  const unsigned long long length = RemainingLength(in);
  if (length > kMaxTextInMemory) {
    // Too long to be held: the character scan and the syntax pass read
    // the stream in turn.
    const std::istream::pos_type start = in.tellg();
    ScanCharacters(in, schema, length);
    if (myFault.empty()) {
      in.clear();
      in.seekg(start);
      mySyntaxFault = STEP_Syntax::Fault(in);
    }
    return;
  }
  std::string text;
  if (length > 0) text.reserve(length);
  while (in) {
    const std::size_t held = text.size();
    text.resize(held + (1 << 20));
    in.read(text.data() + held, 1 << 20);
    text.resize(held + static_cast<std::size_t>(in.gcount()));
  }
  if (ScanText(text, schema, length)) {
    return;
  }
  // A text the single pass does not read through: what it found is left,
  // and the character scan and the syntax pass read it in turn.
  myNonFinite.clear();
  myFarPoints.clear();
  mySchemaBreaks.clear();
  mySchemaBreakReasons.clear();
  myReferences = STEP_ReferenceGraph();
  {
    TextBuffer buffer(text);
    std::istream stream(&buffer);
    ScanCharacters(stream, schema, length);
  }
  if (myFault.empty()) {
    TextBuffer buffer(text);
    std::istream stream(&buffer);
    mySyntaxFault = STEP_Syntax::Fault(stream);
  }
}

void STEP_FileScan::ScanCharacters(std::istream& in, int schema, unsigned long long length) {
  Places places;
  // Each parameter's kind of value, checked against the schema.
  STEP_InstanceKinds kinds(schema);
  ValueKinds values;
  // The statement's entity: its number once "#n =" is read at depth 0, and
  // its type name, the word after "=".
  long long pending = -1;
  long long entity = -1;
  std::string type;
  bool readingType = false;
  // The type name's characters while it is read (its first 64), given to
  // type at its end.
  char typeName[64];
  std::size_t typeLength = 0;
  // Per open list: the commas seen so far (its values are one more), and
  // whether anything stands in it.
  std::vector<std::size_t> commas;
  std::vector<char> filled;
  // The schema's list bounds of the statement's entity type, or of the
  // complex instance's part being read (whose name is read at depth 1), or
  // null.
  const TypeSchema* bounds = nullptr;
  const TypeSchema* partBounds = nullptr;
  std::string part;
  bool readingPart = false;
  // A number being read, or a word that is skipped (a reference's digits
  // are read as an integer, which is never checked): its first characters,
  // its length and whether it has a point or an exponent.
  char number[kMaxNumberText + 1];
  std::size_t numberLength = 0;
  bool numberIsReal = false;
  const auto addToNumber = [&](char c) {
    if (numberLength < kMaxNumberText) number[numberLength] = c;
    ++numberLength;
    if (c == '.' || c == 'E' || c == 'e') numberIsReal = true;
  };
  bool inToken = false;
  bool tokenIsNumber = false;
  // Whether the last character was a '#' within a statement's lists, and
  // whether the token being read is the digits of such a reference.
  bool afterHash = false;
  bool tokenIsReference = false;
  long long reference = -1;  // the digits after '#' at depth 0 so far
  // Per ORIENTED_EDGE, the entity its edge element (its fourth parameter)
  // names, and the digits of that reference so far.
  std::unordered_map<long long, long long> edgeElements;
  long long element = -1;
  // The parts of the complex instance being read, and the lists' cost.
  bool inComplex = false;
  std::size_t complexParts = 0;
  unsigned long long listCost = 0;
  const unsigned long long maxListCost =
      std::max(kMaxListCost, length < ~0ULL / kListCostPerByte ? length * kListCostPerByte : ~0ULL);
  // The statement being read, for messages: "#12: CARTESIAN_POINT".
  const auto subject = [&] {
    return entity >= 0 ? "#" + std::to_string(entity) + ": " + (type.empty() ? "an entity" : type)
                       : std::string("a statement");
  };
  // Adds a list of `values` values to the lists' cost; false, with the
  // fault named, when that brings the cost past the bound.
  const auto addListCost = [&](unsigned long long values) {
    if (AddToListCost(listCost, maxListCost, values)) {
      return true;
    }
    myFault = subject() + " holds a list of " + std::to_string(values) +
              " values that brings the file's lists past the most they may cost in all (the sum of their lengths squared, " +
              Rounded(listCost) + ", may reach " + Rounded(maxListCost) +
              (length > 0 ? " in a file of " + std::to_string(length) + " bytes)" : std::string(")"));
    return false;
  };
  // Whether the text stands in a data section, and the keyword read since
  // the last statement.
  bool inData = false;
  std::string keyword;

  // A reference's target, from the digits read as a number.
  const auto target = [&] { return ReferenceTarget(number, numberLength); };
  const auto endToken = [&] {
    if (inToken && tokenIsReference && entity >= 0) {
      if (const long long id = target(); id >= 0) myReferences.AddReference(id);
    }
    tokenIsReference = false;
    if (inToken && tokenIsNumber) values.Number(number, numberLength, numberIsReal, commas.size(), inComplex ? 2u : 1u);
    if (inToken && tokenIsNumber && numberIsReal && entity >= 0) {
      CheckMagnitude(entity, type, number, numberLength,
                     numberLength <= kMaxNumberText && WithinOrder(number, numberLength, 10));
    }
    inToken = false;
    numberLength = 0;
    numberIsReal = false;
  };
  const long long nul = ForEachRunBeforeNul(in, [&](const char*& at, const char* end) __attribute__((always_inline)) {
    const char c = *at;
    // The rest of a number or word within a list, most of a file's text:
    // nothing but the token itself changes (a token stands in the text, so
    // the place stays as it is; the parts of a complex instance, at depth 1,
    // are words read below). Its run is read at once.
    if (inToken && !(inComplex && commas.size() == 1)) {
      if (tokenIsNumber && NumberCharacter(c)) {
        // As addToNumber for each character of the run.
        const char* runEnd = at + 1;
        bool real = IsOf(c, kRealMark);
        while (runEnd < end && NumberCharacter(*runEnd)) real |= IsOf(*runEnd++, kRealMark);
        const std::size_t run = static_cast<std::size_t>(runEnd - at);
        if (numberLength < kMaxNumberText) std::memcpy(number + numberLength, at, std::min(run, kMaxNumberText - numberLength));
        numberLength += run;
        numberIsReal = numberIsReal || real;
        at = runEnd - 1;
        return true;
      }
      if (!tokenIsNumber && WordCharacter(c)) {
        while (at + 1 < end && WordCharacter(at[1])) ++at;
        return true;
      }
    }
    if (places.Next(c) != Places::Text) {
      // The rest of a string, binary or comment changes nothing but the
      // place (no token is open there).
      while (!inToken && at + 1 < end && places.Inside()) places.Next(*++at);
      return true;
    }
    // White space between tokens changes nothing either, nor does the
    // rest of its run.
    if (Space(c) && !inToken && !readingPart && !afterHash && reference < 0 && element < 0) {
      while (at + 1 < end && Space(at[1])) places.Next(*++at);
      return true;
    }
    const std::size_t depth = commas.size();
    if (depth > 0 && c != ')' && !Space(c)) filled.back() = 1;
    // A parameter's kind, by its first character (a simple instance's at
    // depth 1, a complex instance part's at depth 2).
    values.Character(c, depth, inComplex ? 2u : 1u, entity >= 0);
    if (inComplex && depth == 1) {
      if (Alphanumeric(c) || c == '_') {
        if (!readingPart) part.clear();
        readingPart = true;
        if (part.size() < 64) part.push_back(c);
      } else {
        readingPart = false;
      }
    }
    if (depth == 0 && reference >= 0) {
      if (c >= '0' && c <= '9') {
        if (reference < (1LL << 50)) reference = reference * 10 + (c - '0');
        return true;
      }
      pending = reference;
      reference = -1;
    }
    if (element >= 0) {
      if (c >= '0' && c <= '9') {
        if (element < (1LL << 50)) element = element * 10 + (c - '0');
        return true;
      }
      if (entity >= 0) {
        edgeElements[entity] = element;
        myReferences.AddReference(element);
      }
      if (values.value == STEP_InstanceKinds::Reference) values.valueTarget = element;
      element = -1;
    }
    // The words of a section's keyword ("DATA;", "ENDSEC;") at depth 0
    // outside instances.
    if (depth == 0 && entity < 0 && reference < 0 && (Alphanumeric(c) || c == '_' || c == '-') &&
        keyword.size() < 32) {
      keyword.push_back(c);
    }
    if (readingType) {
      if (Alphanumeric(c) || c == '_') {
        if (typeLength < sizeof typeName) typeName[typeLength++] = c;
        // The rest of the name is read at once where nothing else could
        // take its characters (outside lists, strings and references).
        while (at + 1 < end && (Alphanumeric(at[1]) || at[1] == '_') && depth == 0 && !inToken && !places.Inside() &&
               reference < 0 && element < 0 && entity >= 0) {
          places.Next(*++at);
          if (typeLength < sizeof typeName) typeName[typeLength++] = *at;
        }
        return true;
      }
      if (!Space(c)) {
        readingType = false;
        type.assign(typeName, typeLength);
      }
    }
    if (inToken) {
      if (tokenIsNumber ? NumberCharacter(c) : WordCharacter(c)) {
        if (tokenIsNumber) addToNumber(c);
        return true;
      }
      endToken();
    }
    const bool referenceNext = afterHash;
    afterHash = false;
    // The white space after a list's or value's end changes nothing (as
    // above): read at once.
    const auto skipSpace = [&] {
      while (at + 1 < end && Space(at[1]) && !places.Inside() && !inToken && !readingPart && !afterHash && reference < 0 &&
             element < 0) {
        places.Next(*++at);
      }
    };
    switch (c) {
      case '\'':
      case '"':
        return true;
      case '(':
        if (depth == 0 && entity >= 0 && type.empty()) {
          complexParts = 0;
          inComplex = true;
          myReferences.MarkComplex();
        } else if (depth == 1 && inComplex && ++complexParts > kMaxComplexParts) {
          myFault = "#" + std::to_string(entity) + ": a complex instance of more than " +
                    std::to_string(kMaxComplexParts) + " parts";
          return false;
        } else if (depth == 1 && inComplex) {
          partBounds = BeginParameters(kinds, values, entity, part, true);
        }
        if (depth >= kMaxListDepth) {
          myFault = subject() + " nests its lists more than " + std::to_string(kMaxListDepth) + " deep";
          return false;
        }
        if (depth == 0 && entity >= 0 && !type.empty()) {
          bounds = BeginParameters(kinds, values, entity, type, false);
        }
        commas.push_back(0);
        filled.push_back(0);
        values.Opened(depth + 1, inComplex ? 2u : 1u);
        skipSpace();
        return true;
      case ')':
        values.Close(kinds, depth, inComplex ? 2u : 1u, entity >= 0, commas.data(), mySchemaBreaks);
        if (depth > 0) {
          if (!addListCost(commas.back() + 1)) {
            return false;
          }
          const std::size_t held = filled.back() ? commas.back() + 1 : 0;
          // The parameters of a simple instance, at depth 1, or of a part of
          // a complex one, at depth 2.
          const TypeSchema* parametersOf = inComplex ? (depth == 2 ? partBounds : nullptr) : (depth == 1 ? bounds : nullptr);
          // A parameter's list: at depth 2 of a simple instance, at depth 3
          // (within its part) of a complex one.
          const TypeSchema* listBounds = inComplex ? (depth == 3 ? partBounds : nullptr) : (depth == 2 ? bounds : nullptr);
          CheckCounts(mySchemaBreaks, mySchemaBreakReasons, entity, inComplex ? part : type, parametersOf, listBounds, held,
                      depth >= 2 ? static_cast<int>(commas[depth - 2]) + 1 : 0, inComplex);
          commas.pop_back();
          filled.pop_back();
        }
        skipSpace();
        return true;
      case ',':
        values.Comma(kinds, depth, inComplex ? 2u : 1u, entity >= 0, commas.data(), mySchemaBreaks);
        if (depth > 0) {
          ++commas.back();
        }
        skipSpace();
        return true;
      case ';':
        // A statement ends with its lists closed: OpenCASCADE's parser
        // takes up the text after a broken one as a new statement, which
        // this scan would read as part of the broken one.
        if (depth > 0) {
          myFault = subject() + " ends before its lists are closed";
          return false;
        }
        if (depth == 0) {
          if (keyword == "DATA") inData = true;
          if (keyword == "ENDSEC") inData = false;
          keyword.clear();
          inComplex = false;
          bounds = nullptr;
          partBounds = nullptr;
          entity = -1;
          pending = -1;
          type.clear();
        }
        return true;
      case '=':
        if (depth == 0 && pending >= 0) {
          // OpenCASCADE's reading takes an instance before the data section
          // for one of the header's, which it cannot make, and adds a null
          // entity to its model.
          if (!inData) {
            myFault = "#" + std::to_string(pending) + ": an entity instance outside the data section";
            return false;
          }
          // OpenCASCADE's loading keeps one of two statements of one id and
          // points the references to either at will.
          if (!myReferences.AddInstance(pending)) {
            myFault = "#" + std::to_string(pending) + " is defined twice";
            return false;
          }
          entity = pending;
          pending = -1;
          type.clear();
          typeLength = 0;
          readingType = true;
        }
        return true;
      case '#':
        if (depth == 0) {
          reference = 0;
          pending = -1;
        } else if (depth == 1 && commas.back() == 3 && type == "ORIENTED_EDGE") {
          element = 0;
        } else {
          afterHash = true;
        }
        return true;
      default:
        break;
    }
    if (depth > 0 && (NumberCharacter(c) || Alphabetic(c) || c == '_')) {
      inToken = true;
      // An enumeration (.T.) starts with a point and a letter; it is read as
      // a word once its letter comes.
      tokenIsNumber = NumberCharacter(c) && c != 'E' && c != 'e';
      tokenIsReference = referenceNext && c >= '0' && c <= '9';
      if (tokenIsNumber) addToNumber(c);
    }
    return true;
  });
  // A text file holds no NUL byte; OpenCASCADE's parser and this scan would
  // read what follows one differently.
  if (nul >= 0) {
    myFault = "a NUL byte at offset " + std::to_string(nul);
  }
  endToken();
  // The lists still open where the text ends cost OpenCASCADE's parser as
  // much as closed ones.
  while (myFault.empty() && !commas.empty()) {
    if (addListCost(commas.back() + 1)) {
      commas.pop_back();
    }
  }
  if (myFault.empty()) {
    myFault = EdgeElementCycle(edgeElements);
  }
  if (myFault.empty()) {
    kinds.Finish(mySchemaBreaks);
    mySchemaBreakReasons.insert(kinds.Reasons().begin(), kinds.Reasons().end());
  }
  myReferences.Resolve();
}

void STEP_FileScan::CheckMagnitude(long long entity, const std::string& type, const char* number, std::size_t numberLength,
                                   bool within) {
  if (numberLength > kMaxNumberText) {
    // Too long to be read here: taken for a number beyond the bounds.
    myNonFinite.insert(entity);
  } else if (!within) {
    char text[kMaxNumberText + 1];
    std::memcpy(text, number, numberLength);
    text[numberLength] = '\0';
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text + numberLength && !(std::fabs(value) <= kMaxMagnitude)) {
      myNonFinite.insert(entity);
    } else if (end == text + numberLength && std::fabs(value) > kMaxCoordinate && type == "CARTESIAN_POINT") {
      myFarPoints.insert(entity);
    }
  }
}

std::string STEP_FileScan::EdgeElementCycle(const std::unordered_map<long long, long long>& edgeElements) {
  // Each chain of oriented edges is followed once. Per oriented edge: 0
  // while it is being followed, else the number of oriented edges from it
  // to the chain's end (itself included).
  std::unordered_map<long long, std::size_t> length;
  // From the lowest id up, so that a message names the same edge each time.
  std::vector<long long> starts;
  starts.reserve(edgeElements.size());
  for (const auto& [start, first] : edgeElements) starts.push_back(start);
  std::sort(starts.begin(), starts.end());
  for (const long long start : starts) {
    std::vector<long long> chain;
    long long at = start;
    std::size_t beyond = 0;  // the oriented edges after the chain's last
    while (true) {
      const auto known = length.find(at);
      if (known != length.end()) {
        if (known->second == 0) {
          return "#" + std::to_string(at) + ": ORIENTED_EDGE is its own edge element" +
                 (chain.back() != at ? " through #" + std::to_string(chain.back()) : std::string());
        }
        beyond = known->second;
        break;
      }
      const auto next = edgeElements.find(at);
      if (next == edgeElements.end()) {
        break;
      }
      length[at] = 0;
      chain.push_back(at);
      at = next->second;
    }
    for (std::size_t i = chain.size(); i-- > 0;) length[chain[i]] = ++beyond;
    if (beyond > kMaxOrientedEdgeChain) {
      return "#" + std::to_string(start) + ": ORIENTED_EDGE starts a chain of more than " +
             std::to_string(kMaxOrientedEdgeChain) + " oriented edges, each the edge element of the one before";
    }
  }
  return {};
}

namespace {

// The id a statement's characters before its "=" give ("#12"), or -1.
long long StatementId(const std::string& head) {
  if (head.size() > 1 && head.size() < 20 && head[0] == '#' &&
      head.find_first_not_of("0123456789", 1) == std::string::npos) {
    return std::atoll(head.c_str() + 1);
  }
  return -1;
}

}  // namespace

std::unordered_map<long long, std::string> STEP_FileScan::Statements(std::istream& in,
                                                                    const std::unordered_set<long long>& ids) {
  // Statements start at depth 0 with "#<id>"; the text is matched outside
  // strings and comments, as the scan above reads it.
  std::unordered_map<long long, std::string> statements;
  if (ids.empty()) {
    return statements;
  }
  Places places;
  int depth = 0;
  bool atStart = true;  // after ";" or at the stream's start
  std::string head;     // the characters of a statement up to its "="
  std::string* capturing = nullptr;
  const auto trimmed = [](std::string& statement) {
    const std::size_t first = statement.find_first_not_of(" \n\r\t");
    statement.erase(0, first == std::string::npos ? statement.size() : first);
  };
  ForEachCharacter(in, [&](char c) {
    const Places::Place place = places.Next(c);
    if (place == Places::Comment) {
      // A comment's opening slash was taken for text.
      if (capturing && c == '*' && !capturing->empty() && capturing->back() == '/') capturing->pop_back();
      return true;
    }
    if (c == '(' && place == Places::Text) ++depth;
    if (c == ')' && place == Places::Text && depth > 0) --depth;
    if (capturing) {
      if (place == Places::Text && c == ';' && depth == 0) {
        trimmed(*capturing);
        capturing = nullptr;
        atStart = true;
        head.clear();
        // Every statement asked for is found.
        return statements.size() < ids.size();
      }
      // No message needs more of a statement.
      if (capturing->size() <= (1u << 22)) capturing->push_back(c);
      return true;
    }
    if (place == Places::Quoted) {
      return true;
    }
    if (depth == 0 && c == ';') {
      atStart = true;
      head.clear();
      return true;
    }
    if (depth == 0 && atStart) {
      if (c == '=') {
        atStart = false;
        const long long id = StatementId(head);
        if (id >= 0 && ids.count(id) > 0 && statements.count(id) == 0) capturing = &statements[id];
        return true;
      }
      if (!Space(c) && head.size() < 32) head.push_back(c);
    }
    return true;
  });
  if (capturing) trimmed(*capturing);
  return statements;
}

std::string STEP_FileScan::WithoutStatements(std::istream& in, const std::unordered_set<long long>& ids,
                                             const std::function<bool(const std::string& type)>& leaveOut,
                                             std::vector<std::pair<long long, std::string>>& leftOut) {
  // Statements are found as Statements finds them; one asked for is copied
  // until its type name ends, and taken back out if it is to be left out.
  std::string text;
  Places places;
  int depth = 0;
  bool atStart = true;  // after ";" or at the stream's start
  std::string head;     // the characters of a statement up to its "="
  std::size_t start = std::string::npos;  // where the statement begins in text
  enum { Copy, Type, Skip } state = Copy;
  std::string type;
  long long id = -1;
  ForEachCharacter(in, [&](char c) {
    const Places::Place place = places.Next(c);
    if (state == Skip) {
      if (place == Places::Text) {
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == ';' && depth == 0) {
          state = Copy;
          atStart = true;
          head.clear();
          start = std::string::npos;
        }
      }
      return true;
    }
    text.push_back(c);
    if (place == Places::Comment) {
      return true;
    }
    if (state == Type) {
      const bool name = place == Places::Text && (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_');
      if (name) {
        type.push_back(c);
        return true;
      }
      if (type.empty() && place == Places::Text && Space(c)) return true;
      state = Copy;
      if (leaveOut(type)) {
        text.resize(start);
        leftOut.emplace_back(id, type);
        state = Skip;
        depth = 0;
        if (c == '(') ++depth;
        if (c == ';' && place == Places::Text) {
          state = Copy;
          atStart = true;
          head.clear();
          start = std::string::npos;
        }
        return true;
      }
    }
    if (c == '(' && place == Places::Text) ++depth;
    if (c == ')' && place == Places::Text && depth > 0) --depth;
    if (place == Places::Quoted) {
      return true;
    }
    if (depth == 0 && c == ';') {
      atStart = true;
      head.clear();
      start = std::string::npos;
      return true;
    }
    if (depth == 0 && atStart) {
      if (c == '=') {
        atStart = false;
        id = StatementId(head);
        if (id >= 0 && ids.count(id) > 0 && start != std::string::npos) {
          state = Type;
          type.clear();
        }
        return true;
      }
      if (!Space(c)) {
        if (start == std::string::npos) start = text.size() - 1;
        if (head.size() < 32) head.push_back(c);
      }
    }
    return true;
  });
  return text;
}

}  // namespace ferrox

#pragma GCC diagnostic pop
