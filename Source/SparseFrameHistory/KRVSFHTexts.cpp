#include "SparseFrameHistory/KRVSFHTexts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <locale>
#include <sstream>

namespace KRV::SFHTexts {

namespace {

// Records hold thousands of these texts; making and imbuing a stream per
// text cost more than the numbers. Each thread keeps one stream per use,
// emptied and reset before every text.
std::ostringstream& pointStream() {
  thread_local std::ostringstream out = [] {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    return s;
  }();
  out.str(std::string());
  out.clear();
  return out;
}

std::ostringstream& matrixStream() {
  thread_local std::ostringstream out = [] {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
  }();
  out.str(std::string());
  out.clear();
  return out;
}

std::istringstream& inputStream(const std::string& text) {
  thread_local std::istringstream in = [] {
    std::istringstream s;
    s.imbue(std::locale::classic());
    return s;
  }();
  in.clear();
  in.str(text);
  return in;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr std::size_t kPlainCount = 16;

// The numbers of a text in the writer's form, converted without a stream:
// each a plain decimal (optional '-', digits or a point first) after the
// skipped characters and white space, and followed by white space, ';',
// ']' or the end. False for any other text, and for a number out of range,
// which the stream then reads with its own rules; for the texts accepted
// here both give the same values.
bool parsePlain(const std::string& text, double* values, std::size_t count, const char* skip) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (std::size_t i = 0; i < count; ++i) {
    while (p != end && *p != 0 && std::strchr(skip, *p)) ++p;
    while (p != end && isSpace(*p)) ++p;
    const char* first = p != end && *p == '-' ? p + 1 : p;
    if (first == end || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    const auto [next, error] = std::from_chars(p, end, values[i]);
    if (error != std::errc()) return false;
    if (next != end && !isSpace(*next) && *next != ';' && *next != ']') return false;
    p = next;
  }
  return true;
}

}  // namespace

std::string formatPoint(const double* values, std::size_t count) {
  std::ostringstream& out = pointStream();
  out << "[";
  for (std::size_t i = 0; i < count; ++i) out << values[i] << " ";
  out << "]";
  return out.str();
}

std::string formatMatrix(const double* values, std::size_t rows, std::size_t columns) {
  std::ostringstream& out = matrixStream();
  out << "[";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) out << "; ";
    for (std::size_t c = 0; c < columns; ++c) out << values[r * columns + c] << "  ";
  }
  out << "]";
  return out.str();
}

bool parseNumbers(const std::string& text, double* values, std::size_t count, const char* skip) {
  double parsed[kPlainCount];
  if (count <= kPlainCount && parsePlain(text, parsed, count, skip)) {
    std::copy(parsed, parsed + count, values);
    return true;
  }
  std::istringstream& in = inputStream(text);
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = in.peek(); c != std::char_traits<char>::eof() && c != 0 && std::strchr(skip, c); c = in.peek())
      in.get();
    in >> values[i];
    if (in.fail()) return false;
  }
  return true;
}

}  // namespace KRV::SFHTexts
