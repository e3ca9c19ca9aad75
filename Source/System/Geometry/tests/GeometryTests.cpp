/*
 * Pins down the observable behaviour of the geometry primitives, their container and the image
 * border test. Most cases build small objects with values that can be checked by hand; the XML
 * cases write an object to text or take a literal, read it into a second object and compare the
 * two. Several expectations record exact conventions, such as sort order, rounding, default values
 * and what a failed call leaves in its output, so a change in one of them shows up here even if
 * the geometry is still right.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "DataBases/KRVImage.h"
#include "FileIO/KRVBinarySerializer.h"
#include "Geometry/KRVBoundingBox.h"
#include "Geometry/KRVCircle.h"
#include "Geometry/KRVContour.h"
#include "Geometry/KRVEdgeStructure.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Math/KRVHomgPoint.h"
#include "Geometry/KRVLine.h"
#include "Base/KRVLog.h"
#include "Geometry/KRVPolygon.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

using KRV::Testing::writeElement;

// Enters the named child of the parsed document before reading, which is why the literals below
// wrap their element in an outer K. The assertion ends only this helper: if the child is missing,
// the test goes on with an unread object.
void readElement(const std::string& text, const std::string& name, DataBase& object) {
  std::istringstream in(text);
  XMLSupport xml;
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild(name));
  object.read(xml);
}

// The outline of a w × h rectangle traced pixel by pixel from (0, 0) along x.
Contour tracedRectangle(int w, int h) {
  Contour c;
  for (int x = 0; x < w; ++x) c.getCoordinates().push_back({double(x), 0.0});
  for (int y = 0; y < h; ++y) c.getCoordinates().push_back({double(w), double(y)});
  for (int x = w; x > 0; --x) c.getCoordinates().push_back({double(x), double(h)});
  for (int y = h; y > 0; --y) c.getCoordinates().push_back({0.0, double(y)});
  return c;
}

}  // namespace

TEST(Primitive, XmlFormAndReading) {
  Point point(10, 20, 0, 1);
  const std::string text = writeElement(point, "Point");
  EXPECT_NE(text.find("<Point size='1'>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Color b='0' g='0' r='1'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<point data='[10 20 0 1 ]'/>"), std::string::npos) << text;

  Primitive read;
  read.setColor(0.2f, 0.3f, 0.4f);
  CapturedLog log;
  // The announced size of 5 does not count: four point children give four vectors. Commas, blanks
  // and brackets separate values and empty tokens vanish, the values may stand in the attribute or
  // in the element's text, and an empty list still yields an empty vector. A Color with only r
  // leaves g at its earlier 0.3, and the unknown child is logged without stopping the reading.
  readElement("<K><P size='5'><Color r='0.5'/><point data='1, 2,,3'/><point data='[1 2 3]'/><point>1 2 3</point>"
              "<point data='[]'/><Colour/></P></K>",
              "P", read);
  ASSERT_EQ(read.getSize(), 4u);
  EXPECT_EQ(read.getPoint(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(read.getPoint(1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(read.getPoint(2), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(read.getPoint(3).empty());
  EXPECT_FLOAT_EQ(read.getR(), 0.5f);
  EXPECT_FLOAT_EQ(read.getG(), 0.3f);
  EXPECT_NE(log.lines.find("Primitive::read expected \"Color\" or \"point\" and got \"Colour\""), std::string::npos);

  // 0.1 and 1/3 have no finite binary form, so the exact comparison passes only if the text
  // carries enough digits to restore the same double. The colour components are binary fractions
  // and survive as floats unchanged.
  Point precise(0.1, 1.0 / 3.0, -2e-300, 1);
  precise.setColor(0.25f, 0.5f, 0.125f);
  Point back;
  readElement(writeElement(precise, "Point"), "Point", back);
  EXPECT_TRUE(back == precise);
  EXPECT_EQ(back.getB(), 0.125f);
}

TEST(Primitive, CoordinatesReadAsAtofReadsThem) {
  // Every token is converted as the C library's atof converts it: non-finite
  // words, hexadecimal numbers, underflow to 0 or a denormal, overflow to an
  // infinity, and 0 for a token without a number.
  const char* tokens[] = {"nan", "-nan", "NaN(12)", "inf", "-inf", "Infinity", "0x10", "-0x1p-2", "1e-400",
                          "4e-320", "1e400", "-1e400", "12abc", "abc", "+5", ".5", "1e", "-0"};
  std::string data = "[";
  for (const char* token : tokens) data += std::string(token) + " ";
  Primitive read;
  readElement("<K><P><point data='" + data + "]'/></P></K>", "P", read);
  ASSERT_EQ(read.getSize(), 1u);
  const std::vector<double> values = read.getPoint(0);
  ASSERT_EQ(values.size(), std::size(tokens));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double expected = std::atof(tokens[i]);
    // NaN is unequal even to itself and needs its own branch. The sign bit is compared separately
    // because -0 equals 0.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(values[i])) << tokens[i];
    } else {
      EXPECT_EQ(values[i], expected) << tokens[i];
      EXPECT_EQ(std::signbit(values[i]), std::signbit(expected)) << tokens[i];
    }
  }
  // Fixed values for 0x10 and the denormal 4e-320 back up the comparison with atof, which would
  // also pass if both sides read the token wrongly in the same way.
  EXPECT_EQ(values[6], 16.0);
  EXPECT_EQ(values[9], 4e-320);

  // What the SDK writes for non-finite coordinates comes back.
  const double inf = std::numeric_limits<double>::infinity();
  Point special(std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1);
  const std::string text = writeElement(special, "Point");
  EXPECT_NE(text.find("<point data='[nan inf -inf 1 ]'/>"), std::string::npos) << text;
  Point back;
  readElement(text, "Point", back);
  const std::vector<double> point = back.getPoint(0);
  ASSERT_EQ(point.size(), 4u);
  EXPECT_TRUE(std::isnan(point[0]));
  EXPECT_EQ(point[1], inf);
  EXPECT_EQ(point[2], -inf);
  EXPECT_EQ(point[3], 1.0);
}

TEST(Primitive, ColourComponentsReadAsAStreamReadsAFloat) {
  // Underflow gives 0, overflow the largest float.
  Primitive read;
  // 1e39 is above the float range of about 3.4e38 and is clamped instead of becoming infinite. The
  // sign test is needed for b: -1e-50 becomes -0, which the equality check alone cannot tell from
  // 0.
  readElement("<K><P><Color r='1e-400' g='1e39' b='-1e-50'/></P></K>", "P", read);
  EXPECT_EQ(read.getR(), 0.0f);
  EXPECT_EQ(read.getG(), FLT_MAX);
  EXPECT_EQ(read.getB(), 0.0f);
  EXPECT_TRUE(std::signbit(read.getB()));
}

TEST(Primitive, TransformsAndMemory) {
  Primitive p(2, 4);
  p.getCoordinates()[0] = {1, 0, 0, 7};
  p.getCoordinates()[1] = {0, 1, 0};
  // Column-major: a quarter turn about z, then the shift (10, 20, 30). (1, 0, 0) turns into (0, 1,
  // 0) and lands on (10, 21, 30), and (0, 1, 0) lands on (9, 20, 30). The fourth value 7 is
  // neither used nor changed, and a three-value vector keeps its length.
  std::array<double, 16> rotateZ{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  p.transform(rotateZ);
  EXPECT_EQ(p.getPoint(0), (std::vector<double>{10, 21, 30, 7}));
  EXPECT_EQ(p.getPoint(1), (std::vector<double>{9, 20, 30}));
  std::array<double, 9> shift{1, 0, 0, 0, 1, 0, 5, 6, 1};
  p.transform(shift);
  EXPECT_EQ(p.getPoint(0)[0], 15);
  EXPECT_EQ(p.getPoint(0)[1], 27);
  Primitive empty;
  // A default line has two coordinate vectors more than an empty primitive, and the difference is
  // exactly two vector objects, so the doubles they hold are not counted.
  EXPECT_EQ(Line().getMemUsage() - empty.getMemUsage(), 2 * int(sizeof(Primitive::Coordinates)));
  EXPECT_EQ(Primitive::tokenize("[1, 2,, 3]", ", \t[]"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(Point, HomogeneousInputArithmeticAndOrder) {
  // A positive weight is divided out, (2, 4, 6, 2) becoming (1, 2, 3, 1), while a negative one
  // leaves the values as they are. A 2-D homogeneous point puts 1/w into z: (4, 6, 2) becomes (2,
  // 3, 0.5, 1).
  EXPECT_TRUE(Point(HomgPoint3T<double>(2, 4, 6, 2)) == Point(1, 2, 3, 1));
  EXPECT_TRUE(Point(HomgPoint3T<double>(2, 4, 6, -2)) == Point(2, 4, 6, -2));
  EXPECT_TRUE(Point(HomgPoint2T<double>(4, 6, 2)) == Point(2, 3, 0.5, 1));
  // A zero vector has no direction and becomes the x unit vector instead of NaN; w is left alone.
  Point n(0, 0, 0, 5);
  n.normalize();
  EXPECT_TRUE(n == Point(1, 0, 0, 5));
  Point m(3, 4, 0, 1);
  m.normalize();
  EXPECT_NEAR(m.getX(), 0.6, 1e-15);
  // (1, 0, 0) sorts before (0, 1, 0), so x is not the leading key. The reversed pair and the equal
  // pair must both give false, as sorted containers need a strict ordering.
  EXPECT_TRUE(Point(1, 0, 0, 1) < Point(0, 1, 0, 1));
  EXPECT_FALSE(Point(0, 1, 0, 1) < Point(1, 0, 0, 1));
  EXPECT_TRUE(Point(1, 0, 0, 1) < Point(2, 0, 0, 1));
  EXPECT_FALSE(Point(1, 0, 0, 1) < Point(1, 0, 0, 1));
  // The two differ in more than the root: squaredNorm takes x and y only, 9 + 16 = 25, whereas
  // norm includes z, √(9 + 16 + 144) = 13.
  EXPECT_EQ(Point(3, 4, 12, 1).squaredNorm(), 25);
  EXPECT_EQ(Point(3, 4, 12, 1).norm(), 13);
  std::ostringstream out;
  out << Point(1, 2, 3, 1);
  EXPECT_EQ(out.str(), "(1,2,3,1)");
  std::istringstream in(out.str());
  Point parsed;
  in >> parsed;
  EXPECT_TRUE(parsed == Point(1, 2, 3, 1));
  EXPECT_TRUE(cross(Point(1, 0, 0, 1), Point(0, 1, 0, 1)) == Point(0, 0, 1, 1));
}

TEST(BoundingBox, MeasuresContainsExtendAndBinary) {
  BoundingBox empty;
  EXPECT_EQ(empty.area(), 0.0f);
  EXPECT_TRUE(empty.contains(Point(0, 0, 0, 1)));
  // The arguments are min x, max x, min y, max y. The width is the plain difference, 9 and not 10,
  // yet a point on the upper border still counts as inside. NaN coordinates are outside.
  BoundingBox b(0, 9, 0, 4);
  EXPECT_EQ(b.width(), 9);
  EXPECT_EQ(b.height(), 4);
  EXPECT_TRUE(b.contains(Point(9, 4, 0, 1)));
  EXPECT_TRUE(b.contains(HomgPoint2T<double>(4, 2, 2)));
  EXPECT_FALSE(b.contains(Point(std::nan(""), 1, 0, 1)));
  // Conversion to whole pixels cuts towards zero: -1.5 becomes -1, not -2, and the extents 4.7 and
  // 3.2 become 4 and 3.
  const BoundingBox r(-1.5, 3.2, 2.7, 5.9);
  const IntRect rect = r.toRect();
  EXPECT_EQ(rect.x, -1);
  EXPECT_EQ(rect.y, 2);
  EXPECT_EQ(rect.width, 4);
  EXPECT_EQ(rect.height, 3);
  // A default box already covers the origin, so extending it by (3, -2, 5) spans from (0, -2, 0)
  // to (3, 0, 5). To bound points away from the origin, start from a box built on one of them.
  BoundingBox grow;
  grow.extend(Point(3, -2, 5, 1));
  EXPECT_TRUE(grow.getMin() == Point(0, -2, 0, 1));
  EXPECT_TRUE(grow.getMax() == Point(3, 0, 5, 1));
  EXPECT_EQ(BoundingBox(IntRect{1, 2, 3, 4}).getKind(), 2);
  EXPECT_EQ(BoundingBox(FloatBox{0, 0, 0, 1, 1, 1}).getKind(), 2);

  BinarySerializerOutputStream out;
  r.writeBinary(out);
  BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  BoundingBox back;
  back.readBinary(in);
  EXPECT_TRUE(back.getMin() == r.getMin());
  EXPECT_TRUE(back.getMax() == r.getMax());
}

TEST(Line, FitIntersectAngleAndClosestPoints) {
  Line line;
  float mean = -1, deviation = -1, maxError = -1;
  const auto coefficients = line.fitLineSVD({{0, 0}, {1, 1}, {2, 2}}, &mean, &deviation, &maxError);
  // The normal of a fitted line may point either way, so only its magnitude and the relation a =
  // -b for the line y = x are checked.
  EXPECT_NEAR(std::fabs(coefficients[0]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(coefficients[0], -coefficients[1], 1e-12);
  EXPECT_NEAR(coefficients[2], 0.0, 1e-12);
  EXPECT_NEAR(mean, 0.0f, 1e-6);
  // The fit also stores end points in the line object; here the second one is the last input point
  // (2, 2).
  EXPECT_NEAR(line.getPoint(1)[1], 2.0, 1e-12);
  line.fitLineSVD({{0, 0}, {1, 1}, {2, 0}}, &mean, &deviation, &maxError);
  EXPECT_GT(mean, 0.0f);
  EXPECT_GE(maxError, mean);
  CapturedLog log;
  EXPECT_EQ(line.fitLineSVD({{0, 0}, {1, 1}}, &mean, &deviation, &maxError), (std::vector<double>{0, 0, 0}));
  EXPECT_NE(log.lines.find("Line::fitLineSVD expected at least 3 points (2 found)!"), std::string::npos);

  Point hit;
  // The last argument decides between segments and endless lines: the upright line at x = 3 misses
  // the segment from 0 to 2, but meets its extension.
  EXPECT_TRUE(Line(0, 0, 2, 0).intersect(Line(1, -1, 1, 1), hit, false));
  EXPECT_EQ(hit.getX(), 1.0);
  EXPECT_EQ(hit.getY(), 0.0);
  EXPECT_FALSE(Line(0, 0, 2, 0).intersect(Line(3, -1, 3, 1), hit, false));
  EXPECT_TRUE(Line(0, 0, 2, 0).intersect(Line(3, -1, 3, 1), hit, true));

  float angle = 0;
  // The angle runs from this line to the other over a full turn. Turning from +x to +y gives a
  // quarter turn, and turning to -y gives three quarters, about 4.712, not a negative angle.
  EXPECT_TRUE(Line(0, 0, 1, 0).angleTo(Line(1, 0, 1, 1), angle));
  EXPECT_NEAR(angle, 1.5708f, 1e-4);
  EXPECT_TRUE(Line(0, 0, 1, 0).angleTo(Line(1, 0, 1, -1), angle));
  EXPECT_NEAR(angle, 6.283f - 1.5708f, 1e-4);

  Point onThis, onOther;
  double muThis = 0, muOther = 0;
  // Parallel lines have no unique closest pair and are refused. In the second call the other line
  // runs from (0, 1, 1) to (0, 2, 1) and comes closest at (0, 0, 1), one length before its start,
  // so its parameter is -1: the parameters are not limited to 0..1.
  EXPECT_FALSE(Line(0, 0, 0, 1, 0, 0).closestPoints(Line(0, 1, 1, 1, 1, 1), onThis, onOther, muThis, muOther));
  EXPECT_TRUE(Line(0, 0, 0, 1, 0, 0).closestPoints(Line(0, 1, 1, 0, 2, 1), onThis, onOther, muThis, muOther));
  EXPECT_TRUE(onThis == Point(0, 0, 0, 1));
  EXPECT_TRUE(onOther == Point(0, 0, 1, 1));
  EXPECT_EQ(muThis, 0.0);
  EXPECT_EQ(muOther, -1.0);

  const Line planar(0, 0, 1, 1);
  // Copying keeps the two-value vectors of a planar line, but the copy of a default line has w = 1
  // where the original has 0.
  EXPECT_EQ(Line(planar).getPoint(0).size(), 2u);
  const Line defaultLine;
  EXPECT_EQ(defaultLine.getPoint(0)[3], 0.0);
  EXPECT_EQ(Line(defaultLine).getPoint(0)[3], 1.0);
}

TEST(Plane, AttributesFollowTheCoordinates) {
  Plane plane;
  EXPECT_TRUE(plane.getAttributes().setAttributeS("normalZ", "2.5"));
  EXPECT_EQ(plane.getNormal()[2], 2.5);
  plane.setOffset({1, 2, 3});
  EXPECT_EQ(plane.getAttributes().getAttributeS("offsetY"), "2");
  // The attributes act directly on the coordinates. A copy has to tie them to its own vectors; if
  // they still pointed at the source, setting offsetX here would change plane and not copy.
  Plane copy(plane);
  EXPECT_TRUE(copy.getAttributes().setAttributeS("offsetX", "9"));
  EXPECT_EQ(copy.getOffset()[0], 9);
  EXPECT_EQ(plane.getOffset()[0], 1);
  // Reading replaces the vectors; the attributes stay usable.
  readElement(writeElement(plane, "Plane"), "Plane", copy);
  EXPECT_EQ(copy.getAttributes().getAttributeS("normalZ"), "2.5");
}

TEST(CircleAndEllipse, ConicsOrderAndText) {
  struct Case {
    double A, B, C, D, E, F;
    double cx, cy, a, b, angle;
  };
  // The second conic is (x - 1)² + 4y² = 4: centre (1, 0), semi-axes 2 and 1. The third is 4x² +
  // (y + 1)² = 4; its centre y of -1 is reported as 1, because the ellipse uses image coordinates
  // with y flipped. The longer axis is reported first, with the angle following it.
  const Case cases[] = {
      {1, 0, 1, 0, 0, -4, 0, 0, 2, 2, 0},
      {1, 0, 4, -2, 0, -3, 1, 0, 2, 1, -4.371139006309477e-08},
      {4, 0, 1, 0, 2, -3, 0, 1, 2, 1, -1.5707963705062866},
  };
  for (const Case& c : cases) {
    Ellipse e;
    e.setFromConic(c.A, c.B, c.C, c.D, c.E, c.F);
    EXPECT_NEAR(e.getCenterX(), c.cx, 1e-12);
    EXPECT_NEAR(e.getCenterY(), c.cy, 1e-12);
    EXPECT_NEAR(e.getAxisA(), c.a, 1e-12);
    EXPECT_NEAR(e.getAxisB(), c.b, 1e-12);
    // The expected angles contain π/2 rounded to single precision, which is off by about 4.4e-8.
    // With a tolerance of 1e-15, a double precision constant in the conversion would fail here.
    EXPECT_NEAR(e.getAngle(), c.angle, 1e-15);
  }
  Ellipse degenerate(1, 2, 3, 4, 5);
  // B² - 4AC = 4 - 4 = 0, so this conic is no ellipse. All five values are set to 0; the starting
  // values 1 to 5 prove that they are really overwritten.
  degenerate.setFromConic(1, 2, 1, 0, 0, -1);
  EXPECT_EQ(degenerate.getCoordinates()[0], (std::vector<double>(5, 0.0)));

  Circle c(0, 0, 1);
  c.normalize();
  EXPECT_EQ(c.getX(), 1.0);
  EXPECT_TRUE(Circle(1, 0, 1) < Circle(0, 1, 1));
  EXPECT_FALSE(Circle(0, 1, 1) < Circle(1, 0, 1));
  EXPECT_TRUE(Circle(1, 0, 1) < Circle(2, 0, 1));
  // Equality compares the geometry only, so two circles of different colour are equal.
  Circle red(1.5, 2, 3), green(1.5, 2, 3);
  green.setColor(0, 1, 0);
  EXPECT_TRUE(red == green);
  std::ostringstream out;
  out << red;
  EXPECT_EQ(out.str(), "(1.5,2,3)");
  std::istringstream in(out.str());
  Circle parsed;
  in >> parsed;
  EXPECT_TRUE(parsed == red);
}

TEST(Contour, QuadrilateralAndEllipseFits) {
  Polygon corners;
  ASSERT_TRUE(tracedRectangle(40, 40).fitQuadrilateral(corners));
  // The order matters as well as the positions: the corners start at (40, 40), not at the first
  // traced point (0, 0).
  const double expected[4][2] = {{40, 40}, {0, 40}, {0, 0}, {40, 0}};
  ASSERT_EQ(corners.getSize(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners.getPoint(i)[0], expected[i][0], 1e-6);
    EXPECT_NEAR(corners.getPoint(i)[1], expected[i][1], 1e-6);
  }
  // A failed quadrilateral fit must leave the caller's polygon alone, so the one point put in
  // beforehand is still there after both refusals.
  Polygon untouched;
  untouched.addPoint(Point(7, 7, 0, 1));
  EXPECT_FALSE(tracedRectangle(100, 8).fitQuadrilateral(untouched));
  EXPECT_FALSE(Contour().fitQuadrilateral(untouched));
  EXPECT_EQ(untouched.getSize(), 1u);

  Contour ellipse;
  for (int i = 0; i < 100; ++i) {
    const double t = 2.0 * 3.141592653589793 * i / 100.0;
    ellipse.getCoordinates().push_back({50 + 30 * std::cos(t), 40 + 10 * std::sin(t)});
  }
  Ellipse fitted;
  double conic[6] = {};
  ASSERT_TRUE(ellipse.fitEllipse(fitted, conic));
  EXPECT_NEAR(fitted.getCenterX(), 50, 1e-6);
  EXPECT_NEAR(fitted.getCenterY(), 40, 1e-6);
  EXPECT_NEAR(fitted.getAxisA(), 30, 1e-6);
  EXPECT_NEAR(fitted.getAxisB(), 10, 1e-6);
  // The sine accepts 0 as well as a half turn, which describe the same axis.
  EXPECT_NEAR(std::sin(fitted.getAngle()), 0.0, 1e-7);
  EXPECT_NE(conic[0], 0.0);
  // Unlike the polygon above, the ellipse is zeroed when the fit fails, so its earlier values must
  // not be relied on.
  Ellipse zero(1, 1, 1, 1, 1);
  EXPECT_FALSE(Contour().fitEllipse(zero, nullptr));
  EXPECT_EQ(zero.getCoordinates()[0], (std::vector<double>(5, 0.0)));
}

TEST(TextAndPolygon, XmlForms) {
  Text label("hello", 3, 4);
  EXPECT_EQ(label.getKind(), 9);
  // A label's position has w = 0, unlike the usual points with w = 1.
  EXPECT_TRUE(Point(label) == Point(3, 4, 0, 0));
  label.setFontHint(2);
  Text back;
  readElement(writeElement(label, "Text"), "Text", back);
  EXPECT_EQ(back.getText(), "hello");
  EXPECT_EQ(back.getFontHint(), 2);
  EXPECT_EQ(back.getPoint(0), label.getPoint(0));
  // An element without a text leaves the present text in place, while the coordinates are
  // replaced.
  Text kept("keep", 0, 0);
  readElement("<K><Text size='1'><point data='[5 6 0 1 ]'/></Text></K>", "Text", kept);
  EXPECT_EQ(kept.getText(), "keep");
  EXPECT_EQ(kept.getPoint(0)[0], 5);

  Polygon polygon;
  for (int i = 0; i < 4; ++i) polygon.addPoint(Point(i, i, 0, 1));
  polygon.setParameter(3);
  const std::string text = writeElement(polygon, "Polygon");
  EXPECT_NE(text.find("size='4'"), std::string::npos);
  Polygon read;
  readElement(text, "Polygon", read);
  EXPECT_EQ(read.getSize(), 4u);
  // The parameter is not carried by the XML: 3 was set before writing, but the polygon read back
  // reports 10.
  EXPECT_EQ(read.getParameter(), 10);
}

TEST(GeometryContainer, XmlTruncateCopyAndSharing) {
  GeometryContainer container;
  EXPECT_EQ(container.getAttributes().getAttributeS("size"), "0");
  EXPECT_EQ(container.getMemUsage(), int(sizeof(GeometryContainer)));
  auto circle = std::make_shared<Circle>(1, 2, 3);
  circle->setColor(0, 1, 0);
  container.push_back(circle);
  container.push_back(std::make_shared<BoundingBox>(0, 1, 0, 1));
  const std::string text = writeElement(container, "GeometryContainer");
  EXPECT_LT(text.find("<Circle"), text.find("<BoundingBox")) << text;

  GeometryContainer read;
  // EdgeStructure and the unknown element are passed over without ending the reading, so the box
  // after them still arrives as the second entry.
  readElement("<K><G><Circle size='1'><Color r='0' g='1' b='0'/><point data='[1 2 3 ]'/></Circle>"
              "<EdgeStructure/><Unknown/><BoundingBox size='2'><point data='[0 0 0 1 ]'/>"
              "<point data='[1 1 0 1 ]'/></BoundingBox></G></K>",
              "G", read);
  ASSERT_EQ(read.size(), 2);
  auto readCircle = std::dynamic_pointer_cast<Circle>(read.getData()[0]);
  ASSERT_NE(readCircle, nullptr);
  EXPECT_TRUE(*readCircle == *circle);
  // Checked on its own because circle equality ignores the colour.
  EXPECT_EQ(readCircle->getG(), 1.0f);
  EXPECT_NE(std::dynamic_pointer_cast<BoundingBox>(read.getData()[1]), nullptr);

  container.push_back(std::make_shared<Ellipse>());
  container.push_back(std::make_shared<Plane>());
  GeometryContainer target;
  // The empty pointer already in the target must neither disturb the copying nor survive it. Of
  // the four primitives in the source, two arrive, and they are new objects and not shared ones. A
  // count of 0 just empties the target.
  target.push_back(std::shared_ptr<Primitive>());
  container.copyTo(target, -1);
  EXPECT_EQ(target.size(), 2);
  EXPECT_NE(target.getData()[0], container.getData()[0]);
  container.copyTo(target, 0);
  EXPECT_EQ(target.size(), 0);

  // Copies share primitives safely: clearing one leaves the other intact.
  GeometryContainer copy(container);
  container.truncate(1);
  EXPECT_EQ(container.size(), 1);
  EXPECT_EQ(copy.size(), 4);
  EXPECT_EQ(std::dynamic_pointer_cast<Circle>(copy.getData()[0])->getRadius(), 3);
  // A negative count empties the container, and a count above the size changes nothing.
  container.truncate(-1);
  EXPECT_EQ(container.size(), 0);
  copy.truncate(10);
  EXPECT_EQ(copy.size(), 4);
}

TEST(EdgeStructure, IndependentCopies) {
  EdgeStructure edges;
  edges.getEdges().resize(3);
  EdgeStructure copy(edges);
  copy.getEdges()[0].x = 5;
  // resize gives edges with x = 0, so a value of 5 here would mean that both objects share one
  // edge list.
  EXPECT_EQ(edges.getEdges()[0].x, 0.0f);
  EXPECT_EQ(copy.getEdges().size(), 3u);
}

// Elements from outside files may carry fewer or shorter "point" children than
// a fixed-layout primitive has; reading them must leave the layout its
// accessors index, with the missing values at their defaults.
TEST(Primitive, ReadingShortPointListsKeepsTheFixedLayout) {
  // values reads through the accessors, so a layout left too short would be indexed out of range
  // right there. Its first entry must be the first value of the first vector, because the loop
  // below expects the 5 it reads in that place. A new fixed-layout primitive needs an entry here.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Primitive>()> make;
    std::function<std::vector<double>(const Primitive&)> values;
  };
  const Case cases[] = {
      {"Point", [] { return std::make_unique<Point>(); },
       [](const Primitive& p) {
         const auto& q = static_cast<const Point&>(p);
         return std::vector<double>{q.getX(), q.getY(), q.getZ(), q.getW()};
       }},
      {"Text", [] { return std::make_unique<Text>(); },
       [](const Primitive& p) {
         const auto& q = static_cast<const Text&>(p);
         return std::vector<double>{q.getX(), q.getY(), q.getZ(), q.getW()};
       }},
      {"BoundingBox", [] { return std::make_unique<BoundingBox>(); },
       [](const Primitive& p) {
         const auto& q = static_cast<const BoundingBox&>(p);
         const Point lo = q.getMin(), hi = q.getMax();
         return std::vector<double>{lo.getX(), lo.getY(), lo.getZ(), lo.getW(), hi.getX(), hi.getY(), hi.getZ(),
                                    hi.getW(), q.width()};
       }},
      {"Line", [] { return std::make_unique<Line>(); },
       [](const Primitive& p) {
         Line copy(static_cast<const Line&>(p));
         return std::vector<double>{copy.getPoint(0)[0], copy.getPoint(0)[1], copy.getPoint(1)[0],
                                    copy.getPoint(1)[1]};
       }},
      {"Circle", [] { return std::make_unique<Circle>(); },
       [](const Primitive& p) {
         const auto& q = static_cast<const Circle&>(p);
         return std::vector<double>{q.getX(), q.getY(), q.getRadius()};
       }},
      {"Ellipse", [] { return std::make_unique<Ellipse>(); },
       [](const Primitive& p) {
         const auto& q = static_cast<const Ellipse&>(p);
         return std::vector<double>{q.getCenterX(), q.getCenterY(), q.getAxisA(), q.getAxisB(), q.getAngle()};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    auto object = c.make();
    // Taken from the fresh object, so each type is compared with its own defaults and no literals
    // need updating.
    const std::vector<double> defaults = c.values(*object);

    readElement("<K><" + name + " size='1'><Color r='1' g='0' b='0'/></" + name + "></K>", name, *object);
    EXPECT_EQ(c.values(*object), defaults);

    // One vector with a single value: the rest of that vector and any further vector must be
    // filled in with the defaults.
    readElement("<K><" + name + " size='1'><point data='[5 ]'/></" + name + "></K>", name, *object);
    std::vector<double> expected = defaults;
    expected[0] = 5.0;
    // Only min x becomes 5 while max x stays at its default 0, so the derived width is 0 - 5 = -5.
    if (name == "BoundingBox") expected.back() = -5.0;  // width = max.x - min.x
    EXPECT_EQ(c.values(*object), expected);
  }
}

TEST(Image, InsideWithBorder) {
  ImageGREY image;
  image.allocate(100, 100);
  // With 100 pixels and a border of 10, the allowed coordinates are 10 to 100 - 1 - 10 = 89, both
  // included. 90 is one too far, and 9.5 is not rounded up to 10.
  EXPECT_TRUE(image.isInside(BoundingBox(10, 89, 10, 89), 10));
  EXPECT_FALSE(image.isInside(BoundingBox(10, 90, 10, 89), 10));
  EXPECT_FALSE(image.isInside(BoundingBox(9.5, 89, 10, 89), 10));
  ImageGREY small;
  small.allocate(15, 15);
  // For 15 pixels the upper limit 15 - 1 - 10 = 4 lies below the lower limit 10, so no box fits,
  // even one that lies within the image.
  EXPECT_FALSE(small.isInside(BoundingBox(10, 12, 10, 12), 10));
}
