/*
 * Round-trips homogeneous points through XML attributes and binary streams and checks the exact
 * text and element order produced. Objects are also created by type name through the factory,
 * which shows the default coordinates. The local helpers pull one attribute out of written XML and
 * move a point through an in-memory binary stream. Several steps deliberately reuse a point that
 * already holds values, so that a read which leaves something alone can be told from one which
 * overwrites it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "Math/KRVHomgPoint.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestXml.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

using namespace KRV;
using KRV::Testing::readElement;
using KRV::Testing::writeElement;

namespace {

// The key includes the leading space and the opening quote, so asking for "x" cannot match the
// tail of a longer attribute name. A missing attribute gives "<absent>", which stays distinct from
// an attribute that is present but empty.
std::string attribute(const std::string& document, const std::string& name) {
  const std::string key = " " + name + "='";
  const std::size_t begin = document.find(key);
  if (begin == std::string::npos) return "<absent>";
  const std::size_t start = begin + key.size();
  return document.substr(start, document.find('\'', start) - start);
}

BinarySerializerOutputStream writeBinary(const Base& object) {
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  return out;
}

// The input stream is built on the data pointer and size of out, which the caller keeps alive for
// the whole read. Each call starts again at the first element.
void readBinary(Base& object, const BinarySerializerOutputStream& out) {
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  object.readBinary(in);
}

}  // namespace

TEST(HomgPointRecords, CreatedByNameWithDefaults) {
  std::unique_ptr<Base> p2 = TypeFactory::create("Undefined", "HomgPoint2f");
  auto* point = dynamic_cast<HomgPoint2f*>(p2.get());
  // Must be an ASSERT, because the next step dereferences the pointer; p2 keeps ownership.
  ASSERT_NE(point, nullptr);
  const std::string text = writeElement(*point, "P");
  EXPECT_EQ(attribute(text, "x"), "0");
  EXPECT_EQ(attribute(text, "y"), "0");
  EXPECT_EQ(attribute(text, "w"), "1");
  // The temporary unique_ptr lives until the end of the full expression, so the cast pointer is
  // tested before the object is destroyed.
  EXPECT_NE(dynamic_cast<HomgPoint3Covf*>(TypeFactory::create("Undefined", "HomgPoint3Covf").get()), nullptr);
}

TEST(HomgPointRecords, XmlForms) {
  HomgPoint2f p(0.1f, -2.0f, 1.0f);
  const std::string text = writeElement(p, "P");
  // 0.1f widened to double is 0.10000000149011612, and the text keeps 15 significant digits of it.
  // Whole values such as -2 get no decimal point.
  EXPECT_EQ(attribute(text, "x"), "0.100000001490116");
  EXPECT_EQ(attribute(text, "y"), "-2");
  // Starts at 5 everywhere, so y still being 5 after the read proves that it was not reset to a
  // default.
  HomgPoint2f back(5, 5, 5);
  readElement(back, "<P x='0.25' w='2'/>", "P");
  EXPECT_EQ(back.x(), 0.25f);
  EXPECT_EQ(back.y(), 5.0f) << "an absent coordinate stays";
  EXPECT_EQ(back.w(), 2.0f);

  HomgPoint3Covf cov(1, 2, 3, 1);
  HomgPoint3Covf::Covariance half;
  for (float& v : half.elements) v = 0.5f;
  cov.setCovariance(half);
  const std::string covText = writeElement(cov, "P");
  EXPECT_EQ(attribute(covText, "z"), "3");
  // Each element is followed by two spaces and rows are parted by "; ". The reader takes this
  // bracketed form as well as nine bare numbers.
  EXPECT_EQ(attribute(covText, "Cov3x3"), "[0.5  0.5  0.5  ; 0.5  0.5  0.5  ; 0.5  0.5  0.5  ]");
  HomgPoint3Covf covBack;
  readElement(covBack, "<P Cov3x3='" + attribute(covText, "Cov3x3") + "'/>", "P");
  EXPECT_EQ(covBack.getCovariance(), half);
  readElement(covBack, "<P Cov3x3='1 2 3 4 5 6 7 8 9'/>", "P");
  // The nine numbers fill the matrix row by row: the second lands in (0, 1) and the ninth in (2,
  // 2).
  EXPECT_EQ(covBack.getCovariance()(2, 2), 9.0f);
  EXPECT_EQ(covBack.getCovariance()(0, 1), 2.0f);
  readElement(covBack, "<P x='4'/>", "P");
  EXPECT_EQ(covBack.getCovariance()(2, 2), 9.0f) << "an absent covariance stays";
}

TEST(HomgPointRecords, BinaryForms) {
  HomgPoint2f p(1.5f, 2.5f, 1.0f);
  const BinarySerializerOutputStream out = writeBinary(p);
  ASSERT_GE(out.getSize(), 4);
  {
    // A stream of its own for looking at the layout: the int16 version 1 comes first, then the
    // float array. Reading here does not move the position of the later read.
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    EXPECT_TRUE(in.isNextElementOfType(INT16_ELEMENT));
    EXPECT_EQ(in.readInt16(), 1);
    EXPECT_TRUE(in.isNextElementOfType(FLOAT_ARRAY));
  }
  HomgPoint2f back;
  readBinary(back, out);
  EXPECT_EQ(back, p);

  // Without the version element.
  BinarySerializerOutputStream bare;
  const float values[3] = {7, 8, 1};
  bare.writeFloatArray(values, 3);
  // back still equals p from the read before, so x becoming 7 shows that an array without a
  // version is accepted.
  readBinary(back, bare);
  EXPECT_EQ(back.x(), 7.0f);

  // Version 2 is refused and the point kept.
  BinarySerializerOutputStream v2;
  v2.writeInt16(static_cast<uint16_t>(2));
  v2.writeFloatArray(values, 3);
  std::string log;
  // The listener captures log by reference, so it has to be removed before log goes out of scope.
  Log::the().setListener([&](const char* text, int) { log += text; });
  HomgPoint2f kept(1, 1, 1);
  readBinary(kept, v2);
  Log::the().removeListener();
  EXPECT_NE(log.find("HomgPoint2T::readBinary: Unsupported version '2'\n"), std::string::npos) << log;
  EXPECT_EQ(kept, HomgPoint2f(1, 1, 1));

  // 3-D points: one float array of 4 (plus 9 for the covariance), no version.
  HomgPoint3f q(1, 2, 3, 4);
  const BinarySerializerOutputStream q4 = writeBinary(q);
  BinarySerializerOutputStream expected;
  const float four[4] = {1, 2, 3, 4};
  expected.writeFloatArray(four, 4);
  // Sizes are compared first, then the raw bytes, so an additional version element in front of the
  // array would fail here.
  ASSERT_EQ(q4.getSize(), expected.getSize());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(q4.getData()), q4.getSize()),
            std::string(reinterpret_cast<const char*>(expected.getData()), expected.getSize()));
  HomgPoint3Covf c(1, 2, 3, 1);
  HomgPoint3Covf::Covariance m;
  // Values 0 to 8 are all different, so two swapped elements would show up in the comparison.
  for (int i = 0; i < 9; ++i) m.elements[i] = static_cast<float>(i);
  c.setCovariance(m);
  HomgPoint3Covf cBack;
  readBinary(cBack, writeBinary(c));
  EXPECT_EQ(cBack.getCovariance(), m);
  EXPECT_EQ(cBack.z(), 3.0f);
}
