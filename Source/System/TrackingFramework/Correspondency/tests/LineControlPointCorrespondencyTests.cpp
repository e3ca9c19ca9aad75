// Line control point correspondences: model ids, XML and binary records of
// every version, and the visibility filter against two depth images.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVImageZBuffer.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestXml.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

using namespace KRV;

namespace {

// The weights 0.3 and 0.6 differ from the default of 1.0, so the tests can tell whether a weight
// came through a file format or not.
LineControlPointCorrespondency sampleLineCorrespondency() {
  LineControlPointCorrespondency c;
  c.setInlier(true);
  c.setControlPoint(1.5, -2.0, 3.25);
  c.setDirection3D(0.0, 1.0, 0.0);
  c.setDrawingPoints({1, 2, 3}, {4, 5, 6});
  c.setModelIDs(ModelIDs(3, 9));
  c.hypotheses().push_back({10.5, 20.25, 7.5f, 0.3});
  c.hypotheses().push_back({11.0, 21.0, 2.0f, 0.6});
  return c;
}

// Builds the expected bytes by hand, independently of writeBinary(), so it can check the current
// writer and also supply older versions to the reader. The first three values are the record of
// the base correspondence, and the line's own version follows them.
std::vector<uint8_t> record(int32_t version, bool withIds, int32_t count) {
  BinarySerializerOutputStream out;
  out.writeInt32(2);
  out.writeBool(true);
  out.writeFloat(-1.0f);
  out.writeInt32(version);
  // Versions 1 and 2 hold two more doubles before and after the control point. The value 99
  // appears nowhere else, so a reader that failed to skip them would show it in the coordinates.
  if (version <= 2) out.writeDouble(99), out.writeDouble(99);
  for (double v : {1.5, -2.0, 3.25}) out.writeDouble(v);
  if (version <= 2) out.writeDouble(99), out.writeDouble(99);
  for (double v : {0.0, 1.0, 0.0}) out.writeDouble(v);
  // Two hypotheses follow, whatever the count says.
  out.writeInt32(count);
  out.writeDouble(10.5);
  out.writeDouble(20.25);
  out.writeFloat(7.5f);
  out.writeDouble(11.0);
  out.writeDouble(21.0);
  out.writeFloat(2.0f);
  for (double v : {1, 2, 3, 4, 5, 6}) out.writeDouble(v);
  // The ids are stored as type, first and second. A version 1 record ends before them.
  if (withIds) {
    out.writeInt32(2);
    out.writeInt32(3);
    out.writeInt32(9);
  }
  return std::vector<uint8_t>(out.getData(), out.getData() + out.getSize());
}

void readBytes(Base& object, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  object.readBinary(in);
}

}  // namespace

TEST(ModelIDs, ConstructionEqualityAndVisits) {
  struct Case {
    uint32_t a, b, first, second, type;
  };
  // A zero id counts as absent and moves to the back: (0, 7) is stored as first 7, second 0. The
  // type is the number of ids present, so (3, 9) has type 2 and (0, 0) has type 0.
  for (const Case& c : {Case{0, 7, 7, 0, 1}, Case{5, 0, 5, 0, 1}, Case{0, 0, 0, 0, 0}, Case{3, 9, 3, 9, 2}}) {
    const ModelIDs ids(c.a, c.b);
    EXPECT_EQ(ids.first, c.first);
    EXPECT_EQ(ids.second, c.second);
    EXPECT_EQ(ids.type, c.type);
  }
  // Equality ignores the order of the two ids.
  EXPECT_EQ(ModelIDs(3, 9), ModelIDs(9, 3));
  EXPECT_NE(ModelIDs(3, 9), ModelIDs(3));
  EXPECT_EQ(ModelIDs(0u), ModelIDs(0, 0));
  std::vector<uint32_t> visited;
  ModelIDs(3, 9).forEach([&](uint32_t id) { visited.push_back(id); });
  // The visit goes from the second id to the first.
  EXPECT_EQ(visited, (std::vector<uint32_t>{9, 3}));
  EXPECT_TRUE(ModelIDs(3, 9).contains(9));
  // Zero marks an empty place, so it is not contained even in an empty set of ids.
  EXPECT_FALSE(ModelIDs(0u).contains(0));
}

TEST(LineControlPointCorrespondency, BinaryVersions) {
  const LineControlPointCorrespondency source = sampleLineCorrespondency();
  BinarySerializerOutputStream out;
  source.writeBinary(out);
  const std::vector<uint8_t> written(out.getData(), out.getData() + out.getSize());
  EXPECT_EQ(written, record(3, true, 2)) << "version-3 record byte for byte";
  // With a count of 0 the helper still appends two hypotheses of 26 bytes each. Taking them off
  // leaves the size of a record without hypotheses, which must match the constant.
  EXPECT_EQ(record(3, true, 0).size() - 2 * 26, LineControlPointCorrespondency::kMinBinaryRecordBytes);

  struct Case {
    int32_t version;
    bool withIds;
  };
  for (const Case& c : {Case{3, true}, Case{2, true}, Case{1, false}}) {
    SCOPED_TRACE(c.version);
    LineControlPointCorrespondency back;
    // The object starts with an id and one hypothesis to show what a read keeps. Version 1 has no
    // ids and must leave ModelIDs(5) in place.
    back.setModelIDs(ModelIDs(5));
    back.hypotheses().push_back({0, 0, 0, 0.25});
    readBytes(back, record(c.version, c.withIds, 2));
    EXPECT_EQ(back.controlPoint(), (std::array<double, 3>{1.5, -2.0, 3.25}));
    EXPECT_EQ(back.drawingPoint2(), (std::array<double, 3>{4, 5, 6}));
    // One existing entry and two in the record give two and not three, so the list is resized to
    // the count and its entries are overwritten.
    ASSERT_EQ(back.hypotheses().size(), 2u);
    EXPECT_EQ(back.hypotheses()[0].weight, 0.25);  // an existing entry keeps its weight
    EXPECT_EQ(back.hypotheses()[1].weight, 1.0);
    EXPECT_EQ(back.hypotheses()[1].x, 11.0);
    EXPECT_EQ(back.modelIDs(), c.withIds ? ModelIDs(3, 9) : ModelIDs(5));
  }
  // A negative count and one far beyond the bytes that follow must both be refused with an
  // exception.
  for (int32_t count : {-1, 1000000}) {
    LineControlPointCorrespondency back;
    EXPECT_THROW(readBytes(back, record(3, true, count)), BinarySerializerError) << count;
  }
}

TEST(LineControlPointCorrespondency, XmlRoundTripAndRules) {
  const LineControlPointCorrespondency source = sampleLineCorrespondency();
  const std::string xml = Testing::writeElement(source, "LineControlPointCorrespondency");
  EXPECT_NE(xml.find("<LineControlPointHypothesiss size='2'>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("weight"), std::string::npos);
  LineControlPointCorrespondency back;
  Testing::readElement(back, xml, "LineControlPointCorrespondency");
  EXPECT_TRUE(back.isInlier());
  EXPECT_EQ(back.hypotheses().size(), 2u);
  // The weight is not written to XML, so new entries come back with 1.0. The weights of the source
  // are restored by hand below before the two objects are compared.
  EXPECT_EQ(back.hypotheses()[0].weight, 1.0);
  back.hypotheses()[0].weight = 0.3;
  back.hypotheses()[1].weight = 0.6;
  EXPECT_TRUE(back == source);

  // "type" is not read: type 2 with second 0 is type 1; no "Visualization"
  // clears both drawing points.
  LineControlPointCorrespondency c = sampleLineCorrespondency();
  Testing::readElement(c,
                       "<Korvelle2><LineControlPointCorrespondency><ModelIDs type='2' first='4' second='0'/>"
                       "</LineControlPointCorrespondency></Korvelle2>",
                       "LineControlPointCorrespondency");
  // The type is derived again from the ids, and with second 0 only one id is present.
  EXPECT_EQ(c.modelIDs().type, 1u);
  EXPECT_EQ(c.modelIDs().first, 4u);
  EXPECT_EQ(c.drawingPoint1(), (std::array<double, 3>{0, 0, 0}));

  std::ostringstream text;
  text << source;
  // The projected point and the 2D direction are zero because the sample sets only the 3D values.
  EXPECT_EQ(text.str(),
            "ControlPoint=[1.5 -2 3.25 ]\nProjectedControlPoint=[0 0 ]\nDirection2D=[0 0 ]\nDirection3D=[0 1 0 ]\n"
            "gc_p1=[1 2 3 ]\ngc_p2=[4 5 6 ]\n");
}

TEST(LineControlPointCorrespondency, VisibilityFilter) {
  // Identity pose, K = [100 0 0; 0 100 0; 0 0 1] on 10 x 10 pixels: the
  // point (x, y, z) projects to (100 x / z, 100 y / z) at depth z.
  IntrinsicData k(Resolution(10, 10), 10.0, 10.0, 0.0, 0.0, 0.0);
  EuclideanTransform identity = EuclideanTransform::identity();
  const Camera camera(k, identity);
  ImageZBuffer depth;
  depth.allocate(10, 10);
  PixelFLOAT* pixels = depth.getPixels();
  // Every pixel stores depth 2, so a point's own z alone decides the depth comparison, whichever
  // pixel it falls on.
  for (int i = 0; i < 100; ++i) pixels[i].value = 2.0f;

  LineControlPointCorrespondencyContainer source;
  struct Case {
    double x, y, z;
    bool kept;
  };
  // The two depth cases enclose the tolerance: 1.005 times the stored depth still counts as
  // visible and 1.02 times does not. The last point lies in front of the stored depth, so only its
  // negative x of -1 pixel can reject it.
  const Case cases[] = {
      {0.09 * 2.0, 0.05 * 2.0, 2.0, true},        // x = 9 (the last column), inside
      {0.095 * 2.0, 0.05 * 2.0, 2.0, false},      // x = 9.5 > width - 1
      {0.05 * 2.01, 0.05 * 2.01, 2.01, true},     // 1.005 times the stored depth
      {0.05 * 2.04, 0.05 * 2.04, 2.04, false},    // 1.02 times
      {-0.01, 0.05, 1.0, false},                  // x < 0
  };
  for (const Case& c : cases) {
    LineControlPointCorrespondency corr;
    corr.setControlPoint(c.x, c.y, c.z);
    source.push_back(corr);
  }
  const ImageZBuffer empty;
  // An empty depth image takes no part in the test. The first image alone decides here, and with
  // two empty images the last check expects every correspondence to be kept.
  const LineControlPointCorrespondencyContainer kept = filterVisibleCorrespondences(source, depth, empty, camera);
  std::vector<uint32_t> expected;
  // The ids are collected in source order, so the comparison also requires the filter to keep the
  // order and the ids.
  for (std::size_t i = 0; i < source.size(); ++i)
    if (cases[i].kept) expected.push_back(source[i].getID());
  std::vector<uint32_t> got;
  for (const LineControlPointCorrespondency& c : kept) got.push_back(c.getID());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(filterVisibleCorrespondences(source, empty, empty, camera).size(), source.size());
}
