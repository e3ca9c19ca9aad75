/*
 * Checks the typed value holders and the algorithms that turn them into octets and back. The
 * holders are tested through their text form, the encoders against exact octets for both chunk and
 * attribute use. Encoding writes a header followed by the payload, whereas decode expects the
 * payload alone, with its length passed separately, and stores the result in the algorithm's data
 * member. The decoding cases therefore cut the header off first.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <typeinfo>

#include "XML/XMLWrapEncodedData.h"

using namespace XMLWrap;

namespace {
// Takes int values so that octets above 0x7F can be listed without narrowing errors; each is cast
// to char on its own.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (int v : values) result += static_cast<char>(v);
  return result;
}
}  // namespace

TEST(XMLWrapEncodedData, TextForms) {
  EXPECT_EQ(HexadecimalData(bytes({0x0F, 0xA0})).toString(), "0FA0");
  EXPECT_EQ(Base64Data(std::string("abc")).toString(), "YWJj");
  EXPECT_EQ(Base64Data(std::string("ab")).toString(), "YWI=");
  EXPECT_EQ(Base64Data(std::string("a")).toString(), "YQ==");
  EXPECT_EQ(Base64Data(std::string()).toString(), "");
  EXPECT_EQ(ShortData(std::vector<int16_t>{-1, 2}).toString(), "-1 2");
  EXPECT_EQ(IntData(std::vector<int64_t>{5}).toString(), "5");
  EXPECT_EQ(BooleanData(std::vector<bool>{true, false}).toString(), "true false");
  EXPECT_EQ(FloatData(std::vector<float>{0.1f}).toString(), "0.1");
  // Doubles are printed with twelve significant digits here, so the text form does not carry the
  // full precision of the value.
  EXPECT_EQ(DoubleData(std::vector<double>{1.0 / 3}).toString(), "0.333333333333");
  EXPECT_EQ(CDATAData(std::string("x<y")).toString(), "x<y");
}

// The released object keeps the concrete class, seen through the base pointer, and the source is
// left empty.
TEST(XMLWrapEncodedData, ReleaseMovesValues) {
  ShortData data(std::vector<int16_t>{1, 2});
  std::unique_ptr<EncodedData> moved = data.release();
  EXPECT_TRUE(data.values.empty());
  EXPECT_EQ(moved->toString(), "1 2");
  EXPECT_EQ(typeid(*moved), typeid(ShortData));
}

// The flag picks the form: true for a chunk of character content, false for an attribute value.
// Numbers are stored with the high octet first, so -1 and 2 as shorts become FF FF 00 02. In the
// boolean case 0x1A splits into 1, the number of unused bits at the end, and the bits 1010, of
// which the first three are the values.
TEST(XMLWrapEncodedData, GoldenEncodings) {
  struct Case {
    const char* what;
    std::function<void(std::ostream&)> encode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"booleans as attribute value",
       [](std::ostream& o) { BooleanEncodingAlgorithm().encodeValues(false, {true, false, true}, o); },
       bytes({0x30, 0x50, 0x1A})},
      {"empty bytes as chunk", [](std::ostream& o) { Base64EncodingAlgorithm().encodeValues(true, "", o); }, ""},
      {"empty bytes as attribute", [](std::ostream& o) { Base64EncodingAlgorithm().encodeValues(false, "", o); },
       bytes({0xFF})},
      {"shorts as chunk", [](std::ostream& o) { ShortEncodingAlgorithm().encodeValues(true, {-1, 2}, o); },
       bytes({0x8C, 0x02 * 4 + 2, 1, 0xFF, 0xFF, 0x00, 0x02})},
      {"int keeps low 32 bits", [](std::ostream& o) { IntEncodingAlgorithm().encodeValues(false, {0x100000001LL}, o); },
       bytes({0x30, 0x33, 0, 0, 0, 1})},
      {"double as attribute", [](std::ostream& o) { DoubleEncodingAlgorithm().encodeValues(false, {1.0}, o); },
       bytes({0x30, 0x77, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
      {"hex of 9 octets as attribute",
       [](std::ostream& o) { HexadecimalEncodingAlgorithm().encodeValues(false, std::string(9, 'a'), o); },
       bytes({0x30, 0x08, 0x00}) + std::string(9, 'a')},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    c.encode(out);
    EXPECT_EQ(out.str(), c.expected) << c.what;
  }

  std::ostringstream chunk;
  Base64EncodingAlgorithm().encodeValues(true, std::string(300, 'z'), chunk);
  // The last header octet is 41 because 300 - 259 = 41; the four octets of the shorts case
  // likewise give 4 - 3 = 1.
  EXPECT_EQ(chunk.str(), bytes({0x8C, 0x07, 0, 0, 0, 41}) + std::string(300, 'z'));
}

TEST(XMLWrapEncodedData, EncodeChecksClass) {
  std::ostringstream out;
  // The holder's class is checked, not its contents: even an empty ShortData is refused.
  EXPECT_THROW(IntEncodingAlgorithm().encode(false, ShortData(), out), std::bad_cast);
}

TEST(XMLWrapEncodedData, DecodeRoundTripsAndRefusesBadLengths) {
  BooleanEncodingAlgorithm booleans;
  // The sizes sit around octet boundaries: the first octet has room for 4 values after its count
  // of unused bits, so 4 fits in one octet, 5 needs two, 12 fills two and 13 needs three. Reusing
  // one algorithm object also shows that decode replaces earlier values instead of appending.
  for (std::size_t n : {1u, 3u, 4u, 5u, 12u, 13u, 40u}) {
    std::vector<bool> values;
    for (std::size_t k = 0; k < n; ++k) values.push_back(k % 3 == 0);
    std::ostringstream out;
    booleans.encodeValues(true, values, out);
    std::string encoded = out.str();
    // The payload follows the two- or three-octet header.
    const std::size_t header = encoded.size() - (n < 5 ? 1 : ((n + 3) >> 3) + 1);
    std::istringstream in(encoded.substr(header));
    booleans.decode(encoded.size() - header, in);
    EXPECT_EQ(booleans.data.values, values) << n;
  }

  LongEncodingAlgorithm longs;
  std::ostringstream out;
  longs.encodeValues(true, {-5, 1LL << 40}, out);
  std::istringstream in(out.str().substr(3));
  // Two values of eight octets each make 16, once the three header octets are skipped.
  longs.decode(16, in);
  EXPECT_EQ(longs.data.values, (std::vector<int64_t>{-5, 1LL << 40}));

  IntEncodingAlgorithm ints;
  ints.data.values = {9};
  std::istringstream seven(std::string(7, '\0'));
  try {
    ints.decode(7, seven);
    FAIL();
  } catch (const EncodingAlgorithmException& e) {
    EXPECT_EQ(e.message, "Invalid length for encoded int data");
  }
  // A refused length must leave the values from before untouched.
  EXPECT_EQ(ints.data.values, std::vector<int64_t>{9});

  std::istringstream shortInput("ab");
  EXPECT_THROW(ints.decode(1ull << 40, shortInput), EncodingAlgorithmException);  // stream ends early
  std::istringstream none("");
  EXPECT_THROW(booleans.decode(0, none), EncodingAlgorithmException);
  // The high half claims 15 unused bits although one octet has just 4 bits left for values.
  std::istringstream tooManyUnused(bytes({0xF0}));
  EXPECT_THROW(booleans.decode(1, tooManyUnused), EncodingAlgorithmException);
}
