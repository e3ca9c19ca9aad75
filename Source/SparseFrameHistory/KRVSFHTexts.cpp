#include "SparseFrameHistory/KRVSFHTexts.h"

#include <cstring>
#include <locale>
#include <sstream>

namespace KRV::SFHTexts {

std::string formatPoint(const double* values, std::size_t count) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << "[";
  for (std::size_t i = 0; i < count; ++i) out << values[i] << " ";
  out << "]";
  return out.str();
}

std::string formatMatrix(const double* values, std::size_t rows, std::size_t columns) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "[";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) out << "; ";
    for (std::size_t c = 0; c < columns; ++c) out << values[r * columns + c] << "  ";
  }
  out << "]";
  return out.str();
}

bool parseNumbers(const std::string& text, double* values, std::size_t count, const char* skip) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = in.peek(); c != std::char_traits<char>::eof() && c != 0 && std::strchr(skip, c); c = in.peek())
      in.get();
    in >> values[i];
    if (in.fail()) return false;
  }
  return true;
}

}  // namespace KRV::SFHTexts
