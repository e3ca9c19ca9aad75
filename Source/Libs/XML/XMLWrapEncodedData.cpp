/*
 * Converts typed value lists to text and to big-endian octets, and octets back to values. Each
 * data class holds one list, which it prints, hands to the matching handler method or moves into a
 * new object. EncodingAlgorithmT chooses its path at compile time from the container type: raw
 * strings, packed booleans or fixed-width numbers. Encoding writes a header with table index and
 * length before the octets, while decoding expects the caller to have read that header and to pass
 * the length. The decoded object is a member that the next decode overwrites, so a result to be
 * kept has to be released first.
 */
#include "XML/XMLWrapEncodedData.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <typeinfo>

namespace XMLWrap {

namespace {

// Joins the values with single spaces; an empty list gives empty text. A precision of 0 keeps the
// stream's default, which has no effect on integers.
template <typename Values>
std::string joinNumbers(const Values& values, int precision) {
  std::ostringstream out;
  // The classic locale keeps the decimal point a point and prevents digit grouping, whatever the
  // global locale is.
  out.imbue(std::locale::classic());
  if (precision > 0) out.precision(precision);
  bool first = true;
  for (const auto& value : values) {
    if (!first) out << ' ';
    first = false;
    // Unary plus promotes narrow integers to int, so that a one-byte type would print as a number
    // and not as a character.
    out << +value;
  }
  return out.str();
}

// Writes the lowest `octets` bytes, highest first, and drops the bits above them; 0x0102 in two
// octets gives 01 02. The buffer limits `octets` to 8.
void writeBigEndian(std::ostream& out, uint64_t value, int octets) {
  char buffer[8];
  for (int i = 0; i < octets; ++i) buffer[i] = static_cast<char>((value >> (8 * (octets - 1 - i))) & 0xFF);
  out.write(buffer, octets);
}

// The bytes must be unsigned: a signed 0xFF would be extended and set all the higher bits of the
// result.
uint64_t readBigEndian(const unsigned char* bytes, int octets) {
  uint64_t value = 0;
  for (int i = 0; i < octets; ++i) value = (value << 8) | bytes[i];
  return value;
}

// Reads exactly `length` octets, growing the result as the bytes arrive, so a
// length announced by damaged input cannot reserve memory the stream does not hold.
std::string readOctets(uint64_t length, std::istream& in) {
  std::string octets;
  constexpr uint64_t kChunk = 65536;
  while (octets.size() < length) {
    // A length of 70000 is read as 65536 and then 4464 octets.
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, length - octets.size()));
    const std::size_t old = octets.size();
    octets.resize(old + want);
    in.read(octets.data() + old, static_cast<std::streamsize>(want));
    if (static_cast<std::size_t>(in.gcount()) != want)
      throw EncodingAlgorithmException("Unexpected end of stream while decoding encoded data");
  }
  return octets;
}

// Copies the bit pattern with memcpy, as a pointer cast would break the aliasing rules. Four-byte
// types go through a uint32_t first, so the right half is taken on hosts of either byte order.
template <typename T>
T fromBits(uint64_t bits) {
  if constexpr (sizeof(T) == 4) {
    const uint32_t narrow = static_cast<uint32_t>(bits);
    T value;
    std::memcpy(&value, &narrow, 4);
    return value;
  } else {
    T value;
    std::memcpy(&value, &bits, 8);
    return value;
  }
}

// The inverse of fromBits; a four-byte value fills the low half and the high half is zero.
template <typename T>
uint64_t toBits(T value) {
  if constexpr (sizeof(T) == 4) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
  } else {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return bits;
  }
}

}  // namespace

EncodedData::~EncodedData() = default;
// Does nothing by default; the data classes below override it to call the handler method for their
// type.
void EncodedData::deliver(PrimitiveTypeContentHandler&, void*) {}

std::string HexadecimalData::toString() const {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(values.size() * 2);
  for (unsigned char byte : values) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0F];
  }
  return text;
}
// Moves the values out instead of copying them, so this object must not be expected to hold them
// afterwards. The other release methods work the same way.
std::unique_ptr<EncodedData> HexadecimalData::release() { return std::make_unique<HexadecimalData>(std::move(values)); }
void HexadecimalData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.bytes(values, extra); }

std::string Base64Data::toString() const {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Rounds up to whole groups of four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  text.reserve((values.size() + 2) / 3 * 4);
  const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
  std::size_t i = 0;
  // Written as a sum because size() - 3 would wrap around for fewer than three bytes.
  for (; i + 3 <= values.size(); i += 3) {
    const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += alphabet[(group >> 6) & 63];
    text += alphabet[group & 63];
  }
  const std::size_t rest = values.size() - i;
  // One or two bytes are left, padded with zero bits and "=": "M" becomes "TQ==" and "Ma" becomes
  // "TWE=".
  if (rest > 0) {
    const uint32_t group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += alphabet[(group >> 18) & 63];
    text += alphabet[(group >> 12) & 63];
    text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}
std::unique_ptr<EncodedData> Base64Data::release() { return std::make_unique<Base64Data>(std::move(values)); }
void Base64Data::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.bytes(values, extra); }

std::string ShortData::toString() const { return joinNumbers(values, 0); }
std::unique_ptr<EncodedData> ShortData::release() { return std::make_unique<ShortData>(std::move(values)); }
void ShortData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.shorts(values, extra); }

// The values are kept as 64-bit integers, although the encoded form has four octets each.
std::string IntData::toString() const { return joinNumbers(values, 0); }
std::unique_ptr<EncodedData> IntData::release() { return std::make_unique<IntData>(std::move(values)); }
void IntData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.ints(values, extra); }

std::string LongData::toString() const { return joinNumbers(values, 0); }
std::unique_ptr<EncodedData> LongData::release() { return std::make_unique<LongData>(std::move(values)); }
void LongData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.longs(values, extra); }

std::string BooleanData::toString() const {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += values[i] ? "true" : "false";
  }
  return text;
}
std::unique_ptr<EncodedData> BooleanData::release() { return std::make_unique<BooleanData>(std::move(values)); }
void BooleanData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.booleans(values, extra); }

// Six significant digits, so 1.234567 prints as "1.23457"; the text form can lose precision that
// the octet form keeps.
std::string FloatData::toString() const { return joinNumbers(values, 6); }
std::unique_ptr<EncodedData> FloatData::release() { return std::make_unique<FloatData>(std::move(values)); }
void FloatData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.floats(values, extra); }

std::string DoubleData::toString() const { return joinNumbers(values, 12); }
std::unique_ptr<EncodedData> DoubleData::release() { return std::make_unique<DoubleData>(std::move(values)); }
void DoubleData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.doubles(values, extra); }

std::string CDATAData::toString() const { return values; }
std::unique_ptr<EncodedData> CDATAData::release() { return std::make_unique<CDATAData>(std::move(values)); }
// CDATA arrives through the same handler method as hexadecimal and Base64 data.
void CDATAData::deliver(PrimitiveTypeContentHandler& handler, void* extra) { handler.bytes(values, extra); }

PrimitiveTypeContentHandler::~PrimitiveTypeContentHandler() = default;
// The empty defaults let a handler override only the types it wants; the others are dropped
// silently.
void PrimitiveTypeContentHandler::bytes(const std::string&, void*) {}
void PrimitiveTypeContentHandler::shorts(const std::vector<int16_t>&, void*) {}
void PrimitiveTypeContentHandler::ints(const std::vector<int64_t>&, void*) {}
void PrimitiveTypeContentHandler::longs(const std::vector<int64_t>&, void*) {}
void PrimitiveTypeContentHandler::booleans(const std::vector<bool>&, void*) {}
void PrimitiveTypeContentHandler::floats(const std::vector<float>&, void*) {}
void PrimitiveTypeContentHandler::doubles(const std::vector<double>&, void*) {}

EncodingAlgorithmContentHandler::~EncodingAlgorithmContentHandler() = default;
void EncodingAlgorithmContentHandler::object(const std::string&, int32_t, const EncodedData&) {}
void EncodingAlgorithmContentHandler::octets(const std::string&, int32_t, const std::string&) {}

EncodingAlgorithm::~EncodingAlgorithm() = default;

// Writes the table index and the octet count in the shortest of three forms, with different limits
// for character chunks and other values. Each form subtracts the smallest length it can hold. For
// index 1 outside a chunk, length 5 gives 30 14, length 20 gives 30 18 0B, and length 300 gives 30
// 1C followed by 35 in four octets.
void writeEncodingAlgorithmHeader(std::ostream& out, int tableIndex, bool characterChunk, uint64_t length) {
  const auto put = [&out](uint64_t octet) { out.put(static_cast<char>(octet & 0xFF)); };
  const uint64_t i = static_cast<uint64_t>(tableIndex);
  if (characterChunk) {
    // An empty chunk produces no output at all.
    if (length == 0) return;
    put(0x8C + i / 64);
    // The low two bits hold the form: 0 and 1 are the lengths 1 and 2, 2 announces one length
    // octet and 3 announces four. Index 1 with length 5 gives 8C 06 02.
    if (length <= 2) {
      put((i % 64) * 4 + (length - 1));
    } else if (length <= 258) {
      put((i % 64) * 4 + 2);
      put(length - 3);
    } else {
      put((i % 64) * 4 + 3);
      writeBigEndian(out, length - 259, 4);
    }
  } else {
    if (length == 0) {
      // An empty value is this single octet; the table index is not written.
      put(0xFF);
      return;
    }
    put(0x30 + i / 16);
    // The low four bits hold length - 1 up to 8 octets; 8 and 12 in their place announce one or
    // four length octets.
    if (length <= 8) {
      put((i % 16) * 16 + (length - 1));
    } else if (length <= 264) {
      put((i % 16) * 16 + 8);
      put(length - 9);
    } else {
      put((i % 16) * 16 + 12);
      writeBigEndian(out, length - 265, 4);
    }
  }
}

template <typename DataClass, int TableIndex>
void EncodingAlgorithmT<DataClass, TableIndex>::encodeValues(bool characterChunk, const Container& values,
                                                             std::ostream& out) {
  if constexpr (std::is_same_v<Container, std::string>) {
    writeEncodingAlgorithmHeader(out, TableIndex, characterChunk, values.size());
    out.write(values.data(), static_cast<std::streamsize>(values.size()));
  } else if constexpr (std::is_same_v<Container, std::vector<bool>>) {
    const uint64_t n = values.size();
    if (n == 0) {
      writeEncodingAlgorithmHeader(out, TableIndex, characterChunk, 0);
      return;
    }
    // The first four bits are reserved for the count of unused bits at the end. Five values take 4
    // + 5 = 9 bits, hence two octets with 7 unused; twelve values fill two octets exactly.
    const uint64_t octetCount = n < 5 ? 1 : ((n + 3) >> 3) + 1;
    const uint64_t unused = 8 * octetCount - 4 - n;
    std::string octets(static_cast<std::size_t>(octetCount), '\0');
    octets[0] = static_cast<char>(unused << 4);
    // The octets start as zero, so only true values need a bit. For true, false, true one bit is
    // unused and bits 4 and 6 are set, which gives 0x1A.
    for (uint64_t k = 0; k < n; ++k) {
      if (!values[k]) continue;
      const uint64_t bit = k + 4;  // bit position counted from the first octet's high bit
      octets[bit / 8] = static_cast<char>(octets[bit / 8] | (0x80 >> (bit % 8)));
    }
    writeEncodingAlgorithmHeader(out, TableIndex, characterChunk, octetCount);
    out.write(octets.data(), static_cast<std::streamsize>(octets.size()));
  } else {
    using Value = typename Container::value_type;
    // IntData and LongData hold the same element type, so the width has to come from the data
    // class. An IntData value outside 32 bits loses its upper half here.
    constexpr int width = std::is_same_v<DataClass, IntData> ? 4 : static_cast<int>(sizeof(Value));
    writeEncodingAlgorithmHeader(out, TableIndex, characterChunk, values.size() * width);
    for (const Value& value : values) {
      if constexpr (std::is_floating_point_v<Value>)
        writeBigEndian(out, toBits(value), width);
      else
        writeBigEndian(out, static_cast<uint64_t>(value), width);
    }
  }
}

// Reads exactly `length` octets and returns a reference to the member `data`. The values are
// assigned only after everything was read and checked, so an exception leaves the previous result
// in place.
template <typename DataClass, int TableIndex>
EncodedData& EncodingAlgorithmT<DataClass, TableIndex>::decode(uint64_t length, std::istream& in) {
  if constexpr (std::is_same_v<Container, std::string>) {
    data.values = readOctets(length, in);
  } else if constexpr (std::is_same_v<Container, std::vector<bool>>) {
    // At least one octet is needed, because the first holds the count of unused bits.
    if (length == 0) throw EncodingAlgorithmException("Invalid length for encoded boolean data");
    const std::string octets = readOctets(length, in);
    const uint64_t unused = static_cast<unsigned char>(octets[0]) >> 4;
    // The four-bit count can be as high as 15, more than a single octet has left; without this
    // check the unsigned subtraction below would wrap to a huge count.
    if (8 * length < 4 + unused) throw EncodingAlgorithmException("Invalid length for encoded boolean data");
    const uint64_t count = 8 * length - 4 - unused;
    std::vector<bool> values(static_cast<std::size_t>(count));
    for (uint64_t k = 0; k < count; ++k) {
      const uint64_t bit = k + 4;
      values[k] = (static_cast<unsigned char>(octets[bit / 8]) & (0x80 >> (bit % 8))) != 0;
    }
    data.values = std::move(values);
  } else {
    using Value = typename Container::value_type;
    constexpr int width = std::is_same_v<DataClass, IntData> ? 4 : static_cast<int>(sizeof(Value));
    const char* kind = std::is_same_v<DataClass, ShortData>  ? "short"
                       : std::is_same_v<DataClass, IntData>  ? "int"
                       : std::is_same_v<DataClass, LongData> ? "long"
                       : std::is_same_v<DataClass, FloatData> ? "float"
                                                              : "double";
    // Checked before reading, so a bad length consumes nothing from the stream.
    if (length % width != 0)
      throw EncodingAlgorithmException(std::string("Invalid length for encoded ") + kind + " data");
    const std::string octets = readOctets(length, in);
    const auto* bytes = reinterpret_cast<const unsigned char*>(octets.data());
    Container values;
    // Reserved only after the octets have arrived, so the memory is bounded by data the stream
    // really held.
    values.reserve(static_cast<std::size_t>(length / width));
    for (uint64_t k = 0; k < length / width; ++k) {
      const uint64_t bits = readBigEndian(bytes + k * width, width);
      if constexpr (std::is_floating_point_v<Value>) {
        values.push_back(fromBits<Value>(bits));
      } else if constexpr (width == 2) {
        // The cast to a signed type of the same width restores the sign: FF FE becomes -2.
        values.push_back(static_cast<int16_t>(static_cast<uint16_t>(bits)));
      } else if constexpr (width == 4) {
        // Narrowed to 32 bits before widening to the 64-bit element, so FF FF FF FE becomes -2 and
        // not 4294967294.
        values.push_back(static_cast<int32_t>(static_cast<uint32_t>(bits)));
      } else {
        values.push_back(static_cast<int64_t>(bits));
      }
    }
    data.values = std::move(values);
  }
  return data;
}

// The member bodies above are visible only in this source, so each pairing used elsewhere must be
// instantiated here. The number is the table index that encodeValues puts into the header, so
// changing it changes the encoded output.
template class EncodingAlgorithmT<HexadecimalData, 0>;
template class EncodingAlgorithmT<Base64Data, 1>;
template class EncodingAlgorithmT<ShortData, 2>;
template class EncodingAlgorithmT<IntData, 3>;
template class EncodingAlgorithmT<LongData, 4>;
template class EncodingAlgorithmT<BooleanData, 5>;
template class EncodingAlgorithmT<FloatData, 6>;
template class EncodingAlgorithmT<DoubleData, 7>;
template class EncodingAlgorithmT<CDATAData, 9>;

}  // namespace XMLWrap
