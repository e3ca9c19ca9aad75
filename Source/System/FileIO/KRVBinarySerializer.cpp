/*
 * Writes and reads a flat byte stream of typed elements: a 2-byte tag followed by a scalar's
 * bytes, or by a 4-byte payload length in bytes and the payload. Output is appended to a growing
 * malloc block, with `grow` enforcing the size limit, and can be handed out deflated. Input moves
 * one cursor over a buffer that is borrowed, owned or inflated here. Elements must be read in the
 * order and with the types they were written, since a mismatch throws. Running past the end also
 * sets `failed_`, which makes later tag reads throw until new data is set.
 */
#include "FileIO/KRVBinarySerializer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>
#include <vector>

#include "Base/KRVLog.h"

namespace KRV {

// The element format is little-endian and the streams copy values in host order.
static_assert(std::endian::native == std::endian::little, "the binary element stream needs a little-endian host");

namespace {

const char* const kSource = "Source/System/FileIO/KRVBinarySerializer";
// Sizes and positions are int32_t on the reading side, so a stream may not grow beyond what that
// type can hold.
constexpr std::size_t kMaxStreamSize = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
// Used as the size of one output chunk when compressing, and as the least free room for a call to
// inflate.
constexpr std::size_t kZlibChunk = 32768;

// The prefix ends with an open parenthesis that is closed here: code -3 with the message "x" gives
// "(-3) x". zlib may leave the message null, which adds nothing.
std::string zlibMessage(const char* prefix, int code, const char* message) {
  return std::string(prefix) + std::to_string(code) + ") " + (message ? message : "");
}

}  // namespace

BinarySerializerError::BinarySerializerError(const std::string& message) : std::runtime_error(message) {}
BinarySerializerError::~BinarySerializerError() = default;

// ---- output ----

void BinarySerializerOutputStream::FreeBlock::operator()(uint8_t* block) const { std::free(block); }

// Makes a deep copy. The capacity is not taken over but chosen afresh by `grow`, so a 10-byte
// source gives a 256-byte block, and an empty source allocates nothing.
BinarySerializerOutputStream::BinarySerializerOutputStream(const BinarySerializerOutputStream& other) {
  if (other.size_ > 0) {
    grow(other.size_);
    std::memcpy(data_.get(), other.data_.get(), other.size_);
    size_ = other.size_;
  }
}

BinarySerializerOutputStream::BinarySerializerOutputStream(BinarySerializerOutputStream&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
  // The source has lost its block. With its old capacity it would believe there is room and write
  // through a null pointer; with zeros it can be used again as an empty stream.
  other.size_ = 0;
  other.capacity_ = 0;
}

BinarySerializerOutputStream& BinarySerializerOutputStream::operator=(const BinarySerializerOutputStream& other) {
  if (this == &other) return *this;
  // The copy is made before this object is touched, so if the allocation throws, the old contents
  // remain.
  BinarySerializerOutputStream copy(other);
  *this = std::move(copy);
  return *this;
}

BinarySerializerOutputStream& BinarySerializerOutputStream::operator=(BinarySerializerOutputStream&& other) noexcept {
  // Without this check a self-move would keep the block but set its size and capacity to 0.
  if (this == &other) return *this;
  data_ = std::move(other.data_);
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.size_ = 0;
  other.capacity_ = 0;
  return *this;
}

// Makes room for `count` more bytes without changing `size_`. The limit is tested by subtraction,
// because adding first could wrap around. Pointers into the buffer are invalid after a call that
// reallocates.
void BinarySerializerOutputStream::grow(std::size_t count) {
  if (count > kMaxStreamSize - size_)
    throw BinarySerializerError("BinarySerializerOutputStream: the stream would exceed 2147483647 bytes");
  if (capacity_ - size_ >= count) return;
  // Doubling keeps the number of reallocations logarithmic in the size.
  std::size_t capacity = std::max<std::size_t>({size_ + count, 2 * capacity_, 256});
  // Doubling may overshoot the limit. The cap still leaves enough room, since the first check
  // ensured that size_ + count fits. With size 250, capacity 256 and count 10 the new capacity is
  // max(260, 512, 256) = 512.
  capacity = std::min(capacity, kMaxStreamSize);
  // If realloc fails, the old block stays valid and `data_` still owns it. If it succeeds, the old
  // pointer is dead, so `data_` must let go of it without freeing it before it takes the new one.
  auto* block = static_cast<uint8_t*>(std::realloc(data_.get(), capacity));
  if (!block) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(block);
  capacity_ = capacity;
}

// The early return allows a null pointer with a zero count. `bytes` must not point into this
// stream's own buffer, as `grow` may move it before the copy.
void BinarySerializerOutputStream::append(const void* bytes, std::size_t count) {
  if (count == 0) return;
  grow(count);
  std::memcpy(data_.get() + size_, bytes, count);
  size_ += count;
}

// The stored length counts bytes, not values: three doubles give 24. It is computed in 64 bits,
// because 600000000 values of 8 bytes would overflow 32.
void BinarySerializerOutputStream::writeArray(uint16_t type, const void* values, int32_t count, int32_t width) {
  const int64_t length = static_cast<int64_t>(count) * width;
  if (count < 0 || length > std::numeric_limits<int32_t>::max())
    throw BinarySerializerError("BinarySerializerOutputStream: invalid array length " + std::to_string(count));
  const auto length32 = static_cast<int32_t>(length);
  // Room for header and payload is reserved in one step, so a failure throws before the header is
  // written and leaves no half element behind.
  grow(6 + static_cast<std::size_t>(length32));
  putHeader(type, length32);
  if (length32 > 0) {
    std::memcpy(data_.get() + size_, values, static_cast<std::size_t>(length32));
    size_ += static_cast<std::size_t>(length32);
  }
}

void BinarySerializerOutputStream::writeLongString(const std::string& value) {
  // Tested before the cast to int32_t, which would otherwise change the length. A string of
  // exactly the limit passes here but is refused in `grow`, because the 6 header bytes no longer
  // fit.
  if (value.size() > kMaxStreamSize)
    throw BinarySerializerError("BinarySerializerOutputStream: the stream would exceed 2147483647 bytes");
  writeArray(STRING_ELEMENT, value.data(), static_cast<int32_t>(value.size()), 1);
}
void BinarySerializerOutputStream::writeBoolArray(const bool* values, int32_t count) {
  // The values are copied as raw bytes with a width of 1, so bool must occupy exactly one byte.
  static_assert(sizeof(bool) == 1);
  writeArray(BOOL_ARRAY, values, count, 1);
}
void BinarySerializerOutputStream::writeByteArray(const int8_t* values, int32_t count) {
  writeArray(BYTE_ARRAY, values, count, 1);
}
// Signed and unsigned arrays share one tag, here and for the 16 and 32-bit types. The stream does
// not record the sign, so the reader has to pick the matching method.
void BinarySerializerOutputStream::writeUByteArray(const uint8_t* values, int32_t count) {
  writeArray(BYTE_ARRAY, values, count, 1);
}
void BinarySerializerOutputStream::writeInt16Array(const int16_t* values, int32_t count) {
  writeArray(INT16_ARRAY, values, count, 2);
}
void BinarySerializerOutputStream::writeUInt16Array(const uint16_t* values, int32_t count) {
  writeArray(INT16_ARRAY, values, count, 2);
}
void BinarySerializerOutputStream::writeInt32Array(const int32_t* values, int32_t count) {
  writeArray(INT32_ARRAY, values, count, 4);
}
void BinarySerializerOutputStream::writeUInt32Array(const uint32_t* values, int32_t count) {
  writeArray(INT32_ARRAY, values, count, 4);
}
void BinarySerializerOutputStream::writeFloatArray(const float* values, int32_t count) {
  writeArray(FLOAT_ARRAY, values, count, 4);
}
// No tag or length is added. If typed reads are to continue across these bytes, they must form
// whole elements themselves.
void BinarySerializerOutputStream::appendRawBytes(const void* bytes, int32_t count) {
  if (count < 0) throw BinarySerializerError("BinarySerializerOutputStream: negative byte count");
  append(bytes, static_cast<std::size_t>(count));
}

// Deflates the whole stream at level 1, the fastest that still compresses. The stream itself is
// unchanged, and an empty one still yields a valid zlib stream.
std::string BinarySerializerOutputStream::getCompressedData() const {
  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK)
    throw BinarySerializerError("BinarySerializerOutputStream:deflateInit failed while compressing.");
  // zlib declares its input pointer without const but does not write through it.
  stream.next_in = const_cast<Bytef*>(getData());
  stream.avail_in = static_cast<uInt>(size_);
  std::string result;
  unsigned char chunk[kZlibChunk];
  int code;
  do {
    stream.next_out = chunk;
    stream.avail_out = kZlibChunk;
    code = deflate(&stream, Z_FINISH);
    // With Z_FINISH, Z_OK means that more output is waiting, so the chunk is emptied and offered
    // again. 70000 compressed bytes arrive as 32768, 32768 and 4464.
    result.append(reinterpret_cast<const char*>(chunk), kZlibChunk - stream.avail_out);
  } while (code == Z_OK);
  const std::string message = stream.msg ? stream.msg : "";
  deflateEnd(&stream);
  if (code != Z_STREAM_END)
    throw BinarySerializerError(
        zlibMessage("BinarySerializerOutputStream:Exception during zlib compression: (", code, message.c_str()));
  return result;
}

// ---- input ----

BinarySerializerInputStream::BinarySerializerInputStream() = default;

// With `owns` set the buffer is released by delete[], so it must come from new[]. Otherwise the
// caller has to keep it alive as long as the stream reads from it. A negative size counts as
// empty.
BinarySerializerInputStream::BinarySerializerInputStream(const uint8_t* data, int32_t size, bool owns)
    : ownsBuffer_(owns), size_(size < 0 ? 0 : size), data_(data) {}

BinarySerializerInputStream::~BinarySerializerInputStream() { releaseOwned(); }

void BinarySerializerInputStream::FreeBlock::operator()(uint8_t* block) const { std::free(block); }

// The two kinds of owned memory need different release calls: delete[] for a buffer passed in,
// free for an inflated one. `data_` may point into either and is therefore cleared. Size and
// position are left for the caller to set.
void BinarySerializerInputStream::releaseOwned() {
  if (ownsBuffer_) delete[] data_;
  ownsBuffer_ = false;
  inflated_.reset();
  data_ = nullptr;
}

// The new buffer is only borrowed, as `releaseOwned` has cleared the ownership flag. The old one
// is released first, so `data` must not lie inside it.
void BinarySerializerInputStream::setData(const uint8_t* data, int32_t size) {
  releaseOwned();
  data_ = data;
  size_ = size < 0 ? 0 : size;
  position_ = 0;
  failed_ = false;
}

void BinarySerializerInputStream::setCompressedData(const uint8_t* data, int32_t size) {
  // Set up front so that each throw below leaves the stream marked as failed; it is cleared once
  // the new data is in place.
  failed_ = true;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    throw BinarySerializerError("BinarySerializerInputStream:inflateInit failed while decompressing.");
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = size < 0 ? 0u : static_cast<uInt>(size);
  // Inflated straight into the buffer the stream will read. The first guess
  // is four times the input; when less than a chunk is left the buffer
  // doubles with realloc, which moves large blocks by remapping their pages
  // rather than copying them. Every call hands zlib all the room there is and
  // asks it to finish, so zlib keeps no copy of its window unless a call has
  // to be resumed in a larger buffer.
  std::size_t capacity =
      std::min<std::size_t>(std::size_t(1) << 26, std::max<std::size_t>(kZlibChunk, 4 * std::size_t(stream.avail_in)));
  // 1000 input bytes start with 32768, 100000 with 400000, and from 16 MiB of input on the guess
  // stays at 64 MiB.
  std::unique_ptr<uint8_t, FreeBlock> buffer(static_cast<uint8_t*>(std::malloc(capacity)));
  if (!buffer) {
    inflateEnd(&stream);
    throw std::bad_alloc();
  }
  std::size_t produced = 0;
  int code;
  for (;;) {
    // The loop returns here only after a call has filled the buffer, so each pass but the first
    // has to grow it.
    if (capacity - produced < kZlibChunk) {
      if (capacity >= kMaxStreamSize) {
        // The stream's own limit: refuse rather than inflate without bound.
        inflateEnd(&stream);
        throw BinarySerializerError(
            "BinarySerializerInputStream:Exception during zlib decompression: the inflated data exceeds 2147483647 "
            "bytes");
      }
      const std::size_t grown = std::min(kMaxStreamSize, 2 * capacity);
      // As in the output stream, a failed realloc leaves the old block with its owner, which frees
      // it when the exception leaves the function.
      auto* moved = static_cast<uint8_t*>(std::realloc(buffer.get(), grown));
      if (!moved) {
        inflateEnd(&stream);
        throw std::bad_alloc();
      }
      (void)buffer.release();
      buffer.reset(moved);
      capacity = grown;
    }
    const std::size_t room = std::min<std::size_t>(capacity - produced, std::numeric_limits<uInt>::max());
    stream.next_out = buffer.get() + produced;
    stream.avail_out = static_cast<uInt>(room);
    code = inflate(&stream, Z_FINISH);
    // Counts what this call wrote, so that the next one continues directly behind it.
    produced += room - stream.avail_out;
    // An unfinished stream reports Z_BUF_ERROR: with the output full it
    // needs more room, otherwise the input ended early.
    if (code != Z_BUF_ERROR || stream.avail_out != 0) break;
  }
  const std::string message = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  // Input that ends early arrives here as Z_BUF_ERROR with output room left, and damaged input
  // with its own code. Bytes after the end of the zlib stream are not examined.
  if (code != Z_STREAM_END)
    throw BinarySerializerError(
        zlibMessage("BinarySerializerInputStream:Exception during zlib decompression: (", code, message.c_str()));

  // The old buffer goes only after the inflation has succeeded, so `data` may lie inside it.
  releaseOwned();
  inflated_ = std::move(buffer);
  data_ = inflated_.get();
  // The cast cannot lose anything, because the capacity never exceeds the int32_t maximum.
  size_ = static_cast<int32_t>(produced);
  position_ = 0;
  failed_ = false;
}

// The end itself is not a valid target: with 34 bytes, positions 0 to 33 are accepted. A refused
// seek leaves the cursor where it was but marks the stream as failed.
bool BinarySerializerInputStream::seek(int32_t position) {
  if (position >= 0 && position < size_) {
    position_ = position;
    return true;
  }
  KRV_LOG(LOG_ERROR, kSource, "InputStream seek out of bounds:%d (%d)\n", position, size_);
  failed_ = true;
  return false;
}

// Copies `count` bytes and advances. A short read still delivers what is left: at position 7 of 10
// a request for 5 copies 3 bytes, moves to 10, sets `failed_` and returns false. Callers must
// therefore expect a partly filled destination.
bool BinarySerializerInputStream::readBytes(void* destination, int32_t count) {
  if (count < 0) {
    failed_ = true;
    return false;
  }
  // The sum is formed in 64 bits, since position plus count can exceed int32_t.
  const int64_t end = static_cast<int64_t>(position_) + count;
  if (end > size_) {
    const int shownEnd = end > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int>(end);
    KRV_LOG(LOG_ERROR, kSource, "InputStream potential read on endpos: %d (%d)\n", shownEnd, size_);
    failed_ = true;
    if (position_ < size_) std::memcpy(destination, data_ + position_, static_cast<std::size_t>(size_ - position_));
    position_ = size_;
    return false;
  }
  if (count > 0) std::memcpy(destination, data_ + position_, static_cast<std::size_t>(count));
  position_ = static_cast<int32_t>(end);
  return true;
}

// Reads the tag and moves past it. An earlier failure makes this throw even when bytes are left,
// so reading does not carry on from a doubtful position.
uint16_t BinarySerializerInputStream::getElementTypeChecked() {
  uint16_t type = 0;
  if (position_ >= size_ || failed_ || !readBytes(&type, 2))
    throw BinarySerializerError("getElementType:End of file reached but, still queried");
  return type;
}

// Looks at the tag without consuming it. If a single byte is left, the cursor is put back as well,
// but `failed_` stays set by the short read.
uint16_t BinarySerializerInputStream::getElementTypeInPlace() {
  if (position_ >= size_ || failed_)
    throw BinarySerializerError("Reached end of file before getting element type in place");
  const int32_t remembered = position_;
  uint16_t type = 0;
  const bool read = readBytes(&type, 2);
  seek(remembered);
  if (!read) throw BinarySerializerError("Reached end of file while getting element type in place");
  return type;
}

// Peeks at tag and payload length, so that a caller can size its destination before reading an
// array. The length has meaning for strings and arrays only; behind a scalar tag the same four
// bytes already belong to the value or to what follows it.
bool BinarySerializerInputStream::getElementBytes(uint16_t& type, int32_t& length) {
  const int32_t remembered = position_;
  try {
    type = getElementType();
    int32_t value = 0;
    if (!readBytes(&value, 4)) throw BinarySerializerError("getElementBytes:End of file reached but, still queried");
    length = value;
  } catch (...) {
    // The cursor is restored on the error path too, and then the original exception goes on to the
    // caller.
    seek(remembered);
    throw;
  }
  seek(remembered);
  return true;
}

// The end of the data and a failed stream count as "no" instead of throwing, so this can serve as
// a loop condition.
bool BinarySerializerInputStream::isNextElementOfTypeChecked(uint16_t type) {
  try {
    return getElementTypeInPlace() == type;
  } catch (const BinarySerializerError&) {
    return false;
  }
}

// The tag is consumed before it is compared, so after a type mismatch the cursor stands behind the
// tag and not at the start of the element.
template <typename T>
T BinarySerializerInputStream::readScalar(uint16_t expected) {
  const uint16_t type = getElementType();
  if (type != expected)
    throw BinarySerializerError("Expected to read '" + getElementTypeName(expected) + "', but got '" +
                                getElementTypeName(type) + "'");
  T value{};
  // Enough bytes are left, so the value is copied directly. memcpy is needed because elements
  // follow each other unpadded and may be misaligned. Otherwise `readBytes` below does the logging
  // and marks the failure.
  if (position_ >= 0 && size_ - position_ >= static_cast<int32_t>(sizeof(T))) {
    std::memcpy(&value, data_ + position_, sizeof(T));
    position_ += static_cast<int32_t>(sizeof(T));
    return value;
  }
  if (!readBytes(&value, sizeof(T)))
    throw BinarySerializerError("End of file reached, while reading '" + getElementTypeName(expected) + "'");
  return value;
}

// The template body is visible in this file alone, so each type that other files read must be
// instantiated here.
template uint8_t BinarySerializerInputStream::readScalar<uint8_t>(uint16_t);
template uint16_t BinarySerializerInputStream::readScalar<uint16_t>(uint16_t);
template int32_t BinarySerializerInputStream::readScalar<int32_t>(uint16_t);
template float BinarySerializerInputStream::readScalar<float>(uint16_t);
template double BinarySerializerInputStream::readScalar<double>(uint16_t);

// Expects the cursor just behind a tag. The value is returned unchecked and may be negative, so
// callers must test it before use.
int32_t BinarySerializerInputStream::readLength() {
  int32_t length = 0;
  if (position_ >= 0 && size_ - position_ >= 4) {
    std::memcpy(&length, data_ + position_, 4);
    position_ += 4;
    return length;
  }
  if (!readBytes(&length, 4)) throw BinarySerializerError("getElementBytes:End of file reached but, still queried");
  return length;
}

namespace {
// Sets `value` to the text before the first zero byte of the `length` bytes
// at `begin`; false when it held that text already.
bool assignText(std::string& value, const char* begin, int32_t length) {
  // The payload may contain zero bytes: the four bytes 'a', 'b', 0, 'c' give "ab".
  const void* zero = std::memchr(begin, 0, static_cast<std::size_t>(length));
  const auto size = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - begin)
                         : static_cast<std::size_t>(length);
  // Comparing first spares the assignment when the text is the same, and gives callers a way to
  // detect a change.
  if (value.size() == size && std::memcmp(value.data(), begin, size) == 0) return false;
  value.assign(begin, size);
  return true;
}
}  // namespace

std::string BinarySerializerInputStream::readString() {
  std::string value;
  readString(value);
  return value;
}

// The result tells whether `value` changed, not whether reading worked; failures throw.
bool BinarySerializerInputStream::readString(std::string& value) {
  // The common case: a whole string element in bounds, read in place.
  if (!failed_ && position_ >= 0 && size_ - position_ >= 6) {
    uint16_t type = 0;
    int32_t length = 0;
    std::memcpy(&type, data_ + position_, 2);
    std::memcpy(&length, data_ + position_ + 2, 4);
    // Subtracting keeps the test free of overflow for a huge length. If any condition fails,
    // nothing has been consumed yet, and the path below reads the element again from its tag to
    // report the exact error.
    if (type == STRING_ELEMENT && length >= 0 && length <= size_ - position_ - 6) {
      const bool changed = assignText(value, reinterpret_cast<const char*>(data_ + position_ + 6), length);
      // The cursor skips the whole payload, even when the text ended at an earlier zero byte.
      position_ += 6 + length;
      return changed;
    }
  }
  const uint16_t type = getElementType();
  if (type != STRING_ELEMENT)
    throw BinarySerializerError("Expected to read '" + getElementTypeName(STRING_ELEMENT) + "', but got '" +
                                getElementTypeName(type) + "'");
  const int32_t length = readLength();
  // Must come before the length is used: a negative one would pass the bounds test below and
  // become a huge size in the memchr call.
  if (length < 0) {
    failed_ = true;
    throw BinarySerializerError("BinarySerializerInputStream::readString: negative string length " +
                                std::to_string(length));
  }
  if (length > size_ - position_) {
    // Checked before anything is allocated for the payload.
    KRV_LOG(LOG_ERROR, kSource, "InputStream potential read on endpos: %d (%d)\n",
            static_cast<int>(std::min<int64_t>(static_cast<int64_t>(position_) + length,
                                               std::numeric_limits<int32_t>::max())),
            size_);
    failed_ = true;
    position_ = size_;
    throw BinarySerializerError("End of file reached, while reading '" + getElementTypeName(STRING_ELEMENT) + "'");
  }
  const bool changed = assignText(value, reinterpret_cast<const char*>(data_ + position_), length);
  position_ += length;
  return changed;
}

// `destination` must have room for count * width bytes, and `width` must match the one used for
// writing.
void BinarySerializerInputStream::readArray(uint16_t expected, void* destination, int32_t count, int32_t width) {
  // The common case: a whole array element of the expected type and size in
  // bounds, copied in place.
  const int64_t bytes = static_cast<int64_t>(count) * width;
  if (!failed_ && position_ >= 0 && count >= 0 && size_ - position_ >= 6 && bytes <= size_ - position_ - 6) {
    uint16_t type = 0;
    int32_t length = 0;
    std::memcpy(&type, data_ + position_, 2);
    std::memcpy(&length, data_ + position_ + 2, 4);
    // On a mismatch the cursor has not moved, so the general path starts again at the tag and
    // throws with the types or lengths involved.
    if (type == expected && length == bytes) {
      if (bytes > 0) std::memcpy(destination, data_ + position_ + 6, static_cast<std::size_t>(bytes));
      position_ += static_cast<int32_t>(6 + bytes);
      return;
    }
  }
  const uint16_t type = getElementType();
  if (type != expected)
    throw BinarySerializerError("Wrong type tried to be read: expected " + getElementTypeName(expected) + " but got " +
                                getElementTypeName(type));
  const int32_t length = readLength();
  const int64_t wanted = static_cast<int64_t>(count) * width;
  // The count must match exactly; a shorter or longer array is not read in part. Asking for 4
  // doubles where 3 were written compares 32 with 24 and throws before `destination` is touched.
  if (count < 0 || length != wanted)
    throw BinarySerializerError("BinarySerializerInputStream::readArray:" + getElementTypeName(expected) +
                                ":Expected " + std::to_string(wanted) + " bytes but structure defines " +
                                std::to_string(length));
  if (!readBytes(destination, length))
    throw BinarySerializerError("End of file reached but, while reading " + getElementTypeName(expected) + "!");
}

void BinarySerializerInputStream::readBoolArray(bool* destination, int32_t count) {
  // Bytes other than 0 and 1 must not land in bool storage: read them apart.
  const uint16_t type = getElementType();
  if (type != BOOL_ARRAY)
    throw BinarySerializerError("Wrong type tried to be read: expected " + getElementTypeName(BOOL_ARRAY) +
                                " but got " + getElementTypeName(type));
  const int32_t length = readLength();
  if (count < 0 || length != count)
    throw BinarySerializerError("BinarySerializerInputStream::readArray:" + getElementTypeName(BOOL_ARRAY) +
                                ":Expected " + std::to_string(count) + " bytes but structure defines " +
                                std::to_string(length));
  // The buffer is sized by what is really there: a header that claims 1000000 values with 10 bytes
  // left allocates 10.
  const int32_t available = std::min(length, size_ - position_);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(available));
  // A short read copies exactly the `available` bytes that remain.
  const bool complete = readBytes(bytes.data(), length);
  // Each nonzero byte becomes true. The conversion runs before the error is thrown, so after a
  // short read the leading values are already in `destination`.
  for (int32_t i = 0; i < available; ++i) destination[i] = bytes[static_cast<std::size_t>(i)] != 0;
  if (!complete)
    throw BinarySerializerError("End of file reached but, while reading " + getElementTypeName(BOOL_ARRAY) + "!");
}

void BinarySerializerInputStream::readByteArray(int8_t* destination, int32_t count) {
  readArray(BYTE_ARRAY, destination, count, 1);
}
// The tag is the same as for signed bytes, so either method accepts what the other's counterpart
// wrote and reinterprets the bits.
void BinarySerializerInputStream::readUByteArray(uint8_t* destination, int32_t count) {
  readArray(BYTE_ARRAY, destination, count, 1);
}
void BinarySerializerInputStream::readInt16Array(int16_t* destination, int32_t count) {
  readArray(INT16_ARRAY, destination, count, 2);
}
void BinarySerializerInputStream::readUInt16Array(uint16_t* destination, int32_t count) {
  readArray(INT16_ARRAY, destination, count, 2);
}
void BinarySerializerInputStream::readInt32Array(int32_t* destination, int32_t count) {
  readArray(INT32_ARRAY, destination, count, 4);
}
void BinarySerializerInputStream::readUInt32Array(uint32_t* destination, int32_t count) {
  readArray(INT32_ARRAY, destination, count, 4);
}
void BinarySerializerInputStream::readFloatArray(float* destination, int32_t count) {
  readArray(FLOAT_ARRAY, destination, count, 4);
}
// For three doubles the header must state 24 bytes.
void BinarySerializerInputStream::readDoubleArray(double* destination, int32_t count) {
  readArray(DOUBLE_ARRAY, destination, count, 8);
}

// Used for error messages, where the tag may come straight from the data; a value outside the
// known types therefore gets a text too instead of failing.
std::string BinarySerializerInputStream::getElementTypeName(uint16_t type) {
  switch (type) {
    case UNKNOWN_ELEMENT: return "Unknown Element";
    case ROOT_ELEMENT: return "ROOT_ELEMENT";
    case BOOL_ELEMENT: return "BOOL_ELEMENT";
    case BYTE_ELEMENT: return "BYTE_ELEMENT";
    case INT16_ELEMENT: return "INT16_ELEMENT";
    case INT32_ELEMENT: return "INT32_ELEMENT";
    case FLOAT_ELEMENT: return "FLOAT_ELEMENT";
    case DOUBLE_ELEMENT: return "DOUBLE_ELEMENT";
    case STRING_ELEMENT: return "STRING_ELEMENT";
    case BOOL_ARRAY: return "BOOL_ARRAY";
    case BYTE_ARRAY: return "BYTE_ARRAY";
    case INT16_ARRAY: return "INT16_ARRAY";
    case INT32_ARRAY: return "INT32_ARRAY";
    case FLOAT_ARRAY: return "FLOAT_ARRAY";
    case DOUBLE_ARRAY: return "DOUBLE_ARRAY";
    default: return "UNDEFINED VALUE";
  }
}

}  // namespace KRV
