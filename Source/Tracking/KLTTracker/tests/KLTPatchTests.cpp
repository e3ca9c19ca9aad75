/*
 * Checks KLTPatch, a row-major float image window that carries gradients, an active region, a
 * matrix cache and binary and XML records. Small helpers address pixels by column and row and turn
 * a patch into XML text and back. Each test builds its own patches, but inside a test the steps
 * depend on their order: later expectations often rest on the pixels, region or cache contents
 * that earlier steps left behind.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTPatch.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Column and row count from the patch's corner, not its centre, and nothing checks their range. On
// a 5 × 5 patch, column 1 of row 2 is element 11.
void setPixel(KLTPatch& patch, int c, int r, float value) { patch.getPixels()[r * patch.getWidth() + c] = value; }
float patchPixel(const KLTPatch& patch, int c, int r) { return patch.getPixels()[r * patch.getWidth() + c]; }

std::string writePatchXml(const KLTPatch& patch) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild("KLTPatch");
  patch.write(xml);  // leaves the element itself
  xml.close();
  return text.str();
}

// ASSERT_TRUE returns only from this helper, so if the element is missing the calling test carries
// on with an unread patch.
void readPatchXml(KLTPatch& patch, const std::string& document) {
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("KLTPatch"));
  patch.read(xml);
}

}  // namespace

TEST(KLTPatch, GeometryAndSizes) {
  struct Case {
    uint32_t left, right, up, down;
    int width, height, bufferSize;
  };
  // Width is left + right + 1 and height is up + down + 1, so {3, 1, 2, 0} gives 5 × 3. The buffer
  // holds more floats than there are pixels: 464 for 441, or 24 for 15.
  const Case cases[] = {{10, 10, 10, 10, 21, 21, 464}, {5, 5, 5, 5, 11, 11, 136}, {0, 0, 0, 0, 1, 1, 4},
                        {3, 1, 2, 0, 5, 3, 24}};
  for (const Case& c : cases) {
    KLTPatch patch(c.left, c.right, c.up, c.down);
    EXPECT_EQ(patch.getWidth(), c.width);
    EXPECT_EQ(patch.getHeight(), c.height);
    EXPECT_EQ(patch.getBufferSize(), c.bufferSize);
    EXPECT_TRUE(patch.isRegionWhole());
    EXPECT_FALSE(patch.hasGradients());
    EXPECT_FALSE(patch.areGradientsValid());
    // Runs over the whole buffer, so the elements beyond the last pixel must be zero too.
    for (int i = 0; i < c.bufferSize; ++i) ASSERT_EQ(patch.getPixels()[i], 0.0f);
  }
  KLTPatch patch(10, 10);
  // 5568 is 3 × 464 × 4 bytes: pixels and both gradient planes are counted even before the
  // gradients are allocated, so the figure must not change afterwards.
  EXPECT_EQ(patch.getMemUsage(), 5568u + sizeof(KLTPatch));
  patch.allocateGradients();
  EXPECT_EQ(patch.getMemUsage(), 5568u + sizeof(KLTPatch));
  // Centre pixel of (3, 1, 2, 0) is column 3, row 2.
  KLTPatch uneven(3, 1, 2, 0);
  EXPECT_EQ(uneven.getHalfLeft(), 3);
  EXPECT_EQ(uneven.getHalfUp(), 2);
}

TEST(KLTPatch, GradientsUseForwardCentralAndBackwardDifferences) {
  KLTPatch patch(2, 2);  // 5 × 5
  // Row 0 becomes 0, 1, 4, 9, 16 and column 0 becomes 0, 10, 40, 90, 160. Every expected
  // difference is exact in float, which allows EXPECT_EQ.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) setPixel(patch, c, r, float(c * c + 10 * r * r));
  patch.updateGradients();
  ASSERT_TRUE(patch.areGradientsValid());
  const float* gx = patch.getGradX();
  const float* gy = patch.getGradY();
  EXPECT_EQ(gx[0], 1.0f);                 // 1 − 0
  EXPECT_EQ(gx[2], (9.0f - 1.0f) * 0.5f);  // central
  EXPECT_EQ(gx[4], 16.0f - 9.0f);         // backward
  EXPECT_EQ(gy[0], 10.0f);
  EXPECT_EQ(gy[2 * 5], (90.0f - 10.0f) * 0.5f);
  EXPECT_EQ(gy[4 * 5], 160.0f - 90.0f);

  // A region two columns wide gives both columns the same difference.
  patch.setRegion(1, 3, 0, 5);
  patch.computeGradientX();
  // gx was fetched before the recomputation, so this also relies on the gradient storage staying
  // where it was.
  EXPECT_EQ(gx[1], 4.0f - 1.0f);
  EXPECT_EQ(gx[2], 4.0f - 1.0f);

  // A 1 × 1 patch computes nothing and is still marked valid.
  KLTPatch single(0, 0);
  single.updateGradients();
  EXPECT_TRUE(single.areGradientsValid());
}

TEST(KLTPatch, OnePassGradientsMatchTheSeparateDifferences) {
  // Regions from two to nine columns and rows, at the patch's edges and
  // inside it: the row-wise pass gives every value the separate passes give.
  struct Region {
    int x0, x1, y0, y1;
  };
  const Region regions[] = {{0, 2, 0, 2}, {0, 3, 0, 9}, {1, 5, 2, 4},  {0, 4, 0, 11}, {3, 8, 1, 7},
                            {2, 9, 0, 5}, {0, 9, 3, 11}, {4, 11, 2, 10}, {0, 11, 0, 11}, {5, 11, 9, 11}};
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(0.0f, 255.0f);
  for (const Region& region : regions) {
    SCOPED_TRACE(testing::Message() << region.x0 << ".." << region.x1 << " x " << region.y0 << ".." << region.y1);
    KLTPatch onePass(5, 5), separate(5, 5);  // 11 × 11
    // One draw goes to both patches, so they start out identical, and the fixed seed repeats the
    // same values on every run.
    for (int i = 0; i < onePass.getBufferSize(); ++i) onePass.getPixels()[i] = separate.getPixels()[i] = value(random);
    onePass.setRegion(region.x0, region.x1, region.y0, region.y1);
    separate.setRegion(region.x0, region.x1, region.y0, region.y1);
    onePass.updateGradients();
    separate.allocateGradients();
    separate.computeGradientX();
    separate.computeGradientY();
    // Only elements inside the region are compared, and for exact equality, so a change in
    // rounding in either path fails here.
    for (int r = region.y0; r < region.y1; ++r)
      for (int c = region.x0; c < region.x1; ++c) {
        const int i = r * onePass.getWidth() + c;
        ASSERT_EQ(onePass.getGradX()[i], separate.getGradX()[i]) << c << ", " << r;
        ASSERT_EQ(onePass.getGradY()[i], separate.getGradY()[i]) << c << ", " << r;
      }
  }
}

TEST(KLTPatch, ResizeAdoptCopyFillMultiply) {
  KLTPatch patch(2, 2);
  setPixel(patch, 1, 1, 7.0f);
  patch.updateGradients();
  patch.setRegion(1, 4, 1, 4);
  // Resizing to the current size keeps pixels, gradients and region, while the real change to 7 ×
  // 7 below resets all three.
  patch.resize(2, 2);
  EXPECT_EQ(patchPixel(patch, 1, 1), 7.0f);
  EXPECT_TRUE(patch.areGradientsValid());
  EXPECT_EQ(patch.regionX0, 1);
  patch.resize(3, 3);
  EXPECT_EQ(patchPixel(patch, 1, 1), 0.0f);
  EXPECT_FALSE(patch.hasGradients());
  EXPECT_TRUE(patch.isRegionWhole());

  KLTPatch source(2, 2);
  setPixel(source, 2, 2, 9.0f);
  source.setRegion(0, 4, 1, 5);
  source.updateGradients();
  KLTPatch copy(2, 2);
  copy.copyFrom(source);
  EXPECT_EQ(patchPixel(copy, 2, 2), 9.0f);
  // Row 2, column 1 lies next to the 9, so its gradient is (9 − 0) / 2 = 4.5 and the comparison is
  // not merely between zeros.
  EXPECT_EQ(copy.getGradX()[2 * 5 + 1], source.getGradX()[2 * 5 + 1]);
  EXPECT_EQ(copy.regionY0, 1);
  EXPECT_TRUE(copy.areGradientsValid());

  KLTPatch adopted(10, 10);
  // Takes over size and region but not pixels: the 9 at (2, 2) in the source reads as 0 here.
  adopted.adoptGeometry(source);
  EXPECT_EQ(adopted.getWidth(), 5);
  EXPECT_EQ(adopted.regionX1, 4);
  EXPECT_EQ(patchPixel(adopted, 2, 2), 0.0f);

  KLTPatch product(1, 1);
  // The product starts out 3 × 3 and ends with the factors' region and 9 × 9 = 81 at (2, 2).
  // Factors of different size are refused with false.
  EXPECT_TRUE(source.multiply(product, copy));
  EXPECT_EQ(patchPixel(product, 2, 2), 81.0f);
  EXPECT_EQ(product.regionY0, 1);
  KLTPatch wide(3, 2);
  EXPECT_FALSE(source.multiply(product, wide));
  EXPECT_EQ(source.sum(), 9.0f);

  // Filling also empties the region, leaving both column bounds at 0, yet the gradients still
  // count as valid.
  copy.fill(0.0f);
  EXPECT_EQ(copy.sum(), 0.0f);
  EXPECT_EQ(copy.regionX0, 0);
  EXPECT_EQ(copy.regionX1, 0);
  EXPECT_TRUE(copy.areGradientsValid());
}

TEST(KLTPatch, CacheEntriesAreFilledOnceUntilInvalidated) {
  KLTPatch patch(2, 2);
  int fills = 0;
  auto fill = [&](double* m) {
    ++fills;
    // The second fill sees the 5.0 left by the first: invalidating marks an entry dirty but does
    // not clear its storage.
    EXPECT_EQ(m[0], fills == 1 ? 0.0 : 5.0);  // fresh storage is zero-filled
    m[0] = 5.0;
  };
  EXPECT_TRUE(patch.isCacheEntryDirty(KLTPatchMatrixCache::Scale));
  double* first = patch.getCachedMatrix(KLTPatchMatrixCache::Scale, fill);
  double* again = patch.getCachedMatrix(KLTPatchMatrixCache::Scale, [](double*) { FAIL() << "refilled"; });
  EXPECT_EQ(first, again);
  EXPECT_EQ(fills, 1);
  KLTPatch other(2, 2);
  other.copyFrom(patch);
  // Copying a patch does not bring its filled cache entries along.
  EXPECT_TRUE(other.isCacheEntryDirty(KLTPatchMatrixCache::Scale));
  patch.invalidateCache();
  patch.getCachedMatrix(KLTPatchMatrixCache::Scale, fill);
  EXPECT_EQ(fills, 2);
}

TEST(KLTPatch, BinaryRecords) {
  // The blocks below share this patch, so each one checks against values the previous read left in
  // it.
  KLTPatch patch(10, 10);
  Testing::LogCapture log;
  auto streamOf = [](int count, float value) {
    std::vector<float> values(static_cast<std::size_t>(count), value);
    BinarySerializerOutputStream out;
    out.writeFloatArray(values.data(), count);
    return out;
  };
  {
    BinarySerializerOutputStream out = streamOf(464, 3.0f);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    patch.readBinary(in);
    EXPECT_EQ(patch.getPixels()[463], 3.0f);
    EXPECT_TRUE(patch.areGradientsValid());
  }
  {
    // One value more than the 464 the buffer holds: the whole record is refused, the 3.0 values
    // stay and a single line is logged.
    BinarySerializerOutputStream out = streamOf(465, 4.0f);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    patch.readBinary(in);
    EXPECT_EQ(patch.getPixels()[0], 3.0f);
    const auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("KLTPatch::readBinary:Expected more bytes than defined .. KLT Patch not read.. tracking "
                            "will not work\n"),
              std::string::npos);
  }
  {
    // A shorter record is accepted and overwrites only the first 400 elements, so element 400
    // still holds 3.0.
    BinarySerializerOutputStream out = streamOf(400, 5.0f);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    patch.readBinary(in);
    EXPECT_EQ(patch.getPixels()[399], 5.0f);
    EXPECT_EQ(patch.getPixels()[400], 3.0f);
  }
  // Round trip, and a truncated stream fails in the stream.
  BinarySerializerOutputStream out;
  patch.writeBinary(out);
  KLTPatch back(10, 10);
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  back.readBinary(in);
  for (int i = 0; i < 464; ++i) ASSERT_EQ(back.getPixels()[i], patch.getPixels()[i]);
  // Unlike the short but complete record above, this stream ends 10 bytes before its data does,
  // and the read throws.
  BinarySerializerInputStream truncated(out.getData(), out.getSize() - 10, false);
  EXPECT_THROW(back.readBinary(truncated), BinarySerializerError);
}

TEST(KLTPatch, XmlRecordsKeepSixDigits) {
  KLTPatch patch(3, 3);
  // Values such as 100 / 3 need more than six digits, so the text rounds them. None is zero, which
  // keeps the relative tolerance below above zero.
  for (int i = 0; i < patch.getBufferSize(); ++i) patch.getPixels()[i] = 1.0f / float(i + 3) * 100.0f;
  const std::string document = writePatchXml(patch);
  KLTPatch back(3, 3);
  readPatchXml(back, document);
  for (int i = 0; i < patch.getBufferSize(); ++i)
    ASSERT_NEAR(back.getPixels()[i], patch.getPixels()[i], 1e-5 * std::abs(patch.getPixels()[i])) << i;
  EXPECT_TRUE(back.areGradientsValid());

  // Reading stops at the first malformed number.
  KLTPatch partial(1, 1);
  // The 4 after the malformed entry is never stored. Elements 2 and 3 keep their initial zeros,
  // and the gradients are still marked valid.
  readPatchXml(partial, "<KLTPatch>1 2 x 4</KLTPatch>");
  EXPECT_EQ(partial.getPixels()[1], 2.0f);
  EXPECT_EQ(partial.getPixels()[2], 0.0f);
  EXPECT_EQ(partial.getPixels()[3], 0.0f);
  EXPECT_TRUE(partial.areGradientsValid());
}
