/*
 * Pins down the tagged byte format of the binary serializer and how its reader behaves on good,
 * cut and damaged data. An element is a two-byte type tag followed by its payload; strings and
 * arrays carry a four-byte length in bytes between the two. Tests fill an output stream and hand
 * its bytes to an input stream, directly or through zlib, then read back in the order of writing,
 * since nothing but the tag identifies an element. Much of the checking concerns state after a
 * refusal: the position, the failed flag and the caller's variables.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a copy, so a snapshot stays as it was when the stream is written to afterwards.
Bytes bytesOf(const BinarySerializerOutputStream& out) { return Bytes(out.getData(), out.getData() + out.getSize()); }

using KRV::Testing::LogCapture;

// Turns a throwing call into its message so that exact texts can be compared. Only
// BinarySerializerError is caught; another exception escapes and fails the test. A call that does
// not throw yields "<no error>", which matches none of the expected messages.
std::string errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const BinarySerializerError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

// These literal bytes are the stored format, so a change here means that existing data no longer
// reads the same. Multi-byte values are little-endian: int32 1 is tag 05 00, then 01 00 00 00.
// Signed and unsigned 16-bit values share tag 4, and the raw case shows that appendRawBytes adds
// no tag or length.
TEST(BinarySerializer, GoldenElementBytes) {
  struct Case {
    const char* what;
    std::function<void(BinarySerializerOutputStream&)> write;
    Bytes expected;
  };
  const double two[2] = {1.0, 2.0};
  const std::vector<Case> cases = {
      {"bool", [](auto& o) { o.writeBool(true); }, {0x02, 0x00, 0x01}},
      {"bool false", [](auto& o) { o.writeBool(false); }, {0x02, 0x00, 0x00}},
      {"int32", [](auto& o) { o.writeInt32(1); }, {0x05, 0x00, 0x01, 0x00, 0x00, 0x00}},
      {"uint32", [](auto& o) { o.writeUInt32(0xFFFFFFFFu); }, {0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"int16 signed", [](auto& o) { o.writeInt16(int16_t(-1)); }, {0x04, 0x00, 0xFF, 0xFF}},
      {"int16 unsigned", [](auto& o) { o.writeInt16(uint16_t(65535)); }, {0x04, 0x00, 0xFF, 0xFF}},
      {"byte", [](auto& o) { o.writeByte(uint8_t(7)); }, {0x03, 0x00, 0x07}},
      {"float", [](auto& o) { o.writeFloat(1.0f); }, {0x06, 0x00, 0x00, 0x00, 0x80, 0x3F}},
      {"double", [](auto& o) { o.writeDouble(1.0); }, {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"string", [](auto& o) { o.writeString("abc"); }, {0x09, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
      {"empty string", [](auto& o) { o.writeString(""); }, {0x09, 0x00, 0, 0, 0, 0}},
      {"int16 array", [](auto& o) { const int16_t v[2] = {1, -2}; o.writeInt16Array(v, 2); },
       {0x0C, 0x00, 0x04, 0, 0, 0, 0x01, 0x00, 0xFE, 0xFF}},
      {"raw", [](auto& o) { o.appendRawBytes("xy", 2); }, {'x', 'y'}},
  };
  // A fresh stream for each case keeps the expected bytes independent of the order of the table.
  for (const Case& c : cases) {
    BinarySerializerOutputStream out;
    c.write(out);
    EXPECT_EQ(bytesOf(out), c.expected) << c.what;
  }
  // Two doubles take 2 tag bytes, 4 length bytes and 16 payload bytes, 22 in total. The length
  // field holds 0x10, which is the byte count 16 and not the element count 2.
  BinarySerializerOutputStream out;
  out.writeDoubleArray(two, 2);
  const Bytes prefix(out.getData(), out.getData() + 6);
  EXPECT_EQ(prefix, (Bytes{0x0F, 0x00, 0x10, 0x00, 0x00, 0x00}));
  EXPECT_EQ(out.getSize(), 22);
}

TEST(BinarySerializer, RoundTripOfEveryKind) {
  BinarySerializerOutputStream out;
  const bool bools[3] = {true, false, true};
  const int8_t sbytes[2] = {-1, 5};
  const uint16_t shorts[2] = {1, 65535};
  const int32_t ints[2] = {-7, 1 << 30};
  const float floats[3] = {0.5f, 1.5f, -2.f};
  const double doubles[1] = {3.25};
  out.writeBool(true);
  out.writeByte(int8_t(-3));
  out.writeInt16(int16_t(-1));
  out.writeInt32(-42);
  out.writeFloat(0.25f);
  out.writeDouble(-1e300);
  // The explicit size 3 carries the zero byte into the string; built from the bare literal it
  // would end after "a".
  out.writeString(std::string("a\0b", 3));
  out.writeString("after");
  out.writeBoolArray(bools, 3);
  out.writeByteArray(sbytes, 2);
  out.writeUInt16Array(shorts, 2);
  out.writeInt32Array(ints, 2);
  out.writeFloatArray(floats, 3);
  out.writeDoubleArray(doubles, 1);

  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  EXPECT_TRUE(in.readBool());
  // Single bytes and 16-bit values come back unsigned, because the tag does not record the sign:
  // -3 reads as 256 - 3 = 253, and the -1 below as 65535.
  EXPECT_EQ(in.readByte(), 253);
  EXPECT_EQ(in.readInt16(), 65535);
  EXPECT_EQ(in.readInt32(), -42);
  EXPECT_EQ(in.readFloat(), 0.25f);
  EXPECT_EQ(in.readDouble(), -1e300);
  EXPECT_EQ(in.readString(), "a");  // up to the zero byte; the whole payload is consumed
  EXPECT_EQ(in.readString(), "after");
  bool b[3];
  in.readBoolArray(b, 3);
  EXPECT_TRUE(b[0] && !b[1] && b[2]);
  int8_t sb[2];
  in.readByteArray(sb, 2);
  EXPECT_EQ(sb[0], -1);
  uint16_t us[2];
  in.readUInt16Array(us, 2);
  EXPECT_EQ(us[1], 65535);
  int32_t is[2];
  in.readInt32Array(is, 2);
  EXPECT_EQ(is[1], 1 << 30);
  uint16_t type = 0;
  int32_t length = 0;
  // getElementBytes only peeks. It reports the tag and the payload size, here 3 floats of 4 bytes
  // = 12, and leaves the position alone, so the array can still be read whole afterwards.
  const int32_t before = in.getPosition();
  EXPECT_TRUE(in.getElementBytes(type, length));
  EXPECT_EQ(type, FLOAT_ARRAY);
  EXPECT_EQ(length, 12);
  EXPECT_EQ(in.getPosition(), before);
  float fs[3];
  in.readFloatArray(fs, 3);
  EXPECT_EQ(fs[2], -2.f);
  EXPECT_TRUE(in.isNextElementOfType(DOUBLE_ARRAY));
  double ds[1];
  in.readDoubleArray(ds, 1);
  EXPECT_EQ(ds[0], 3.25);
  EXPECT_TRUE(in.isEndOfFile());
  EXPECT_FALSE(in.hasFailed());
  // At the exact end of the data the type query answers false instead of throwing, which lets a
  // reader use it to probe for optional elements.
  EXPECT_FALSE(in.isNextElementOfType(BOOL_ELEMENT));
}

TEST(BinarySerializer, StringsReadIntoAGivenString) {
  // The reused string takes each text whole, whatever it held before, and
  // a refused read leaves the stream as the returning form does.
  BinarySerializerOutputStream out;
  // The lengths run from 100 characters to 5 and then to none, so a read that left part of the old
  // text behind would show.
  const std::string longText(100, 'x');
  out.writeString(longText);
  out.writeString("short");
  out.writeString("");
  out.writeInt32(7);
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  std::string text = "previous";
  in.readString(text);
  EXPECT_EQ(text, longText);
  in.readString(text);
  EXPECT_EQ(text, "short");
  in.readString(text);
  EXPECT_EQ(text, "");
  const int32_t before = in.getPosition();
  EXPECT_EQ(errorOf([&] { in.readString(text); }), "Expected to read 'STRING_ELEMENT', but got 'INT32_ELEMENT'");
  // The two-byte tag is consumed before the mismatch is thrown, while the four payload bytes of
  // the int32 are not.
  EXPECT_EQ(in.getPosition(), before + 2);
}

// Reading into a string tells whether its text changed; the text compared
// is the one before the first zero byte, as the reader keeps it.
TEST(BinarySerializer, StringReadsTellWhetherTheTextChanged) {
  using namespace std::string_literals;
  // The held string is compared at its full length, the stored one only up to its first zero byte.
  // When both are the four bytes "ab\0c", the reader keeps "ab", two characters against four, and
  // reports a change although the same bytes were stored. The s suffix is needed to get the zero
  // bytes into the strings at all.
  const struct {
    std::string held, stored, expected;
    bool changed;
  } cases[] = {
      {"abc", "abc", "abc", false},
      {"abc", "abd", "abd", true},
      {"ab", "abc", "abc", true},
      {"abc", "ab", "ab", true},
      {"", "", "", false},
      {"", "x", "x", true},
      {"abc", "abc\0xyz"s, "abc", false},
      {"ab\0c"s, "ab\0c"s, "ab", true},
      {"ab\0c"s, "ab"s, "ab", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    BinarySerializerOutputStream out;
    out.writeString(c.stored);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    std::string text = c.held;
    EXPECT_EQ(in.readString(text), c.changed);
    EXPECT_EQ(text, c.expected);
    // The whole payload is skipped even when the text ends early: for "abc\0xyz" the position is 2
    // + 4 + 7 = 13, ready for a following element.
    EXPECT_EQ(in.getPosition(), out.getSize());
  }
}

// The int16 occupies bytes 0 to 3. The double array has its tag at 4, its length at 6 and its
// payload from 10 on, which is where the positions below come from.
TEST(BinarySerializer, TypeMismatchMessages) {
  BinarySerializerOutputStream out;
  out.writeInt16(int16_t(0x1234));
  const double four[4] = {1, 2, 3, 4};
  out.writeDoubleArray(four, 4);
  out.writeInt32(5);
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  // The failed read has already taken the tag, so the raw read that follows starts at offset 2 and
  // ends at 4, exactly where the array begins.
  EXPECT_EQ(errorOf([&] { in.readInt32(); }), "Expected to read 'INT32_ELEMENT', but got 'INT16_ELEMENT'");
  uint16_t payload = 0;
  EXPECT_TRUE(in.readBytes(&payload, 2));  // the stream stands at the INT16 payload
  EXPECT_EQ(payload, 0x1234);
  double three[3] = {9, 9, 9};
  // The stored length must equal the requested one; a smaller request is not served from the front
  // of the array. Three doubles ask for 24 bytes, four are stored in 32.
  EXPECT_EQ(errorOf([&] { in.readDoubleArray(three, 3); }),
            "BinarySerializerInputStream::readArray:DOUBLE_ARRAY:Expected 24 bytes but structure defines 32");
  // The lengths are compared before anything is copied, so the caller's array is unchanged. The
  // header is consumed, though, hence the seek back to 4 before the next attempt.
  EXPECT_EQ(three[0], 9);
  EXPECT_EQ(in.getPosition(), 4 + 6);
  in.seek(4);
  // The type is checked before the length: two floats would need 8 bytes against 32 stored, yet
  // the message speaks of the type.
  EXPECT_EQ(errorOf([&] { in.readFloatArray(reinterpret_cast<float*>(three), 2); }),
            "Wrong type tried to be read: expected FLOAT_ARRAY but got DOUBLE_ARRAY");
  in.seek(4);
  EXPECT_EQ(errorOf([&] { in.readString(); }), "Expected to read 'STRING_ELEMENT', but got 'DOUBLE_ARRAY'");
  // Mismatches are reported by exception alone. The failed flag is for running out of data, and
  // none of the reads above did that.
  EXPECT_FALSE(in.hasFailed());
}

TEST(BinarySerializer, ReadsPastTheEndFailStickily) {
  BinarySerializerOutputStream out;
  out.writeDouble(1.5);
  // A double element takes 10 bytes, so 7 remain: the tag and 5 of the 8 payload bytes.
  const int32_t cut = out.getSize() - 3;  // ends inside the payload
  std::vector<uint8_t> bytes(out.getData(), out.getData() + cut);
  BinarySerializerInputStream in(bytes.data(), cut, false);
  LogCapture log;
  EXPECT_EQ(errorOf([&] { in.readDouble(); }), "End of file reached, while reading 'DOUBLE_ELEMENT'");
  // The logged numbers are the offset the read would have reached, 10, and the size of the data,
  // 7. Comparing the whole list also proves that just one line was logged.
  EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: InputStream potential read on endpos: 10 (7)\n"});
  // The refused read leaves the position at the end of the data, not at the start of the payload.
  EXPECT_EQ(in.getPosition(), cut);
  EXPECT_TRUE(in.hasFailed());
  EXPECT_TRUE(in.seek(0));
  EXPECT_TRUE(in.hasFailed());  // a seek does not clear it
  // The tag at offset 0 is intact, but with the failed flag set the stream refuses even to read
  // that, and the type query below answers false for the same reason.
  EXPECT_EQ(errorOf([&] { in.readDouble(); }), "getElementType:End of file reached but, still queried");
  EXPECT_FALSE(in.isNextElementOfType(DOUBLE_ELEMENT));
  // Handing over data again is what clears the flag, even when the bytes are the same ones.
  in.setData(bytes.data(), cut);
  EXPECT_FALSE(in.hasFailed());
}

TEST(BinarySerializer, EdgesOfTheData) {
  BinarySerializerInputStream empty;
  EXPECT_TRUE(empty.isEndOfFile());
  // Zero is asked for on purpose: an empty stream must not match even the type number that an
  // unset variable would hold.
  EXPECT_FALSE(empty.isNextElementOfType(0));
  EXPECT_EQ(errorOf([&] { empty.readBool(); }), "getElementType:End of file reached but, still queried");
  EXPECT_EQ(errorOf([&] { empty.getElementTypeInPlace(); }), "Reached end of file before getting element type in place");

  // One byte is half a tag, so there is data left but no readable type.
  const uint8_t one[1] = {0x02};
  LogCapture log;
  {
    BinarySerializerInputStream in(one, 1, false);
    EXPECT_FALSE(in.isNextElementOfType(BOOL_ELEMENT));
    // Unlike a probe at a clean end in the round trip, this one is known to set the failed flag,
    // so probing can change the state of the stream.
    EXPECT_TRUE(in.hasFailed());
  }
  {
    BinarySerializerInputStream in(one, 1, false);
    EXPECT_EQ(errorOf([&] { in.getElementType(); }), "getElementType:End of file reached but, still queried");
  }
  {
    BinarySerializerInputStream in(one, 1, false);
    EXPECT_FALSE(in.seek(1));  // the size itself is refused
    EXPECT_TRUE(in.hasFailed());
    // Only the last line is compared because the capture spans the blocks above, which may have
    // logged as well.
    EXPECT_EQ(log.lines.back(), "ERROR: InputStream seek out of bounds:1 (1)\n");
  }
  // A complete string tag followed by two of the four length bytes.
  const uint8_t shortLength[4] = {0x09, 0x00, 0x01, 0x00};
  {
    BinarySerializerInputStream in(shortLength, 4, false);
    EXPECT_EQ(errorOf([&] { in.readString(); }), "getElementBytes:End of file reached but, still queried");
  }
  {
    BinarySerializerInputStream in(shortLength, 4, false);
    uint16_t type;
    // The value -9 is a marker. On failure the type has already been stored, while the length
    // keeps what the caller put in, so a caller must not use the two as a pair after an exception.
    int32_t length = -9;
    EXPECT_EQ(errorOf([&] { in.getElementBytes(type, length); }),
              "getElementBytes:End of file reached but, still queried");
    EXPECT_EQ(type, STRING_ELEMENT);
    EXPECT_EQ(length, -9);
    // The peek puts the position back even when it throws.
    EXPECT_EQ(in.getPosition(), 0);
  }
}

TEST(BinarySerializer, LengthsFromDamagedDataAreChecked) {
  // A negative string length and one far beyond the data.
  const uint8_t negative[6] = {0x09, 0x00, 0xFB, 0xFF, 0xFF, 0xFF};
  // The length is 2147483647 with two bytes behind it. Adding it to the position would overflow an
  // int32, so the check has to hold up at this extreme.
  const uint8_t huge[8] = {0x09, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
  const uint8_t hugeArray[8] = {0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1};
  LogCapture log;
  {
    BinarySerializerInputStream in(negative, 6, false);
    EXPECT_EQ(errorOf([&] { in.readString(); }), "BinarySerializerInputStream::readString: negative string length -5");
    EXPECT_EQ(in.getPosition(), 6);
  }
  {
    BinarySerializerInputStream in(huge, 8, false);
    EXPECT_EQ(errorOf([&] { in.readString(); }), "End of file reached, while reading 'STRING_ELEMENT'");
    // As with the cut double, running out of data moves the position to the end and sets the
    // failed flag. The negative length above stops right after the six header bytes instead.
    EXPECT_EQ(in.getPosition(), 8);
    EXPECT_TRUE(in.hasFailed());
  }
  {
    BinarySerializerInputStream in(hugeArray, 8, false);
    bool values[2] = {false, false};
    EXPECT_EQ(errorOf([&] { in.readBoolArray(values, 2); }),
              "BinarySerializerInputStream::readArray:BOOL_ARRAY:Expected 2 bytes but structure defines 2147483647");
  }
  {
    // Here the stored length 3 agrees with the request, so the length check passes, but only two
    // payload bytes exist. The values that are present get delivered before the exception.
    const uint8_t cutArray[8] = {0x0A, 0x00, 0x03, 0x00, 0x00, 0x00, 2, 0};
    BinarySerializerInputStream in(cutArray, 8, false);
    bool values[3] = {false, true, true};
    EXPECT_EQ(errorOf([&] { in.readBoolArray(values, 3); }), "End of file reached but, while reading BOOL_ARRAY!");
    EXPECT_TRUE(values[0]);  // any non-zero byte reads as true
    EXPECT_FALSE(values[1]);
    EXPECT_TRUE(values[2]);  // left as it was
  }
  BinarySerializerOutputStream out;
  // The count is refused before the pointer is used, so null is no obstacle here. With 1 << 29
  // doubles the payload would be 2^29 * 8 = 2^32 bytes, more than the int32 length field can hold.
  EXPECT_THROW(out.writeDoubleArray(nullptr, -1), BinarySerializerError);
  EXPECT_THROW(out.writeDoubleArray(nullptr, 1 << 29), BinarySerializerError);  // 2^32 bytes
  // A refused array leaves no tag or length behind, so the stream can go on being written.
  EXPECT_EQ(out.getSize(), 0);
}

// Elements written in place while the buffer has room and through the
// growing path otherwise give the same bytes: long mixed runs cross every
// growth of the buffer at many offsets, and the strings and double arrays
// straddle the length up to which they are written in place. The expected
// bytes are encoded here, element by element.
TEST(BinarySerializer, LongRunsGiveTheSameBytesAcrossBufferGrowth) {
  Bytes expected;
  // Appends memory as the host lays it out, which matches the little-endian format on a
  // little-endian machine.
  auto raw = [&expected](const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    expected.insert(expected.end(), b, b + n);
  };
  // Serves for int32 elements too: a tag and four bytes have the same layout whether the four
  // bytes are a length or the value itself.
  auto header = [&raw](uint16_t type, int32_t length) {
    raw(&type, 2);
    raw(&length, 4);
  };
  BinarySerializerOutputStream out;
  const std::vector<std::size_t> stringLengths = {0, 1, 4095, 4096, 4097, 70000};
  const std::vector<int32_t> arrayCounts = {0, 3, 511, 512, 513, 9000};
  for (int round = 0; round < 3000; ++round) {
    const int32_t i = round * 7919;
    out.writeInt32(i);
    header(INT32_ELEMENT, i);
    const bool flag = round % 3 == 0;
    out.writeBool(flag);
    const uint16_t boolType = BOOL_ELEMENT;
    raw(&boolType, 2);
    expected.push_back(flag ? 1 : 0);
    const double d = round * 0.25 - 3.0;
    out.writeDouble(d);
    const uint16_t doubleType = DOUBLE_ELEMENT;
    raw(&doubleType, 2);
    raw(&d, 8);
    // The alternating name changes the size of a round. An ordinary even round adds 6 + 3 + 10 + 6
    // + 30 = 55 bytes and an odd one 82, so the elements meet the end of the buffer at varying
    // offsets.
    const std::string name = round % 2 ? "SFHHomgPointRelationFeature" : "";
    out.writeString(name);
    header(STRING_ELEMENT, static_cast<int32_t>(name.size()));
    raw(name.data(), name.size());
    // This holds for rounds 0, 500 and so on to 2500, six in all, so each entry of the two
    // six-entry tables is used once. Counts 511, 512 and 513 give 4088, 4096 and 4104 bytes, on
    // both sides of 4096 like the string lengths.
    if (round % 500 == 0) {
      const std::size_t length = stringLengths[static_cast<std::size_t>(round / 500) % stringLengths.size()];
      const std::string text(length, static_cast<char>('a' + round % 26));
      out.writeString(text);
      header(STRING_ELEMENT, static_cast<int32_t>(length));
      raw(text.data(), length);
      const int32_t count = arrayCounts[static_cast<std::size_t>(round / 500) % arrayCounts.size()];
      std::vector<double> values(static_cast<std::size_t>(count));
      for (int32_t k = 0; k < count; ++k) values[static_cast<std::size_t>(k)] = k + 0.5 * round;
      // In round 0 the count is zero and the empty vector may return a null pointer; the element
      // must still be written, as a header with length 0.
      out.writeDoubleArray(values.data(), count);
      header(DOUBLE_ARRAY, 8 * count);
      raw(values.data(), values.size() * 8);
    } else {
      const double point[3] = {1.0 * round, 2.0, 1.0};
      out.writeDoubleArray(point, 3);
      header(DOUBLE_ARRAY, 24);
      raw(point, 24);
    }
    // Three bytes without a header, after rounds 999, 1999 and 2999, mix the raw path into the
    // run.
    if (round % 1000 == 999) {
      out.appendRawBytes("raw", 3);
      raw("raw", 3);
    }
  }
  ASSERT_EQ(static_cast<std::size_t>(out.getSize()), expected.size());
  EXPECT_TRUE(bytesOf(out) == expected);
}

// Copies hold their own bytes; a moved-from stream is empty and usable.
TEST(BinarySerializer, OutputStreamsCopyAndMove) {
  BinarySerializerOutputStream empty;
  EXPECT_EQ(empty.getSize(), 0);
  // The pointer is non-null even with nothing written, so callers can form a range or pass it on
  // without a special case.
  EXPECT_NE(empty.getData(), nullptr);
  BinarySerializerOutputStream emptyCopy(empty);
  EXPECT_EQ(emptyCopy.getSize(), 0);

  BinarySerializerOutputStream out;
  out.writeInt32(1);
  out.writeString("abc");
  const Bytes first = bytesOf(out);
  BinarySerializerOutputStream copy(out);
  copy.writeBool(true);
  EXPECT_EQ(bytesOf(out), first);
  Bytes longer = first;
  longer.insert(longer.end(), {0x02, 0x00, 0x01});
  EXPECT_EQ(bytesOf(copy), longer);

  // The target holds three bytes more than the source at this point, so the assignment has to
  // shorten it.
  copy = out;
  EXPECT_EQ(bytesOf(copy), first);
  // An alias of the same object makes the next line a self-assignment, which must not release or
  // clear the bytes it is about to copy.
  const BinarySerializerOutputStream& same = copy;
  copy = same;
  EXPECT_EQ(bytesOf(copy), first);

  BinarySerializerOutputStream moved(std::move(copy));
  EXPECT_EQ(bytesOf(moved), first);
  EXPECT_EQ(copy.getSize(), 0);  // NOLINT(bugprone-use-after-move): moved-from streams are empty
  copy.writeBool(false);
  EXPECT_EQ(bytesOf(copy), (Bytes{0x02, 0x00, 0x00}));
  // The target already holds 15 bytes here; they are replaced, not appended to.
  moved = std::move(copy);
  EXPECT_EQ(bytesOf(moved), (Bytes{0x02, 0x00, 0x00}));
}

// The probes sit on the edges of the numbering. 8 is a gap between the double tag 7 and the string
// tag 9, and 16 is one past the last name. Zero has its own text, distinct from that of the other
// unnamed numbers.
TEST(BinarySerializer, TypeNames) {
  EXPECT_EQ(BinarySerializerInputStream::getElementTypeName(0), "Unknown Element");
  EXPECT_EQ(BinarySerializerInputStream::getElementTypeName(1), "ROOT_ELEMENT");
  EXPECT_EQ(BinarySerializerInputStream::getElementTypeName(8), "UNDEFINED VALUE");
  EXPECT_EQ(BinarySerializerInputStream::getElementTypeName(15), "DOUBLE_ARRAY");
  EXPECT_EQ(BinarySerializerInputStream::getElementTypeName(16), "UNDEFINED VALUE");
}

TEST(BinarySerializerCompression, ZlibLevelOneStreamsThatStandardZlibReads) {
  BinarySerializerOutputStream empty;
  const std::string compressedEmpty = empty.getCompressedData();
  // Even no data gives a full zlib stream: two header bytes, two for an empty deflate block and
  // four for the Adler-32 checksum. The second header byte 0x01 marks the fastest compression
  // level.
  EXPECT_EQ(compressedEmpty.size(), 8u);
  EXPECT_EQ(static_cast<uint8_t>(compressedEmpty[0]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(compressedEmpty[1]), 0x01);
  BinarySerializerInputStream in;
  in.setCompressedData(reinterpret_cast<const uint8_t*>(compressedEmpty.data()),
                       static_cast<int32_t>(compressedEmpty.size()));
  // Inflating to zero bytes counts as success and must not be mistaken for an error.
  EXPECT_EQ(in.getSize(), 0);
  EXPECT_FALSE(in.hasFailed());

  BinarySerializerOutputStream out;
  std::vector<double> values(100000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 1000) * 0.5;
  out.writeDoubleArray(values.data(), static_cast<int32_t>(values.size()));
  out.writeString("end");
  const std::string compressed = out.getCompressedData();
  EXPECT_EQ(static_cast<uint8_t>(compressed[1]), 0x01);

  // Plain zlib inflates it to the same bytes.
  std::vector<uint8_t> plain(static_cast<std::size_t>(out.getSize()));
  // In and out: the capacity of the buffer before the call, the number of inflated bytes after it.
  uLongf plainSize = plain.size();
  ASSERT_EQ(uncompress(plain.data(), &plainSize, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
            Z_OK);
  EXPECT_EQ(plainSize, plain.size());
  EXPECT_EQ(0, std::memcmp(plain.data(), out.getData(), plain.size()));

  BinarySerializerInputStream back;
  back.setCompressedData(reinterpret_cast<const uint8_t*>(compressed.data()), static_cast<int32_t>(compressed.size()));
  std::vector<double> read(values.size());
  back.readDoubleArray(read.data(), static_cast<int32_t>(read.size()));
  EXPECT_EQ(read, values);
  EXPECT_EQ(back.readString(), "end");
}

// The inflate buffer starts at four times the input and doubles: streams that
// inflate to just under, at and far beyond its first size, and to many
// doublings of it, all read back byte for byte.
TEST(BinarySerializerCompression, InflatesEveryGrowthOfTheBuffer) {
  const std::size_t sizes[] = {1, 32767, 32768, 32769, 300000, std::size_t(8) << 20};
  for (const std::size_t size : sizes) {
    BinarySerializerOutputStream out;
    std::vector<uint8_t> bytes(size);
    // Mostly zeros, with at most three other bytes in every 251, so the larger inputs compress far
    // below a quarter of their size and the first inflate buffer is too small for them.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251 < 3 ? i * 7 : 0);
    out.writeUByteArray(bytes.data(), static_cast<int32_t>(size));
    const std::string compressed = out.getCompressedData();
    BinarySerializerInputStream in;
    in.setCompressedData(reinterpret_cast<const uint8_t*>(compressed.data()), static_cast<int32_t>(compressed.size()));
    // Has to stop the test on a mismatch, because the memcmp below reads out.getSize() bytes from
    // both sides.
    ASSERT_EQ(in.getSize(), out.getSize()) << size;
    EXPECT_EQ(0, std::memcmp(in.getData(), out.getData(), static_cast<std::size_t>(out.getSize()))) << size;
    EXPECT_FALSE(in.hasFailed());
  }
}

TEST(BinarySerializerCompression, DamagedDataKeepsThePreviousBytes) {
  BinarySerializerOutputStream out;
  out.writeInt32(1);
  const std::string compressed = out.getCompressedData();

  BinarySerializerInputStream in;
  // Plain serializer bytes are not a zlib stream. They start with 05 00, and 0x0500 = 1280 is not
  // a multiple of 31, as a zlib header must be, so inflating stops at once with -3, a data error.
  EXPECT_EQ(errorOf([&] { in.setCompressedData(out.getData(), out.getSize()); }),
            "BinarySerializerInputStream:Exception during zlib decompression: (-3) incorrect header check");
  EXPECT_TRUE(in.hasFailed());
  EXPECT_EQ(errorOf([&] { in.readInt32(); }), "getElementType:End of file reached but, still queried");

  // Dropping three bytes leaves one of the four checksum bytes. The content inflates but the
  // stream never ends, which zlib reports as -5 without a text, so the message closes with a
  // blank.
  EXPECT_EQ(errorOf([&] {
              in.setCompressedData(reinterpret_cast<const uint8_t*>(compressed.data()),
                                   static_cast<int32_t>(compressed.size()) - 3);
            }),
            "BinarySerializerInputStream:Exception during zlib decompression: (-5) ");
  EXPECT_TRUE(in.hasFailed());
}
