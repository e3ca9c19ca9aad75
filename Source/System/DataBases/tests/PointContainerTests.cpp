// Double-precision homogeneous point records and the point containers:
// their XML and binary forms and how reading treats foreign content.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/KRVDataSet.h"
#include "Math/KRVHomgPoint.h"
#include "DataBases/KRVHomgPoint2Container.h"
#include "DataBases/KRVOrientedPoint3DContainer.h"
#include "DataBases/KRVPoint2Container.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"

using namespace KRV;
using KRV::Testing::readElement;
using KRV::Testing::writeElement;

namespace {

// The length is passed explicitly, so the zero bytes inside a record are kept and two streams can
// be compared byte for byte.
std::string bytes(const BinarySerializerOutputStream& out) {
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

// The last argument is false, so the input stream borrows the buffer of `out` and does not free
// it. The stream is local and gone before `out` can be.
void readBinary(Base& object, const BinarySerializerOutputStream& out) {
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  object.readBinary(in);
}

}  // namespace

// The XML form rounds the coordinates to float, while the binary form stores the doubles
// themselves, so the two round trips are checked against different expectations.
TEST(HomgPointDouble, TwoDimensionalXmlCarriesFloatPrecisionBinaryFull) {
  const HomgPoint2d point(0.1, 0.2, 1);
  const std::string text = writeElement(point, "P");
  // The float nearest to 0.1 is about 0.10000000149, which 15 significant digits show as
  // 0.100000001490116.
  EXPECT_NE(text.find("x='0.100000001490116'"), std::string::npos) << text;
  // The starting values of 9 occur nowhere in the text, so a coordinate that was not read would
  // show up.
  HomgPoint2d back(9, 9, 9);
  readElement(back, text, "P");
  // What comes back are the single-precision values, not the doubles written.
  EXPECT_EQ(static_cast<float>(back.x()), 0.1f);
  EXPECT_NE(back.x(), 0.1);
  EXPECT_EQ(static_cast<float>(back.y()), 0.2f);
  EXPECT_NE(back.y(), 0.2);
  // 1 has an exact float form, so this coordinate can be compared without the cast.
  EXPECT_EQ(back.w(), 1.0);
  // `back` still holds the coordinates of the first reading, and this element carries y alone.
  readElement(back, "<P y='4'/>", "P");
  EXPECT_EQ(static_cast<float>(back.x()), 0.1f) << "a missing coordinate stays";
  EXPECT_EQ(back.y(), 4.0);

  BinarySerializerOutputStream out;
  point.writeBinary(out);
  BinarySerializerOutputStream expected;
  // The version stands in front of the coordinates as an element of its own, not inside the array.
  expected.writeInt16(static_cast<uint16_t>(1));
  const double values[3] = {0.1, 0.2, 1};
  expected.writeDoubleArray(values, 3);
  EXPECT_EQ(bytes(out), bytes(expected));
  // Type tag 4 and then the value 1, both 16 bits with the low byte first. The literal needs its
  // length, because it contains zero bytes.
  EXPECT_EQ(bytes(out).substr(0, 4), std::string("\x04\x00\x01\x00", 4));
  // 34 bytes are 2 + 2 for the version element and 2 + 4 + 24 for tag, length and three doubles.
  EXPECT_EQ(out.getSize(), 34);
  HomgPoint2d binaryBack;
  readBinary(binaryBack, out);
  EXPECT_EQ(binaryBack, point) << "the binary record keeps full precision";
}

TEST(HomgPointDouble, TwoDimensionalBinaryVersions) {
  const double values[3] = {7, 8, 2};
  BinarySerializerOutputStream bare;
  // The record opens with the array itself, so the reader has to tell from the first element
  // whether a version is present.
  bare.writeDoubleArray(values, 3);
  HomgPoint2d point;
  readBinary(point, bare);
  EXPECT_EQ(point, HomgPoint2d(7, 8, 2)) << "a record without a version reads";

  BinarySerializerOutputStream v2;
  v2.writeInt16(static_cast<uint16_t>(2));
  v2.writeDoubleArray(values, 3);
  HomgPoint2d kept(1, 2, 3);
  // The capture has to exist before the read whose message it collects.
  Testing::CapturedLog log;
  readBinary(kept, v2);
  EXPECT_NE(log.lines.find("HomgPoint2T::readBinary: Unsupported version '2'\n"), std::string::npos) << log.lines;
  // A refused version leaves the object as it was; none of 7, 8, 2 arrives.
  EXPECT_EQ(kept, HomgPoint2d(1, 2, 3));
}

TEST(HomgPointDouble, ThreeDimensionalAndCovarianceRecords) {
  // Unlike the 2-D point, the 3-D point keeps double precision in XML, up to 15 significant
  // digits.
  const HomgPoint3d point(0.1, -2, 1.0 / 3, 1);
  const std::string text = writeElement(point, "P");
  EXPECT_NE(text.find("x='0.1'"), std::string::npos) << text;
  EXPECT_NE(text.find("z='0.333333333333333'"), std::string::npos) << text;
  HomgPoint3d back;
  readElement(back, text, "P");
  EXPECT_EQ(back.x(), 0.1);
  // Fifteen digits cut 1/3 short by about 3.3e-16, hence the tolerance, whereas "0.1" reads back
  // as exactly the same double.
  EXPECT_NEAR(back.z(), 1.0 / 3, 1e-15);

  BinarySerializerOutputStream out;
  point.writeBinary(out);
  BinarySerializerOutputStream expected;
  expected.writeDoubleArray(point.elements, 4);
  EXPECT_EQ(bytes(out), bytes(expected)) << "one array of four doubles, no version";
  // 38 bytes are a 2-byte tag, a 4-byte length and 32 bytes of coordinates.
  EXPECT_EQ(out.getSize(), 38);

  HomgPoint3Covd withCovariance(1, 2, 3, 1);
  HomgPoint3Covd::Covariance covariance;
  // Multiples of 0.25 are exact in binary and short in decimal, so the text round trip can be
  // compared for equality. Elements 0 to 2 form the first row, and element 3, 0.75, opens the
  // second.
  for (int i = 0; i < 9; ++i) covariance.elements[i] = 0.25 * i;
  withCovariance.setCovariance(covariance);
  const std::string covText = writeElement(withCovariance, "P");
  EXPECT_NE(covText.find("Cov3x3='[0  0.25  0.5  ; 0.75  1  1.25  ; 1.5  1.75  2  ]'"), std::string::npos)
      << covText;
  HomgPoint3Covd covBack;
  readElement(covBack, covText, "P");
  EXPECT_EQ(covBack.getCovariance(), covariance);
  EXPECT_EQ(covBack.z(), 3.0);

  // The covariance follows the point as a second array of nine doubles, again without a version.
  BinarySerializerOutputStream covOut;
  withCovariance.writeBinary(covOut);
  BinarySerializerOutputStream covExpected;
  covExpected.writeDoubleArray(withCovariance.elements, 4);
  covExpected.writeDoubleArray(covariance.elements, 9);
  EXPECT_EQ(bytes(covOut), bytes(covExpected));
  HomgPoint3Covd covBinary;
  readBinary(covBinary, covOut);
  EXPECT_EQ(covBinary.getCovariance(), covariance);
}

TEST(HomgPoint2ContainerTest, WritesOneChildPerPointAndReadingReplaces) {
  HomgPoint2Container container;
  container.push_back(std::make_shared<HomgPoint2d>(1, 2, 1));
  container.push_back(std::make_shared<HomgPoint2d>(0.5, 4, 2));
  const std::string text = writeElement(container, "C");
  EXPECT_NE(text.find("<HomgPoint2d w='1' x='1' y='2'/>"), std::string::npos) << text;
  // The children stand in the order in which the points were added.
  EXPECT_LT(text.find("x='1'"), text.find("x='0.5'"));

  HomgPoint2Container back;
  readElement(back, text, "C");
  // Had the second reading appended, the size would be 4 instead of 2.
  readElement(back, text, "C");
  ASSERT_EQ(back.size(), 2) << "the second reading replaces the first";
  EXPECT_EQ(*back.getData()[1], HomgPoint2d(0.5, 4, 2));

  // A 3-D point and a name nobody registered are skipped.
  Testing::CapturedLog log;
  // The readable point stands between the two skipped children, so the test also shows that a
  // skipped child does not end the reading.
  readElement(back,
           "<C><HomgPoint3d x='1' y='1' z='1' w='1'/><HomgPoint2d x='3' y='3' w='1'/><NoSuchType/></C>", "C");
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(*back.getData()[0], HomgPoint2d(3, 3, 1));

  // A copy shares the points; they outlive the source.
  auto copy = std::make_unique<HomgPoint2Container>(back);
  // Assigning an empty container drops the references held by `back`; from here on those in `copy`
  // keep the point alive.
  back = HomgPoint2Container();
  EXPECT_EQ(*copy->getData()[0], HomgPoint2d(3, 3, 1));
}

TEST(Point2ContainerTest, XmlForm) {
  Point2Container container;
  container.push_back({1.5, 2});
  container.push_back({0.1, -3});
  const std::string text = writeElement(container, "C");
  EXPECT_NE(text.find("<Vector2d>[1.5 2 ]"), std::string::npos) << text;
  // Seventeen significant digits identify a double uniquely, which is why the comparison after
  // reading can be exact.
  EXPECT_NE(text.find("<Vector2d>[0.10000000000000001 -3 ]"), std::string::npos) << text;

  Point2Container back;
  readElement(back, text, "C");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.getPoints()[1], (Point2Container::Point{0.1, -3}));
}

TEST(Point2ContainerTest, ReadingAppendsAndSkipsForeignChildren) {
  struct Case {
    const char* text;
    Point2Container::Point point;
  };
  // Brackets are optional, blanks inside them and exponents are accepted, and a missing second
  // coordinate becomes 0, as "[5]" gives {5, 0}.
  const Case cases[] = {{"[3 4]", {3, 4}}, {"3 4", {3, 4}}, {"[ -1.25 1e3 ]", {-1.25, 1000}}, {"[5]", {5, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(Point2Container::parsePoint(c.text), c.point) << c.text;
  }

  Point2Container container;
  container.push_back({9, 9});
  Testing::CapturedLog log;
  // One point is present already and two of the three children are Vector2d, one with brackets and
  // one without, which makes 3.
  readElement(container, "<C><Vector2d>[3 4]</Vector2d><Vector3d>[1 2 3]</Vector3d><Vector2d>5 6</Vector2d></C>", "C");
  ASSERT_EQ(container.size(), 3u) << "reading appends";
  EXPECT_EQ(container.getPoints()[0], (Point2Container::Point{9, 9}));
  EXPECT_EQ(container.getPoints()[2], (Point2Container::Point{5, 6}));
  EXPECT_NE(log.lines.find("DataContainer<Point2>::read unexpected tag -Vector3d-\n"), std::string::npos)
      << log.lines;
}

TEST(Point2ContainerTest, SizeAttributeAndCopies) {
  std::unique_ptr<Base> created = TypeFactory::create("DataBase", "Point2Container");
  ASSERT_NE(dynamic_cast<Point2Container*>(created.get()), nullptr);
  // The cast was checked by the assertion above, which ends the test on failure. `release` hands
  // the object over to the shared pointer.
  std::shared_ptr<Point2Container> container(static_cast<Point2Container*>(created.release()));
  EXPECT_EQ(container->getAttributes().getAttributeS("Size"), "0");
  container->push_back({1, 2});
  container->push_back({3, 4});
  // The attribute follows the list: it was "0" before the two additions and needs no update call.
  EXPECT_EQ(container->getAttributes().getAttributeS("Size"), "2");
  EXPECT_FALSE(container->getAttributes().isEditable("Size"));

  DataSet set;
  // Putting the container into the set under this key also gives it the name that the copy is
  // expected to carry.
  set.set("points", container);
  Point2Container copy(*container);
  // Clearing the source after copying shows that the copy owns its points, and that its Size
  // attribute does not refer back to the source.
  container->getPoints().clear();
  EXPECT_EQ(copy.getName(), "points");
  EXPECT_EQ(copy.getAttributes().getAttributeS("Size"), "2") << "the copy's attribute counts its own points";
  // Self-assignment must not clear the list before copying from it.
  copy = copy;
  EXPECT_EQ(copy.size(), 2u);
}

TEST(OrientedPointContainerTest, XmlFormAndReading) {
  using V3 = OrientedPoint3D::Vector3;
  // Each inner pair is the point followed by its normal.
  DataT__OrientedPoint3DContainer container({{V3(1, 2, 3), V3(0, 0, -1)}, {V3(1, -0.5, 3), V3(0, 1, 0)}});
  const std::string text = writeElement(container, "C");
  // The spacing is part of the expected text: the vectors with a negative component have a blank
  // after the bracket, while [1 2 3] has none.
  EXPECT_NE(text.find("<OrientedPoint3D normal='[ 0 0 -1]' point='[1 2 3]'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("point='[ 1 -0.5 3]'"), std::string::npos) << text;
  EXPECT_EQ(text.find("value="), std::string::npos) << "the generic value attribute is not written";

  DataT__OrientedPoint3DContainer back({{V3(9, 9, 9), V3(1, 0, 0)}});
  // The last point uses labels, a leading plus and numbers with no digit on one side of the
  // decimal point; it still reads as 1, -0.5, 3.
  readElement(back, "<C><OrientedPoint3D point='[1 2 3]' normal='[0 0 -1]'/><Other point='[5 5 5]'/>"
                 "<OrientedPoint3D point='x=1 y=-.5 z=+3.'/></C>",
           "C");
  ASSERT_EQ(back.points().size(), 3u) << "reading appends and skips other names";
  EXPECT_EQ(back.points()[1].normal(), V3(0, 0, -1));
  EXPECT_EQ(back.points()[2].point(), V3(1, -0.5, 3));
  EXPECT_EQ(back.points()[2].normal(), V3(0, 0, 0)) << "an absent attribute reads as an empty text";
}

TEST(OrientedPointContainerTest, ValueAttributeCloneAndRegistry) {
  using V3 = OrientedPoint3D::Vector3;
  std::unique_ptr<Base> created = TypeFactory::create("DataBase", "DataT__OrientedPoint3DContainer");
  ASSERT_NE(dynamic_cast<DataT__OrientedPoint3DContainer*>(created.get()), nullptr);
  std::shared_ptr<DataT__OrientedPoint3DContainer> container(
      static_cast<DataT__OrientedPoint3DContainer*>(created.release()));
  container->points().emplace_back(V3(1, 2, 3), V3(0, 0, 1));
  // The attribute reads as empty although the list holds a point at this moment.
  EXPECT_EQ(container->getAttributes().getAttributeS("value"), "");
  // The call reports success, yet the vector in the text does not become a point.
  EXPECT_TRUE(container->getAttributes().setAttributeS("value", "[1 2 3]"));
  EXPECT_TRUE(container->points().empty()) << "setting the value replaces the list by an empty one";

  // The list was just emptied, so the clone is expected to hold exactly this one point.
  container->points().emplace_back(V3(4, 5, 6), V3(1, 0, 0));
  DataSet set;
  set.set("oriented", container);
  container->setTimeStamp(12.5);
  // Cloning goes through the base type, so the cast below checks that the derived type, and with
  // it the points, survives. Name and time stamp must come along too.
  std::unique_ptr<DataBase> clone(container->clone());
  auto* copy = dynamic_cast<DataT__OrientedPoint3DContainer*>(clone.get());
  ASSERT_NE(copy, nullptr) << "the clone is a container again";
  EXPECT_EQ(copy->getName(), "oriented");
  EXPECT_EQ(copy->getTimeStamp(), 12.5);
  ASSERT_EQ(copy->points().size(), 1u);
  EXPECT_EQ(copy->points()[0].point(), V3(4, 5, 6));
}
