#pragma once

#include "kit/Exchange/STEP_InstanceKinds.h"
#include "kit/Exchange/STEP_SchemaBreak.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

// What STEP_FileScan's two readings of a text share: the classes of its
// characters, the kinds of value a parameter's first character tells, the
// schemas' list bounds and parameter counts per entity type and the checks
// against them, and the cost of the lists.
namespace ferrox::step_scan {

// The classes of a character the scan asks for, one table lookup each.
enum CharacterClass : unsigned char {
  kAlphanumeric = 1,  // a letter or digit of ASCII (no locale changes what one is)
  kAlphabetic = 2,    // a letter of ASCII
  kNumber = 4,        // a digit, point, sign or exponent letter
  kWord = 8,          // a letter, digit, '_' or point: the rest of a word
  kSpace = 16,        // white space between tokens
  kRealMark = 32,     // a point or exponent letter, which makes a number a real
};

constexpr bool AsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool AsciiDigit(int c) { return c >= '0' && c <= '9'; }

struct CharacterClasses {
  unsigned char of[256] = {};
  constexpr CharacterClasses() {
    for (int c = 0; c < 256; ++c) {
      unsigned char classes = 0;
      if (AsciiLetter(c) || AsciiDigit(c)) classes |= kAlphanumeric;
      if (AsciiLetter(c)) classes |= kAlphabetic;
      if (AsciiDigit(c) || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e') classes |= kNumber;
      if (AsciiLetter(c) || AsciiDigit(c) || c == '_' || c == '.') classes |= kWord;
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') classes |= kSpace;
      if (c == '.' || c == 'E' || c == 'e') classes |= kRealMark;
      of[c] = classes;
    }
  }
};

inline constexpr CharacterClasses kCharacterClasses;

inline bool IsOf(char c, unsigned char classes) { return (kCharacterClasses.of[static_cast<unsigned char>(c)] & classes) != 0; }
inline bool Alphanumeric(char c) { return IsOf(c, kAlphanumeric); }
inline bool Alphabetic(char c) { return IsOf(c, kAlphabetic); }
inline bool NumberCharacter(char c) { return IsOf(c, kNumber); }
inline bool WordCharacter(char c) { return IsOf(c, kWord); }
inline bool Space(char c) { return IsOf(c, kSpace); }

// Whether the text of a number is within `order` powers of ten in
// magnitude (|value| < 1E<order>) by its digits and exponent alone, the
// common case that needs no conversion; false where that cannot be told so
// (the text is then converted). Text that is no number is within.
inline bool WithinOrder(const char* text, std::size_t length, int order) {
  std::size_t i = 0;
  if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < length && text[i] == '0') ++i;
  int digits = 0;  // before the point, from the first that is not 0
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
  if (i < length && text[i] == '.') {
    ++i;
    while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
  }
  int exponent = 0;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    const bool negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == length) return false;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (exponent < 10000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return i == length && digits + exponent <= order;
}

// The bounds of an entity type's list attribute, as the schemas give them.
struct ListBounds {
  const char* entity;
  int place;     // among the parameters, from 1
  int ownPlace;  // among the type's own attributes, as a complex instance's part holds them (0: inherited)
  const char* attribute;
  int lower;
  int upper;  // -1: none
};

// What the schemas say of an entity type: its lists' bounds, the numbers
// of its parameters (0: not known) and its index in the table of value
// kinds (-1: not there).
struct TypeSchema {
  std::vector<const ListBounds*> lists;
  unsigned long long parameters = 0;
  unsigned long long ownParameters = 0;
  int kinds = -1;
};

// The schemas' type of the name, or null where they hold none.
const TypeSchema* SchemaType(const std::string& name);

// A point and what follows: a real (.5) or, once a letter comes, an
// enumeration (.T.).
inline constexpr unsigned kPointAndMore = STEP_InstanceKinds::Real | STEP_InstanceKinds::Enumeration | STEP_InstanceKinds::Logical;

// The kinds of value a first character tells.
inline unsigned KindsOf(char c) {
  switch (c) {
    case '$': return STEP_InstanceKinds::Unset;
    case '*': return STEP_InstanceKinds::Derived;
    case '\'': return STEP_InstanceKinds::String;
    case '"': return STEP_InstanceKinds::Binary;
    case '#': return STEP_InstanceKinds::Reference;
    case '(': return STEP_InstanceKinds::Aggregate;
    case '.': return kPointAndMore;
    default: break;
  }
  if (Alphabetic(c) || c == '_') return STEP_InstanceKinds::Typed;
  return NumberCharacter(c) ? unsigned{STEP_InstanceKinds::Integer} : 0u;
}

// Whether a character starts a value (or a list within a parameter).
inline bool Significant(char c) { return !Space(c) && c != '/' && c != ',' && c != ')'; }

// A reference's target, from its digits (-1 for 19 or more of them).
inline long long ReferenceTarget(const char* number, std::size_t numberLength) {
  long long id = 0;
  for (std::size_t i = 0; i < numberLength && i < 18; ++i) {
    if (number[i] < '0' || number[i] > '9') return -1LL;
    id = id * 10 + (number[i] - '0');
  }
  return numberLength > 0 && numberLength < 19 ? id : -1LL;
}

// Adds a list of `values` values to the lists' cost; false when that
// brings the cost past the bound.
inline bool AddToListCost(unsigned long long& listCost, unsigned long long maxListCost, unsigned long long values) {
  const unsigned long long cost = values < (1ULL << 32) ? values * values : ~0ULL;
  listCost = cost > ~0ULL - listCost ? ~0ULL : listCost + cost;
  return listCost <= maxListCost;
}

// At the end of a list holding `held` values: the parameter count of the
// type whose parameters it holds (parametersOf), or the bounds of the
// parameter at `place` (from 1) it is the list of (listBounds), as the
// schema gives them; a break (and what it is about) is added for an
// instance that has none.
void CheckCounts(std::unordered_map<long long, std::string>& breaks, std::unordered_map<long long, STEP_SchemaBreak>& reasons,
                 long long entity, const std::string& name, const TypeSchema* parametersOf, const TypeSchema* listBounds,
                 std::size_t held, int place, bool part);

// The kind of value of each parameter of the instance (or complex
// instance's part) being read and of each value within its lists, as their
// first characters tell it (0 while none stood yet), whether the next
// character starts one, and a reference's target; each is checked against
// the schema at its end. A list within a parameter's lists is no value, nor
// is a typed value's parameter (from the depth typedAt). Depths count the
// open lists; an instance's parameters stand at parameterDepth (1, or 2 in
// a complex instance's parts), and commas[d] holds the commas read so far
// in the list at depth d + 1.
struct ValueKinds {
  unsigned value = 0;
  bool valueExpected = false;
  long long valueTarget = -1;
  unsigned member = 0;
  bool memberExpected = false;
  long long memberTarget = -1;
  std::size_t typedAt = 0;

  // The parameters of an instance, or of a complex instance's part, begin.
  void Begin() {
    valueExpected = true;
    value = 0;
  }
  // A character at `depth` (after a list's ')' or white space, it tells
  // nothing).
  void Character(char c, std::size_t depth, std::size_t parameterDepth, bool inInstance) {
    if (depth == parameterDepth && inInstance) {
      if (valueExpected && Significant(c)) {
        valueExpected = false;
        value = KindsOf(c);
      } else if (value == kPointAndMore && Alphabetic(c)) {
        value = STEP_InstanceKinds::Enumeration | STEP_InstanceKinds::Logical;
      }
    } else if (depth > parameterDepth && value == STEP_InstanceKinds::Aggregate && inInstance &&
               (typedAt == 0 || depth < typedAt)) {
      if (memberExpected && Significant(c)) {
        memberExpected = false;
        member = c == '(' ? 0 : KindsOf(c);
        if (member == STEP_InstanceKinds::Typed) typedAt = depth + 1;
      } else if (member == kPointAndMore && Alphabetic(c)) {
        member = STEP_InstanceKinds::Enumeration | STEP_InstanceKinds::Logical;
      }
    }
  }
  // A number (or the digits of a reference) ends at `depth`.
  void Number(const char* number, std::size_t numberLength, bool real, std::size_t depth, std::size_t parameterDepth) {
    if (depth == parameterDepth) {
      if (value == STEP_InstanceKinds::Integer && real) value = STEP_InstanceKinds::Real;
      if (value == STEP_InstanceKinds::Reference) valueTarget = ReferenceTarget(number, numberLength);
    } else if (depth > parameterDepth && value == STEP_InstanceKinds::Aggregate && (typedAt == 0 || depth < typedAt)) {
      if (member == STEP_InstanceKinds::Integer && real) member = STEP_InstanceKinds::Real;
      if (member == STEP_InstanceKinds::Reference) memberTarget = ReferenceTarget(number, numberLength);
    }
  }
  // A list opens, to `depth`.
  void Opened(std::size_t depth, std::size_t parameterDepth) {
    if (depth > parameterDepth && value == STEP_InstanceKinds::Aggregate && typedAt == 0) {
      memberExpected = true;
      member = 0;
    }
  }
  // A ',' at `depth`: the value before it ends.
  void Comma(STEP_InstanceKinds& kinds, std::size_t depth, std::size_t parameterDepth, bool inInstance,
             const std::size_t* commas, std::unordered_map<long long, std::string>& breaks) {
    if (depth == parameterDepth && inInstance) {
      EndValue(kinds, commas[depth - 1], true, breaks);
    } else if (depth > parameterDepth && value == STEP_InstanceKinds::Aggregate && inInstance &&
               (typedAt == 0 || depth < typedAt)) {
      EndMember(kinds, commas[parameterDepth - 1], true, breaks);
    }
  }
  // A ')' at `depth`: the value before it ends.
  void Close(STEP_InstanceKinds& kinds, std::size_t depth, std::size_t parameterDepth, bool inInstance,
             const std::size_t* commas, std::unordered_map<long long, std::string>& breaks) {
    if (depth == parameterDepth && inInstance) {
      EndValue(kinds, commas[depth - 1], false, breaks);
    } else if (depth > parameterDepth && value == STEP_InstanceKinds::Aggregate && inInstance) {
      if (depth == typedAt) {
        typedAt = 0;
      } else if (typedAt == 0 || depth < typedAt) {
        EndMember(kinds, commas[parameterDepth - 1], false, breaks);
      }
    }
  }

private:
  // The end of a parameter at `place` (from 0), or of a value within its
  // lists: checked, and the next one expected after a ','.
  void EndValue(STEP_InstanceKinds& kinds, std::size_t place, bool another,
                std::unordered_map<long long, std::string>& breaks) {
    if (value != 0) kinds.Value(place, value, valueTarget, breaks);
    value = 0;
    valueTarget = -1;
    valueExpected = another;
    typedAt = 0;
  }
  void EndMember(STEP_InstanceKinds& kinds, std::size_t place, bool another,
                 std::unordered_map<long long, std::string>& breaks) {
    if (member != 0) kinds.Member(place, member, memberTarget, breaks);
    member = 0;
    memberTarget = -1;
    memberExpected = another;
  }
};

// The parameters of the instance `entity` of the type `name` (or of a part
// of a complex instance) begin: the schema's type, or null.
inline const TypeSchema* BeginParameters(STEP_InstanceKinds& kinds, ValueKinds& values, long long entity,
                                         const std::string& name, bool part) {
  const TypeSchema* type = SchemaType(name);
  const int index = type == nullptr ? -1 : type->kinds;
  kinds.Begin(entity, index, part);
  kinds.Define(entity, index, part);
  values.Begin();
  return type;
}

}  // namespace ferrox::step_scan
