#include "DataBases/KRVAnymapSizeCheck.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace KRV {
namespace {

// Reads the header's tokens the way the anymap formats separate them:
// whitespace, and comments from '#' to the end of the line.
class HeaderReader {
 public:
  HeaderReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  void skipSeparators() {
    while (pos_ < size_) {
      if (data_[pos_] == '#') {
        while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
      } else if (isSpace(data_[pos_])) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // A decimal number of at most 18 digits (larger is no picture any decoder
  // accepts; the check then stays out of the way).
  std::optional<uint64_t> number() {
    skipSeparators();
    const std::size_t start = pos_;
    while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') ++pos_;
    return digitsValue(data_ + start, data_ + pos_);
  }

  // The number a float map's header token starts with: its tokens are read
  // up to the next whitespace and converted like atoi, so "100000\x02P4"
  // and "+100000" count as 100000. Nothing for a token without leading
  // digits or with a minus sign (no float map of such a size decodes).
  std::optional<uint64_t> leadingNumberOfWord() {
    const std::string token = word();
    const auto* begin = reinterpret_cast<const unsigned char*>(token.data());
    const auto* end = begin + token.size();
    if (begin != end && *begin == '+') ++begin;
    const auto* digitsEnd = begin;
    while (digitsEnd != end && *digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
    return digitsValue(begin, digitsEnd);
  }

  // A token up to the next separator (the PAM header's keywords and the PFM
  // scale).
  std::string word() {
    skipSeparators();
    const std::size_t start = pos_;
    while (pos_ < size_ && !isSpace(data_[pos_])) ++pos_;
    return std::string(reinterpret_cast<const char*>(data_) + start, pos_ - start);
  }

  // The raw formats end their header with one whitespace byte.
  bool endRawHeader() {
    if (pos_ >= size_ || !isSpace(data_[pos_])) return false;
    ++pos_;
    return true;
  }

  void skipLine() {
    while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
    if (pos_ < size_) ++pos_;
  }

  std::size_t remaining() const { return size_ - pos_; }

 private:
  // The value of a run of decimal digits, if it has 1 to 18 of them.
  static std::optional<uint64_t> digitsValue(const unsigned char* begin, const unsigned char* end) {
    if (begin == end || end - begin > 18) return std::nullopt;
    uint64_t value = 0;
    for (; begin != end; ++begin) value = value * 10 + uint64_t(*begin - '0');
    return value;
  }

  static bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 2;
};

// width × height × samples × bytes, or nothing when it would not fit 64 bits
// (then the picture is surely larger than any buffer).
std::optional<uint64_t> product(uint64_t width, uint64_t height, uint64_t samples, uint64_t bytes) {
  unsigned __int128 total = static_cast<unsigned __int128>(width) * height;
  total *= samples;
  total *= bytes;
  if (total > UINT64_MAX) return std::nullopt;
  return static_cast<uint64_t>(total);
}

bool exceeds(std::optional<uint64_t> needed, std::size_t remaining) { return !needed || *needed > remaining; }

bool pamNeedsMore(HeaderReader& header) {
  uint64_t width = 0, height = 0, depth = 0, maxValue = 0;
  for (int lines = 0; lines < 64; ++lines) {
    const std::string key = header.word();
    if (key.empty()) return false;
    if (key == "ENDHDR") {
      header.skipLine();
      if (width == 0 || height == 0 || depth == 0 || maxValue == 0) return false;
      return exceeds(product(width, height, depth, maxValue < 256 ? 1 : 2), header.remaining());
    }
    if (key == "TUPLTYPE") {
      header.skipLine();
      continue;
    }
    const std::optional<uint64_t> value = header.number();
    if (!value) return false;
    if (key == "WIDTH") width = *value;
    else if (key == "HEIGHT") height = *value;
    else if (key == "DEPTH") depth = *value;
    else if (key == "MAXVAL") maxValue = *value;
    else return false;
  }
  return false;
}

}  // namespace

bool anymapNeedsMoreBytesThanGiven(const unsigned char* data, std::size_t size) {
  if (data == nullptr || size < 3 || data[0] != 'P') return false;
  const char kind = static_cast<char>(data[1]);
  if (kind == '\0' || !std::strchr("1234567Ff", kind)) return false;
  HeaderReader header(data, size);
  if (kind == '7') return pamNeedsMore(header);

  if (kind == 'F' || kind == 'f') {
    const std::optional<uint64_t> width = header.leadingNumberOfWord();
    const std::optional<uint64_t> height = header.leadingNumberOfWord();
    if (!width || !height || *width == 0 || *height == 0) return false;
    // The decoder allocates the picture even where the scale token is
    // missing or the header never ends, so the bytes after the height bound
    // what can follow (the scale's few bytes counted as data: a float map
    // whose data is all there still passes).
    return exceeds(product(*width, *height, kind == 'F' ? 3 : 1, 4), header.remaining());
  }

  const std::optional<uint64_t> width = header.number();
  const std::optional<uint64_t> height = header.number();
  if (!width || !height || *width == 0 || *height == 0) return false;
  if (kind == '1') return exceeds(product(*width, *height, 1, 1), header.remaining());
  if (kind == '4') {
    if (!header.endRawHeader()) return false;
    return exceeds(product((*width + 7) / 8, *height, 1, 1), header.remaining());
  }

  const std::optional<uint64_t> maxValue = header.number();
  if (!maxValue || *maxValue == 0) return false;
  const uint64_t samples = (kind == '3' || kind == '6') ? 3 : 1;
  if (kind == '2' || kind == '3') {
    // Every plain sample takes a digit and all but the last a separator.
    const std::optional<uint64_t> count = product(*width, *height, samples, 1);
    return !count || *count > (header.remaining() + 1) / 2;
  }
  if (!header.endRawHeader()) return false;
  return exceeds(product(*width, *height, samples, *maxValue < 256 ? 1 : 2), header.remaining());
}

}  // namespace KRV
