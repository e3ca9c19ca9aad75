#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// A read past the end of a view: it says where the read started and how
// many bytes it wanted, so that a record's reader can say how many bytes the
// record would have needed.
class INVRM_ShortRead : public BaseError_UnexpectedFormat {
public:
  INVRM_ShortRead(const std::uint8_t* cursor, std::size_t count)
      : BaseError_UnexpectedFormat(Base_UTF16String("unexpected end of data")), myCursor(cursor), myCount(count) {}
  const std::uint8_t* Cursor() const noexcept { return myCursor; }
  std::size_t Count() const noexcept { return myCount; }

private:
  const std::uint8_t* myCursor;
  std::size_t myCount;
};

// Little-endian values at a byte view's cursor, each read checked against
// what remains: a read past the end throws INVRM_ShortRead (a
// BaseError_UnexpectedFormat, "unexpected end of data") and leaves the
// cursor where it was.
class INVRM_ByteReader {
public:
  static void Require(const Base_ByteView& view, std::size_t count) {
    if (view.Remaining() < count) {
      throw INVRM_ShortRead(view.cursor, count);
    }
  }
  static void Skip(Base_ByteView& view, std::size_t count) {
    Require(view, count);
    view.cursor += count;
  }
  static std::uint8_t ReadU8(Base_ByteView& view) { return Read<std::uint8_t>(view); }
  static std::uint16_t ReadU16(Base_ByteView& view) { return Read<std::uint16_t>(view); }
  static std::uint32_t ReadU32(Base_ByteView& view) { return Read<std::uint32_t>(view); }
  static std::int32_t ReadI32(Base_ByteView& view) { return Read<std::int32_t>(view); }
  static std::uint64_t ReadU64(Base_ByteView& view) { return Read<std::uint64_t>(view); }
  static float ReadFloat(Base_ByteView& view) { return Read<float>(view); }
  static double ReadDouble(Base_ByteView& view) { return Read<double>(view); }

private:
  template <typename T>
  static T Read(Base_ByteView& view) {
    Require(view, sizeof(T));
    T value;
    std::memcpy(&value, view.cursor, sizeof(T));
    view.cursor += sizeof(T);
    return value;
  }
};

}  // namespace ferrox::internal
