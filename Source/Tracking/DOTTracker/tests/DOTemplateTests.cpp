/*
 * Pins down how a template is computed from gradients, stored, read back and copied. Most
 * computing tests feed a synthetic 163 × 163 view with one orientation on the left and one on the
 * right, then compare the resulting cell bytes, in which the low seven bits stand for orientation
 * bins and the value 128 for reliability. The storage tests start from one learned template, send
 * it through XML or binary records and compare both ends with a shared helper. Older binary
 * layouts are written by hand, element by element, because the order of the elements is what the
 * reader depends on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "Base/KRVException.h"
#include "DOTTestData.h"
#include "DOTTracker/KRVDOTemplate.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {
namespace {

using DOTTest::GradientSample;

constexpr int kCells = 22 * 22;
// This is the one centre at which a 163-pixel view fits a 163-pixel image: it covers 0 to 162.
const Point kCentre(81, 81, 0, 1);

// A 163 × 163 view of unit magnitudes whose orientation is `left` for x < 81 and `right` beyond.
GradientImages halves(float left, float right, int zeroFromRow = 1000) {
  // The default zeroFromRow of 1000 lies beyond the last row, 162, so the whole view has magnitude
  // 1 unless a test asks for less.
  return DOTTest::makeGradients(163, 163, [=](int x, int y) {
    return GradientSample{y >= zeroFromRow ? 0.0f : 1.0f, x < 81 ? left : right};
  });
}

struct Computed {
  bool valid;
  std::vector<uint8_t> bytes;
};

// The template is local, so its bytes are copied out before it goes. The copy takes the 484 cells
// and leaves out the padding that brings the buffer to 496.
Computed compute(const GradientImages& g, bool useReliability = true) {
  DOTemplate t(22, 22, 7, 8);
  const bool valid = t.computeTemplate(g.magnitude, g.direction, kCentre, 3, Camera(), useReliability, 1.0f / 255.0f);
  EXPECT_EQ(t.isValid(), valid);
  return {valid, std::vector<uint8_t>(t.getTemplateData(), t.getTemplateData() + kCells)};
}

int nonZero(const std::vector<uint8_t>& bytes) {
  return static_cast<int>(std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }));
}

TEST(DOTBuffers, AlignedRoundedAndRefusedWithBadAlloc) {
  // A request for 0 bytes still gives a block of 16, and 484 becomes 31 × 16 = 496. The padding
  // must be zero as well, which is why the loop runs to the rounded size.
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(16), std::size_t(484)}) {
    const DOTBuffers::ByteBuffer bytes = DOTBuffers::allocateBytes(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.get()) % 16, 0u);
    const std::size_t size = DOTBuffers::roundUp16(n);
    EXPECT_EQ(size % 16, 0u);
    EXPECT_GE(size, std::max<std::size_t>(n, 16));
    for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(bytes[i], 0);
  }
  // A failed allocation is an exception for the caller, never the end of the process.
  EXPECT_THROW(DOTBuffers::allocateBytes(SIZE_MAX), std::bad_alloc);
  // Half of SIZE_MAX fits as a count, but at 4 bytes per float the size in bytes no longer fits in
  // size_t.
  EXPECT_THROW(DOTBuffers::allocateFloats(SIZE_MAX / 2), std::bad_alloc);
}

TEST(DOTemplate, NewTemplateSizesAndPrint) {
  DOTemplate t(22, 22, 7, 8);
  // The 22 × 22 = 484 cells are rounded up to 496 bytes. The binary image has one bit per pixel:
  // 163 × 163 = 26569 bits, which need 3322 bytes. The maximum score of 121 is a quarter of the
  // 484 cells.
  EXPECT_EQ(t.getTemplateDataSize(), 496u);
  EXPECT_EQ(t.getBinaryImageSize(), 3322u);
  EXPECT_EQ(t.getMaxSimilarityScore(), 121);
  EXPECT_EQ(t.getTemplateImageWidth(), 163u);
  EXPECT_EQ(t.getClassNr(), -1);
  EXPECT_FALSE(t.isValid());
  const std::string text = t.print();
  EXPECT_NE(text.find("DOTemplate:\n #descriptor's dimension: 7x7 pixels\n #template's grid width: 22"), std::string::npos);
  EXPECT_NE(text.find("\n #contains binary images flag: 1"), std::string::npos);
  EXPECT_NE(text.find("\n #binary image memory usage: 3322 bytes"), std::string::npos);
  EXPECT_NE(text.find("\n #template binary data memory usage: 496 bytes"), std::string::npos);
  EXPECT_NE(text.find("\n #memory usage: " + std::to_string(t.getMemUsage()) + " bytes"), std::string::npos);
  // The reliability bit is the value 128, so only 8 bins are accepted.
  EXPECT_THROW(DOTemplate(22, 22, 7, 9), InternalError);
}

TEST(DOTemplate, GoldenBytesOfSyntheticPatches) {
  // One bin everywhere (45 degrees, bin 1): every cell holds bit 1 and the template is invalid.
  const Computed one = compute(halves(0.25f, 0.25f));
  EXPECT_FALSE(one.valid);
  EXPECT_TRUE(std::all_of(one.bytes.begin(), one.bytes.end(), [](uint8_t b) { return b == 2; }));

  // Two adjacent bins (1 and 2): still invalid, neighbouring bins do not count as apart.
  const Computed adjacent = compute(halves(0.25f, 0.4f));
  EXPECT_FALSE(adjacent.valid);
  EXPECT_EQ(adjacent.bytes[0], 2);
  EXPECT_EQ(adjacent.bytes[21], 4);

  // A corner: bins 1 and 5. Valid; all energies are equal, so the first 363
  // cells in row-major order are cleared and exactly 121 keep their byte.
  const Computed corner = compute(halves(0.25f, 0.75f));
  ASSERT_TRUE(corner.valid);
  EXPECT_EQ(nonZero(corner.bytes), 121);
  for (int i = 0; i < kCells; ++i) {
    SCOPED_TRACE(i);
    const int column = i % 22;
    // 484 - 121 = 363 is row 16, column 11. That cell is the first to keep its byte, followed by
    // the other 10 of its row and the 110 cells of the last five rows.
    if (i < kCells - 121) {
      EXPECT_EQ(corner.bytes[i], 0);
    } else if (column <= 9) {
      EXPECT_EQ(corner.bytes[i], 2);
    } else if (column >= 12) {
      EXPECT_EQ(corner.bytes[i], 32);
    } else {
      // Columns 10 and 11 lie at the change of orientation at x = 81, so their byte may hold
      // either bin or both, 2 | 32 = 34.
      EXPECT_TRUE(corner.bytes[i] == 2 || corner.bytes[i] == 32 || corner.bytes[i] == 34) << int(corner.bytes[i]);
    }
  }
}

TEST(DOTemplate, ReliabilityBitOfPartlyEmptyCells) {
  // Gradients only above row 38: cell rows 0-4 are full, row 5 has three of
  // nine sub-regions above the threshold, rows below have none.
  const Computed kept = compute(halves(0.25f, 0.75f, 38));
  ASSERT_TRUE(kept.valid);
  // Rows 0 to 4 supply 110 cells, so row 5 has to add 11 to reach 121. Half of its 22 cells are
  // cleared, and columns 11 to 21 remain.
  EXPECT_EQ(nonZero(kept.bytes), 121);
  for (int c = 0; c < 22; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(kept.bytes[4 * 22 + c] & 128, 0);
    // Row 5: the weakest cells are cleared first, so columns 0-10 are 0.
    if (c <= 10) {
      EXPECT_EQ(kept.bytes[5 * 22 + c], 0);
    } else if (c >= 12) {
      // Column 11 is left unchecked because it lies at the change of orientation. Beyond it the
      // byte is bin 5 plus the reliability bit, 32 + 128 = 160.
      EXPECT_EQ(kept.bytes[5 * 22 + c], 128 | 32);
    }
    // Cells without any gradient end as 0, not 128.
    EXPECT_EQ(kept.bytes[10 * 22 + c], 0);
  }
  // With the reliability option off, a partly empty cell keeps its orientation bit and loses just
  // the 128.
  const Computed cleared = compute(halves(0.25f, 0.75f, 38), false);
  EXPECT_EQ(cleared.bytes[5 * 22 + 15], 32);
  EXPECT_TRUE(std::none_of(cleared.bytes.begin(), cleared.bytes.end(), [](uint8_t b) { return b & 128; }));
}

// Orientations repeat after 180 degrees, so bins 0 and 6 are neighbours. For 0.005 the position is
// 0.005 × 7 = 0.035 bins, within a tenth of the border, and the cell gets both bits: 1 + 64 =
// 0x41.
TEST(DOTemplate, NeighbourBitsWrapAroundTheHalfTurn) {
  struct Case {
    float orientation;
    uint8_t byte;
  };
  // 0.005: 0 degrees, bin 0, mean below 0.1 w: bit 6 too. 0.995: 178 degrees,
  // bin 6, mean above 6.9 w: bit 0 too. 0.5: 89 degrees, bin 3 alone.
  for (const Case& c : {Case{0.005f, 0x41}, Case{0.995f, 0x41}, Case{0.5f, 0x08}}) {
    SCOPED_TRACE(c.orientation);
    const Computed result = compute(halves(c.orientation, c.orientation));
    EXPECT_FALSE(result.valid);
    // Uniform input treats the cells alike, so one of them is enough; index 100 is row 4, column
    // 12.
    EXPECT_EQ(result.bytes[100], c.byte);
  }
}

TEST(DOTemplate, OrientationsOutsideTheRangeFallInNoBin) {
  for (float bad : {-2.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    // A result of -1 must be sorted out before it is used as a bit number, since a shift by a
    // negative count is undefined.
    EXPECT_EQ(quantizeOrientation(bad, 8), -1);
    const Computed result = compute(halves(bad, bad));
    EXPECT_FALSE(result.valid);
    // Nothing but the clean-up of empty cells: no orientation bit anywhere.
    EXPECT_TRUE(std::none_of(result.bytes.begin(), result.bytes.end(), [](uint8_t b) { return b & 127; }));
  }
  // One column has infinite magnitude in a view with two separate bins. The resulting bytes are
  // left open here; the test asks that no exception escapes.
  const GradientImages infinite =
      DOTTest::makeGradients(163, 163, [](int x, int) {
        return GradientSample{x == 40 ? std::numeric_limits<float>::infinity() : 1.0f, x < 81 ? 0.25f : 0.75f};
      });
  EXPECT_NO_THROW(compute(infinite));
}

TEST(DOTemplate, PatchOutsideTheViewThrows) {
  const GradientImages g = halves(0.25f, 0.75f);
  DOTemplate t(22, 22, 7, 8);
  Testing::CapturedLog log;
  // The view is neither clipped nor moved when it leaves the image. One pixel is enough to refuse
  // it, 82 + 81 = 163 being past the last index, and 50 - 81 = -31 falls off the other side.
  for (const Point& centre : {Point(50, 81, 0, 1), Point(81, 82, 0, 1), Point(82, 81, 0, 1)}) {
    EXPECT_THROW(t.computeTemplate(g.magnitude, g.direction, centre, 0, Camera(), true, 1.0f / 255.0f), InternalError);
  }
  EXPECT_NE(log.lines.find("DOTemplate::copyImageSegment() incorect offset value. Exit!..."), std::string::npos);
}

// Supplies a valid template with a class, a depth, a binary image and a distinctive camera, so
// that a part lost in storage or copying can be noticed. The depth is set separately after
// learning.
std::shared_ptr<DOTemplate> learnedTemplate() {
  const GradientImages g = halves(0.25f, 0.75f);
  auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
  const IntrinsicData intrinsics(Resolution(163, 163), 1.2, 1.1, 0.5, 0.45, 0.0);
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.1, -0.2, 0.9),
                                OXM::Math::QuaternionT<double>(0.9, 0.1, -0.3, 0.2).normalized(), true);
  EXPECT_TRUE(t->computeTemplate(g.magnitude, g.direction, kCentre, 7, Camera(intrinsics, pose), true, 1.0f / 255));
  t->setDepth(0.75f);
  return t;
}

// Depth is not compared, so tests that care about it check it themselves. One translation
// component and one focal value stand for the whole camera, while the descriptor data is compared
// over its full 496 bytes, padding included.
void expectSameTemplate(const DOTemplate& a, const DOTemplate& b, bool withImage) {
  EXPECT_EQ(a.getClassNr(), b.getClassNr());
  float ax, ay, bx, by;
  a.getBoundingBoxCenter(ax, ay);
  b.getBoundingBoxCenter(bx, by);
  EXPECT_FLOAT_EQ(ax, bx);
  EXPECT_FLOAT_EQ(ay, by);
  EXPECT_EQ(0, std::memcmp(a.getTemplateData(), b.getTemplateData(), a.getTemplateDataSize()));
  EXPECT_NEAR(a.getCamera().getExtrinsicData().getTranslation()[1], b.getCamera().getExtrinsicData().getTranslation()[1],
              1e-12);
  EXPECT_NEAR(a.getCamera().getIntrinsicData().getFxNorm(), b.getCamera().getIntrinsicData().getFxNorm(), 1e-9);
  if (withImage) {
    // A failed assertion leaves this helper, which keeps memcmp away from a null image; the
    // calling test itself carries on.
    ASSERT_NE(b.getBinaryImage(), nullptr);
    EXPECT_EQ(0, std::memcmp(a.getBinaryImage(), b.getBinaryImage(), a.getBinaryImageSize()));
  }
}

TEST(DOTemplate, XmlRecordRoundTrip) {
  const auto t = learnedTemplate();
  const std::string text = Testing::writeElement(*t, "Holder");
  EXPECT_NE(text.find("<BinaryTemplateImage"), std::string::npos);
  DOTemplate back(22, 22, 7, 8);
  Testing::readElement(back, text, "Template");
  expectSameTemplate(*t, back, true);

  // Without a binary image buffer no image element is written.
  DOTemplate plain(22, 22, 7, 8);
  plain.getTemplateData()[5] = 9;
  const std::string plainText = Testing::writeElement(plain, "Holder");
  EXPECT_EQ(plainText.find("BinaryTemplateImage"), std::string::npos);
  // Read back by a template that expects an image, its descriptor data is not lost.
  DOTemplate plainBack(22, 22, 7, 8);
  ASSERT_TRUE(plainBack.hasBinaryImageFlag());
  Testing::CapturedLog log;
  Testing::readElement(plainBack, plainText, "Template");
  EXPECT_EQ(plainBack.getTemplateData()[5], 9);
  EXPECT_EQ(log.lines, "");
}

TEST(DOTemplate, XmlNumberListShorterThanTheBufferIsAParsingError) {
  const std::string document =
      "<Holder><Template ClassNr=\"2\"><BoundingBoxCenterPoint x=\"1\" y=\"2\"/>"
      "<DescriptorData>1 2 3 </DescriptorData></Template></Holder>";
  DOTemplate t(22, 22, 7, 8);
  t.setStoreBinaryImage(false);
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  // read() works on the element the parser has entered, so the step into Template has to come
  // first.
  ASSERT_TRUE(xml.enterChild("Template"));
  try {
    // Three numbers cannot fill the buffer, and the error has to name the element concerned. An
    // exception of another type would pass the handler below and fail the test.
    t.read(xml);
    FAIL() << "no error";
  } catch (const ParsingException& e) {
    EXPECT_NE(std::string(e.what()).find("DescriptorData"), std::string::npos);
  }
}

// The bytes are copied into the result because the stream, a local object, ends with the function.
std::vector<uint8_t> binaryOf(const DOTemplate& t) {
  BinarySerializerOutputStream out;
  t.writeBinary(out);
  return {out.getData(), out.getData() + out.getSize()};
}

void readFrom(DOTemplate& t, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  t.readBinary(in);
}

TEST(DOTemplate, BinaryRecordRoundTrips) {
  const auto t = learnedTemplate();
  struct Case {
    bool poseOnly;
    bool storeImage;
  };
  for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
    SCOPED_TRACE(c.poseOnly);
    // The cases share one template, so both flags are set again on each pass and nothing carries
    // over from the case before.
    t->setPoseOnly(c.poseOnly);
    t->setStoreBinaryImage(c.storeImage);
    DOTemplate back(22, 22, 7, 8);
    back.setPoseOnly(c.poseOnly);
    // A pose-only record is read with the intrinsics already in place, so the reader gets them
    // beforehand; the comparison of the focal value relies on this.
    if (c.poseOnly) back.getCamera().setIntrinsicData(t->getCamera().getIntrinsicData());
    // The reader goes by the next element, whatever its own flag says.
    back.setStoreBinaryImage(!c.storeImage);
    readFrom(back, binaryOf(*t));
    expectSameTemplate(*t, back, c.storeImage);
    EXPECT_FLOAT_EQ(back.getDepth(), 0.75f);
  }
  // The flag set but no image: no image elements, read back correctly.
  DOTemplate noImage(22, 22, 7, 8);
  noImage.getTemplateData()[17] = 66;
  noImage.setStoreBinaryImage(true);
  DOTemplate back(22, 22, 7, 8);
  readFrom(back, binaryOf(noImage));
  EXPECT_EQ(back.getTemplateData()[17], 66);
  EXPECT_EQ(back.getBinaryImage(), nullptr);
}

TEST(DOTemplate, OlderBinaryLayoutsRead) {
  const auto t = learnedTemplate();
  const std::vector<uint8_t> data(t->getTemplateData(), t->getTemplateData() + t->getTemplateDataSize());
  // Two opposite corners, each as x, y, z, w. Their midpoint is (10 + 30) / 2 = 20 and (20 + 60) /
  // 2 = 40.
  const double corners[8] = {10, 20, 0, 1, 30, 60, 0, 1};
  struct Case {
    int version;  // 0: no version element
    float centreX, centreY, depth;
  };
  for (const Case& c : {Case{1, 20, 40, 0}, Case{2, 20, 40, 0.5f}, Case{0, 25, 35, 0}}) {
    SCOPED_TRACE(c.version);
    BinarySerializerOutputStream out;
    // The version is an int16 at the very start. In the layout without one, the stream opens
    // directly with the int32 class number. Camera, corner points and descriptor data follow in
    // this order, with the depth before the data in version 2.
    if (c.version) out.writeInt16(static_cast<int16_t>(c.version));
    out.writeInt32(4);
    out << t->getCamera();
    if (c.version) {
      out.writeDoubleArray(corners, 8);
      if (c.version == 2) out.writeFloat(0.5f);
    } else {
      // Four homogeneous points; the centre is the midpoint of the first and
      // the (dehomogenised) third.
      HomgPoint2T<double>(10, 20, 1).writeBinary(out);
      HomgPoint2T<double>(0, 0, 1).writeBinary(out);
      // Dividing by the weight 2 gives (40, 50), so the centre is (10 + 40) / 2 = 25 and (20 + 50)
      // / 2 = 35. The two zero points have no influence on it.
      HomgPoint2T<double>(80, 100, 2).writeBinary(out);
      HomgPoint2T<double>(0, 0, 1).writeBinary(out);
    }
    out.writeUByteArray(data.data(), static_cast<int32_t>(data.size()));
    DOTemplate back(22, 22, 7, 8);
    readFrom(back, {out.getData(), out.getData() + out.getSize()});
    float x, y;
    back.getBoundingBoxCenter(x, y);
    EXPECT_FLOAT_EQ(x, c.centreX);
    EXPECT_FLOAT_EQ(y, c.centreY);
    // Layouts that carry no depth must end with 0.
    EXPECT_FLOAT_EQ(back.getDepth(), c.depth);
    EXPECT_EQ(back.getClassNr(), 4);
    EXPECT_EQ(0, std::memcmp(back.getTemplateData(), data.data(), data.size()));
  }
  // An unknown version is logged and not thrown, so a caller gets no exception to react to. The
  // stream holds nothing but the version, and the template keeps its class number of -1.
  BinarySerializerOutputStream out;
  out.writeInt16(int16_t(4));
  DOTemplate untouched(22, 22, 7, 8);
  Testing::CapturedLog log;
  readFrom(untouched, {out.getData(), out.getData() + out.getSize()});
  EXPECT_NE(log.lines.find("DOTemplate::readBinary: Unsupported version '4'"), std::string::npos);
  EXPECT_EQ(untouched.getClassNr(), -1);
}

TEST(DOTemplate, CopiesAreDeep) {
  const auto t = learnedTemplate();
  DOTemplate copy(*t);
  DOTemplate assigned(22, 22, 7, 8);
  assigned = *t;
  // Equal contents behind different addresses show that copy construction and assignment both
  // duplicate the two buffers instead of sharing them.
  for (DOTemplate* other : {&copy, &assigned}) {
    EXPECT_NE(other->getTemplateData(), t->getTemplateData());
    EXPECT_NE(other->getBinaryImage(), t->getBinaryImage());
    expectSameTemplate(*t, *other, true);
    EXPECT_FLOAT_EQ(other->getDepth(), 0.75f);
  }
  DOTemplate wrongSize(22, 22, 7, 8);
  const uint8_t tiny[4] = {};
  // The size must match the 3322 bytes of the binary image. With 4 bytes the call is refused as a
  // whole, and the template stays without an image.
  wrongSize.setDebugImageFrom(tiny, 4);
  EXPECT_EQ(wrongSize.getBinaryImage(), nullptr);
}

}  // namespace
}  // namespace KRV
