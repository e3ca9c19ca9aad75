#pragma once

// The SDK's binary element stream. The output stream appends typed elements to
// one growing buffer; the input stream reads them back from a block of bytes
// and checks the type code of every element. An element is a 2-byte type code
// and its payload; strings and arrays carry a signed 32-bit byte length first.
// All numbers are little-endian, floating point is IEEE 754. A stream holds at
// most 2^31-1 bytes. The stream has no header: a record is the run of elements
// its class writes, read back in the same order.
//
// Every read is bounded by the bytes that are there: lengths read from the
// stream are checked against what remains before anything is copied or
// allocated, and a failed read leaves the stream's failure flag set.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "Base/KRVExport.h"

namespace KRV {

enum BinarySerializerElementType : uint16_t {
  UNKNOWN_ELEMENT = 0,
  ROOT_ELEMENT = 1,
  BOOL_ELEMENT = 2,
  BYTE_ELEMENT = 3,
  INT16_ELEMENT = 4,
  INT32_ELEMENT = 5,
  FLOAT_ELEMENT = 6,
  DOUBLE_ELEMENT = 7,
  UNDEFINED_ELEMENT = 8,
  STRING_ELEMENT = 9,
  BOOL_ARRAY = 10,
  BYTE_ARRAY = 11,
  INT16_ARRAY = 12,
  INT32_ARRAY = 13,
  FLOAT_ARRAY = 14,
  DOUBLE_ARRAY = 15,
};

/// Every error of the element streams.
class KW_EXPORT BinarySerializerError : public std::runtime_error {
 public:
  explicit BinarySerializerError(const std::string& message);
  ~BinarySerializerError() override;
};

class KW_EXPORT BinarySerializerOutputStream {
 public:
  BinarySerializerOutputStream() = default;
  BinarySerializerOutputStream(const BinarySerializerOutputStream& other);
  BinarySerializerOutputStream(BinarySerializerOutputStream&& other) noexcept;
  BinarySerializerOutputStream& operator=(const BinarySerializerOutputStream& other);
  BinarySerializerOutputStream& operator=(BinarySerializerOutputStream&& other) noexcept;
  ~BinarySerializerOutputStream() = default;

  // The scalar elements and strings are written in place while the buffer
  // has room; only growing it takes the general path. Writers of long runs
  // of small elements then cost a copy of their bytes each.
  void writeBool(bool value) { scalar(BOOL_ELEMENT, static_cast<uint8_t>(value ? 1 : 0)); }
  void writeByte(int8_t value) { scalar(BYTE_ELEMENT, value); }
  void writeByte(uint8_t value) { scalar(BYTE_ELEMENT, value); }
  void writeInt16(int16_t value) { scalar(INT16_ELEMENT, value); }
  void writeInt16(uint16_t value) { scalar(INT16_ELEMENT, value); }
  void writeInt32(int32_t value) { scalar(INT32_ELEMENT, value); }
  void writeUInt32(uint32_t value) { scalar(INT32_ELEMENT, value); }
  void writeFloat(float value) { scalar(FLOAT_ELEMENT, value); }
  void writeDouble(double value) { scalar(DOUBLE_ELEMENT, value); }
  void writeString(const std::string& value) {
    if (value.size() <= kShortArray && capacity_ - size_ >= 6 + value.size()) {
      putHeader(STRING_ELEMENT, static_cast<int32_t>(value.size()));
      if (!value.empty()) std::memcpy(data_.get() + size_, value.data(), value.size());
      size_ += value.size();
      return;
    }
    writeLongString(value);
  }
  void writeBoolArray(const bool* values, int32_t count);
  void writeByteArray(const int8_t* values, int32_t count);
  void writeUByteArray(const uint8_t* values, int32_t count);
  void writeInt16Array(const int16_t* values, int32_t count);
  void writeUInt16Array(const uint16_t* values, int32_t count);
  void writeInt32Array(const int32_t* values, int32_t count);
  void writeUInt32Array(const uint32_t* values, int32_t count);
  void writeFloatArray(const float* values, int32_t count);
  void writeDoubleArray(const double* values, int32_t count) {
    // Short arrays (points, matrices) in place, as the scalars.
    if (count >= 0 && count <= static_cast<int32_t>(kShortArray / 8) &&
        capacity_ - size_ >= 6 + 8 * static_cast<std::size_t>(count)) {
      putHeader(DOUBLE_ARRAY, 8 * count);
      if (count > 0) std::memcpy(data_.get() + size_, values, 8 * static_cast<std::size_t>(count));
      size_ += 8 * static_cast<std::size_t>(count);
      return;
    }
    writeArray(DOUBLE_ARRAY, values, count, 8);
  }
  /// Appends the bytes as they are, without type code or length.
  void appendRawBytes(const void* bytes, int32_t count);

  /// Valid until the next write.
  const uint8_t* getData() const {
    static const uint8_t none = 0;
    return data_ ? data_.get() : &none;
  }
  int32_t getSize() const { return static_cast<int32_t>(size_); }
  /// One zlib stream (deflate level 1) of the current bytes; the stream is unchanged.
  std::string getCompressedData() const;

 private:
  // Strings and arrays up to this many bytes take the in-place path.
  static constexpr std::size_t kShortArray = 4096;

  template <typename T>
  void scalar(uint16_t type, T value) {
    if (capacity_ - size_ < 2 + sizeof(T)) grow(2 + sizeof(T));
    uint8_t* at = data_.get() + size_;
    std::memcpy(at, &type, 2);
    std::memcpy(at + 2, &value, sizeof(T));
    size_ += 2 + sizeof(T);
  }
  // A type code and a 32-bit length; the caller has checked the room.
  void putHeader(uint16_t type, int32_t length) {
    uint8_t* at = data_.get() + size_;
    std::memcpy(at, &type, 2);
    std::memcpy(at + 2, &length, 4);
    size_ += 6;
  }
  void append(const void* bytes, std::size_t count);
  void writeLongString(const std::string& value);
  void writeArray(uint16_t type, const void* values, int32_t count, int32_t width);
  /// Room for `count` more bytes; throws when the stream would pass its limit.
  void grow(std::size_t count);

  struct FreeBlock {
    void operator()(uint8_t* block) const;
  };
  // A malloc block, so that growing it can use realloc (which moves large
  // blocks by remapping their pages rather than copying them). The capacity
  // never exceeds the stream's limit, so a write that fits it is allowed.
  std::unique_ptr<uint8_t, FreeBlock> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class KW_EXPORT BinarySerializerInputStream {
 public:
  BinarySerializerInputStream();
  /// Reads `data` in place; with `owns` the stream frees it with delete[].
  BinarySerializerInputStream(const uint8_t* data, int32_t size, bool owns);
  BinarySerializerInputStream(const BinarySerializerInputStream&) = delete;
  BinarySerializerInputStream& operator=(const BinarySerializerInputStream&) = delete;
  ~BinarySerializerInputStream();

  /// Reads the caller's bytes in place (they must outlive the reading).
  void setData(const uint8_t* data, int32_t size);
  /// Inflates one zlib stream into a buffer the stream owns. On failure the
  /// previous bytes stay and the failure flag is set. Throws BinarySerializerError.
  void setCompressedData(const uint8_t* data, int32_t size);

  const uint8_t* getData() const { return data_; }
  int32_t getPosition() const { return position_; }
  int32_t getSize() const { return size_; }
  bool isEndOfFile() const { return position_ >= size_; }
  bool hasFailed() const { return failed_; }

  /// Refused (logged, failure flag set) outside 0 <= position < size.
  bool seek(int32_t position);
  /// Raw bytes; a read past the end copies what remains, logs, sets the failure flag.
  bool readBytes(void* destination, int32_t count);
  uint16_t getElementType() {
    // The common case, whole and in bounds, without the general path.
    uint16_t type = 0;
    if (!failed_ && position_ >= 0 && size_ - position_ >= 2) {
      std::memcpy(&type, data_ + position_, 2);
      position_ += 2;
      return type;
    }
    return getElementTypeChecked();
  }
  uint16_t getElementTypeInPlace();
  /// The next element's type code and the 32-bit value after it; position unchanged.
  bool getElementBytes(uint16_t& type, int32_t& length);
  bool isNextElementOfType(uint16_t type) {
    if (!failed_ && position_ >= 0 && size_ - position_ >= 2) {
      uint16_t next = 0;
      std::memcpy(&next, data_ + position_, 2);
      return next == type;
    }
    return isNextElementOfTypeChecked(type);
  }

  bool readBool() { return scalar<uint8_t>(BOOL_ELEMENT) != 0; }
  uint8_t readByte() { return scalar<uint8_t>(BYTE_ELEMENT); }
  uint16_t readInt16() { return scalar<uint16_t>(INT16_ELEMENT); }
  int32_t readInt32() { return scalar<int32_t>(INT32_ELEMENT); }
  float readFloat() { return scalar<float>(FLOAT_ELEMENT); }
  double readDouble() { return scalar<double>(DOUBLE_ELEMENT); }
  /// The text before the first zero byte of the payload; a negative length is refused.
  std::string readString();
  /// The same into `value`, reusing its storage (for loops over many records).
  /// Returns whether the text differs from what `value` held: a reader that
  /// meets the same names over and over copies and compares them only when
  /// they change.
  bool readString(std::string& value);
  // Each destination must hold `count` values; it is never allocated here.
  void readBoolArray(bool* destination, int32_t count);
  void readByteArray(int8_t* destination, int32_t count);
  void readUByteArray(uint8_t* destination, int32_t count);
  void readInt16Array(int16_t* destination, int32_t count);
  void readUInt16Array(uint16_t* destination, int32_t count);
  void readInt32Array(int32_t* destination, int32_t count);
  void readUInt32Array(uint32_t* destination, int32_t count);
  void readFloatArray(float* destination, int32_t count);
  void readDoubleArray(double* destination, int32_t count);

  static std::string getElementTypeName(uint16_t type);

 private:
  // A scalar element read in place when it is whole, in bounds and of the
  // expected type; anything else takes the checked path, which reports it.
  template <typename T>
  T scalar(uint16_t expected) {
    if (!failed_ && position_ >= 0 && size_ - position_ >= static_cast<int32_t>(2 + sizeof(T))) {
      uint16_t type = 0;
      std::memcpy(&type, data_ + position_, 2);
      if (type == expected) {
        T value;
        std::memcpy(&value, data_ + position_ + 2, sizeof(T));
        position_ += static_cast<int32_t>(2 + sizeof(T));
        return value;
      }
    }
    return readScalar<T>(expected);
  }
  uint16_t getElementTypeChecked();
  bool isNextElementOfTypeChecked(uint16_t type);
  template <typename T>
  T readScalar(uint16_t type);
  void readArray(uint16_t type, void* destination, int32_t count, int32_t width);
  int32_t readLength();
  void releaseOwned();

  bool ownsBuffer_ = false;
  bool failed_ = false;
  int32_t position_ = 0;
  int32_t size_ = 0;
  const uint8_t* data_ = nullptr;
  // Storage of data set by setCompressedData: a malloc block, so that it can
  // grow with realloc while inflating.
  struct FreeBlock {
    void operator()(uint8_t* block) const;
  };
  std::unique_ptr<uint8_t, FreeBlock> inflated_;
};

}  // namespace KRV
