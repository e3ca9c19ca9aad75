#include "rm/DS3DXMLRM_NumberLists.h"

#include <charconv>
#include <cstring>
#include <system_error>

#include "rm/DS3DXMLRM_XmlAtomicParser.h"

namespace ferrox::internal {

namespace {

// The longest run of number characters the atomic readers convert in place;
// longer runs go to them.
constexpr std::size_t MaxPlainRun = 4096;

// A character that the C conversions may still consume after a number.
inline bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.' || c == '(' || c == ')' || c == '_';
}

inline const char* SkipSeparators(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == ',' || *p == '.')) ++p;
  return p;
}

// One number in plain decimal syntax after spaces (it begins with a digit,
// a point, or a minus before either), converted by std::from_chars and
// followed by a character no number can hold: there the C conversion gives
// the same value and stops at the same place. False leaves the decision to
// the atomic reader: other white space, "+", the words inf and nan,
// hexadecimal forms, values out of range, and text that runs on.
inline bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

template <class T>
inline bool ReadPlain(const char*& p, const char* end, T& value) {
  const char* q = p;
  while (q < end && *q == ' ') ++q;
  if (q == end) return false;
  if (!IsDigitOrPoint(*q) && !(*q == '-' && q + 1 < end && IsDigitOrPoint(q[1]))) return false;
  // At most MaxPlainRun characters are looked at, so that a run of digits
  // of any length costs each read a bounded scan.
  const char* limit = static_cast<std::size_t>(end - q) > MaxPlainRun ? q + MaxPlainRun : end;
  T converted{};
  const std::from_chars_result result = std::from_chars(q, limit, converted);
  if (result.ec != std::errc() || (result.ptr == limit && limit != end)) return false;
  if (result.ptr < end && IsNumberChar(*result.ptr)) return false;
  value = converted;
  p = result.ptr;
  return true;
}

// An integer of at most 18 digits after spaces and an optional minus,
// followed by a character no number can hold: strtol's value, exactly, and
// the atomic reader's int of it (the low 32 bits). Anything else goes to
// the atomic reader.
inline bool ReadInt(const char*& p, const char* end, std::int32_t& value) {
  const char* q = p;
  while (q < end && *q == ' ') ++q;
  const bool negative = q < end && *q == '-';
  const char* digits = negative ? q + 1 : q;
  const char* d = digits;
  std::uint64_t magnitude = 0;
  while (d < end && d - digits < 18 && *d >= '0' && *d <= '9') magnitude = magnitude * 10 + static_cast<unsigned>(*d++ - '0');
  if (d > digits && !(d < end && IsNumberChar(*d))) {
    const std::uint64_t wide = negative ? ~magnitude + 1 : magnitude;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    p = d;
    return true;
  }
  boost::string_view view(p, static_cast<std::size_t>(end - p));
  int read = 0;
  const bool ok = DS3DXMLRM_XmlAtomicParser::Parse(view, read);
  p = view.data() ? view.data() : end;
  value = read;
  return ok;
}

inline bool ReadDouble(const char*& p, const char* end, double& value) {
  if (ReadPlain(p, end, value)) return true;
  boost::string_view view(p, static_cast<std::size_t>(end - p));
  const bool ok = DS3DXMLRM_XmlAtomicParser::Parse(view, value);
  p = view.data() ? view.data() : end;
  return ok;
}

void ReadIndexRange(const char* p, const char* end, std::vector<std::int32_t>& target) {
  p = SkipSeparators(p, end);
  std::int32_t value = 0;
  while (p < end && ReadInt(p, end, value)) {
    target.push_back(value);
    p = SkipSeparators(p, end);
  }
}

}  // namespace

void ReadIndexList(boost::string_view view, std::vector<std::int32_t>& target) {
  ReadIndexRange(view.data(), view.data() + view.size(), target);
}

void ReadIndexGroups(boost::string_view text, char separator, std::vector<std::vector<std::int32_t>>& target) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* found = std::memchr(p, separator, static_cast<std::size_t>(end - p));
    const char* cut = found ? static_cast<const char*>(found) : end;
    if (cut > p) {
      target.emplace_back();
      ReadIndexRange(p, cut, target.back());
    }
    p = cut + 1;
  }
}

void ReadPointList(boost::string_view view, std::deque<CATCGRSchema_Point>& target) {
  const char* p = view.data();
  const char* end = p + view.size();
  p = SkipSeparators(p, end);
  CATCGRSchema_Point point{};
  while (p < end && ReadDouble(p, end, point[0]) && ReadDouble(p, end, point[1]) && ReadDouble(p, end, point[2])) {
    target.push_back(point);
    p = SkipSeparators(p, end);
  }
}

}  // namespace ferrox::internal
