#include "Base/KRVStringUtils.h"

#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace KRV {

std::vector<std::string> splitString(const std::string& text, const std::string& separators) {
  std::vector<std::string> parts;
  std::size_t start = text.find_first_not_of(separators);
  while (start != std::string::npos) {
    const std::size_t end = text.find_first_of(separators, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = text.find_first_not_of(separators, end);
  }
  return parts;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

char toLowerChar(int c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char toUpperChar(int c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string toLower(std::string text) {
  for (char& c : text) c = toLowerChar(c);
  return text;
}

std::string toUpper(std::string text) {
  for (char& c : text) c = toUpperChar(c);
  return text;
}

std::string removeNonAscii(std::string text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) >= 128; });
  return text;
}

std::string removeNonAlphanumeric(std::string text) {
  std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return text;
}

char* copyToNewCharArray(const std::string& text, std::size_t* length) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  if (length) *length = text.size();
  return copy;
}

void seedRandom() { ::srandom(1); }

float randomFloat() {
  // 2^-31 is exact in single precision; the conversion of the draw rounds.
  return static_cast<float>(::random()) * (1.0f / 2147483648.0f);
}

double currentTimeStamp() {
  struct Anchor {
    std::chrono::steady_clock::time_point monotonic;
    double wallSeconds;
  };
  static const Anchor anchor = [] {
    Anchor a;
    a.monotonic = std::chrono::steady_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    a.wallSeconds = static_cast<double>(micros) / 1000000.0;
    return a;
  }();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - anchor.monotonic)
                           .count();
  return anchor.wallSeconds + static_cast<double>(elapsed) / 1000000000.0;
}

}  // namespace KRV
