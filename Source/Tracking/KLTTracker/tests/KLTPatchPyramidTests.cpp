/*
 * Exercises a stack of patches, one per image level with level 0 the finest, through resizing,
 * filling from an image pyramid, copying, storing and drawing. Copies and assignments share the
 * patch objects, while a deep copy makes its own, and many checks compare patch addresses to tell
 * the two apart. A limit of 15 levels holds on each way to change the count, and a refused change
 * must leave the old shape in place. The fills use ramps, whose samples can be worked out by hand,
 * or noise compared between two samplers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

const char* const kTooMany =
    "PatchPyramid::resize: Cannot resize to a number of levels that is larger than the allowed MaxNumPatches";

// Runs the call and demands a runtime_error with exactly the text above. Any other exception type
// passes through and fails the calling test.
template <typename F>
void expectTooMany(F&& call) {
  try {
    call();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), kTooMany);
  }
}

std::string writePyramidXml(const KLTPatchPyramid& pyramid) {
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  // The pyramid writes its attributes and patches into the element that is open, so the caller
  // supplies the surrounding element. The text is taken after the stream is closed.
  xml.addChild("KLTPatchPyramid_init");
  pyramid.write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

// A failed ASSERT here leaves this helper but not the calling test, which then goes on with an
// unread pyramid.
void readPyramidXml(KLTPatchPyramid& pyramid, const std::string& document) {
  XMLSupport xml;
  std::istringstream in(document);
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("KLTPatchPyramid_init"));
  pyramid.read(xml);
}

// The value is (x + y) mod 256. A 64 × 64 image reaches at most 126 and has no wrap; a 256 × 256
// image wraps from x + y = 256 on, so samples should stay well below that diagonal.
std::shared_ptr<ImageGREY> rampImage(unsigned width, unsigned height) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) image->getPixels()[y * width + x].value = uint8_t((x + y) & 0xff);
  return image;
}

}  // namespace

TEST(KLTPatchPyramid, ShapeAndLevelLimit) {
  KLTPatchPyramid pyramid;
  EXPECT_EQ(pyramid.getNumOfLevels(), 5);
  // The default half size of 10 gives 2 · 10 + 1 = 21 pixels; the slots from the level count up to
  // 14 answer with null.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pyramid.getPatch(i)->getWidth(), 21);
  for (int i = 5; i < 15; ++i) EXPECT_EQ(pyramid.getPatch(i), nullptr);

  // Same count: the patch objects stay and sharing pyramids see the new size.
  KLTPatchPyramid shared = pyramid;
  KLTPatch* level0 = pyramid.getPatch(0);
  pyramid.resize(5, 3, 4);
  EXPECT_EQ(pyramid.getPatch(0), level0);
  EXPECT_EQ(shared.getPatch(0)->getWidth(), 7);
  EXPECT_EQ(shared.getPatch(0)->getHeight(), 9);
  // Another count: fresh patches.
  pyramid.resize(3, 3, 4);
  // The sharing pyramid still refers to the old patch, so the new one cannot have got the same
  // address by chance.
  EXPECT_NE(pyramid.getPatch(0), level0);
  EXPECT_EQ(pyramid.getPatch(3), nullptr);

  expectTooMany([&] { pyramid.resize(16, 3, 3); });
  // The limit is checked before anything changes: the three levels are still there after the
  // refused call.
  EXPECT_EQ(pyramid.getNumOfLevels(), 3);
  expectTooMany([&] { pyramid.setNumOfLevels(16); });
  // 15 is the largest count accepted, and one more finest level would make 16.
  pyramid.resize(15, 3, 3);
  expectTooMany([&] { pyramid.addFinestLevel(); });

  KLTPatchPyramid three(3, 2, 2);
  KLTPatch* old0 = three.getPatch(0);
  KLTPatch* old2 = three.getPatch(2);
  // The new patch goes in at index 0 and the others move up by one without being copied: old level
  // 0 becomes 1 and old level 2 becomes 3.
  three.addFinestLevel();
  EXPECT_EQ(three.getNumOfLevels(), 4);
  EXPECT_EQ(three.getPatch(1), old0);
  EXPECT_EQ(three.getPatch(3), old2);
  EXPECT_NE(three.getPatch(0), old0);
}

TEST(KLTPatchPyramid, FilledFromAnImagePyramid) {
  auto image = rampImage(256, 256);  // 8 levels
  ImagePyramid images(image, 8, 5, 0);
  ASSERT_EQ(images.getNumberOfLevels(), 8);
  KLTPatchPyramid pyramid;
  pyramid.setFromImagePyramid(images, 3, 3, 2, 100.0f, 60.0f);
  // The image has levels 0 to 7, and starting at level 2 leaves 8 − 2 = 6 patches.
  ASSERT_EQ(pyramid.getNumOfLevels(), 6);
  // Level k of the decimated ramp holds 2^k (x + y), so every patch centred
  // on (100, 60) / 2^(2 + i) reads 4 · (100 + 60) / 4 = 160 at its centre.
  const double centres[][2] = {{25, 15}, {12.5, 7.5}, {6.25, 3.75}};
  // Only the first three patches are compared. The third lies on a 16 × 16 level and reads rows 0
  // to 7; the next one, centred on row 1.875, would begin at row −2 and be clipped.
  for (int i = 0; i < 3; ++i) {
    const KLTPatch& patch = *pyramid.getPatch(i);
    EXPECT_NEAR(patch.getPixels()[3 * 7 + 3], 160.0, 1e-3) << centres[i][0] << ", " << centres[i][1];
    EXPECT_TRUE(patch.areGradientsValid());
  }
  // A first level past the coarsest one leaves no level to sample, and the result is an empty
  // pyramid instead of an error.
  pyramid.setFromImagePyramid(images, 3, 3, 8, 100.0f, 60.0f);
  EXPECT_EQ(pyramid.getNumOfLevels(), 0);
}

TEST(KLTPatchPyramid, DeepCopyAndSharedAssignment) {
  auto image = rampImage(64, 64);
  ImagePyramid images(image, 3, 5, 1);
  KLTPatchPyramid source(3, 4, 4);
  // This form takes no window or first level; it fills the three levels in the shape the pyramid
  // already has.
  source.setFromImagePyramid(images, 20.0f, 20.0f);
  KLTPatchPyramid copy(2, 1, 1);
  // The target starts with another level count and window, so the copy must take over the shape as
  // well as the pixels and the gradients.
  copy.copyFrom(source);
  ASSERT_EQ(copy.getNumOfLevels(), 3);
  EXPECT_NE(copy.getPatch(0), source.getPatch(0));
  EXPECT_EQ(copy.getPatch(1)->getPixels()[5], source.getPatch(1)->getPixels()[5]);
  EXPECT_TRUE(copy.getPatch(1)->areGradientsValid());
  KLTPatchPyramid assigned;
  assigned = source;
  // After an assignment both pyramids hold the same patch, so a change through one is seen through
  // the other.
  EXPECT_EQ(assigned.getPatch(2), source.getPatch(2));
}

TEST(KLTPatchPyramid, XmlRecords) {
  auto image = rampImage(64, 64);
  ImagePyramid images(image, 3, 5, 1);
  KLTPatchPyramid source(3, 2, 3);
  source.setFromImagePyramid(images, 20.5f, 21.0f);
  const std::string document = writePyramidXml(source);
  EXPECT_NE(document.find("NumOfLevels='3'"), std::string::npos);
  EXPECT_NE(document.find("WinSizeY='3'"), std::string::npos);

  KLTPatchPyramid back;
  readPyramidXml(back, document);
  ASSERT_EQ(back.getNumOfLevels(), 3);
  EXPECT_EQ(back.getWinSizeX(), 2u);
  for (int level = 0; level < 3; ++level)
    for (int i = 0; i < source.getPatch(level)->getBufferSize(); ++i)
      ASSERT_NEAR(back.getPatch(level)->getPixels()[i], source.getPatch(level)->getPixels()[i], 1e-3);

  struct Case {
    const char* document;
    int levels;
    bool throws;
  };
  // A count of 20 is above the limit and throws, leaving three levels. A count of 256 ends as 0
  // levels without an exception, just as its low eight bits would give.
  const Case cases[] = {
      {"<KLTPatchPyramid_init NumOfLevels=\"20\"/>", 3, true},
      {"<KLTPatchPyramid_init NumOfLevels=\"256\"/>", 0, false},
      {"<KLTPatchPyramid_init/>", 3, false},  // keeps the shape, fresh empty patches
      // More patch children than levels: the extra ones are skipped.
      {"<KLTPatchPyramid_init NumOfLevels=\"1\"><KLTPatch>1 2</KLTPatch><KLTPatch>3</KLTPatch></KLTPatchPyramid_init>",
       1, false},
  };
  for (const Case& c : cases) {
    // Each case gets a new three-level pyramid, so a result of 3 means that the count was left
    // alone.
    KLTPatchPyramid target(3, 2, 2);
    if (c.throws)
      expectTooMany([&] { readPyramidXml(target, c.document); });
    else
      readPyramidXml(target, c.document);
    EXPECT_EQ(target.getNumOfLevels(), c.levels) << c.document;
  }

  Testing::LogCapture log;
  KLTPatchPyramid target(1, 1, 1);
  readPyramidXml(target, "<KLTPatchPyramid_init NumOfLevels=\"1\"><Other/><KLTPatch>4 5</KLTPatch></KLTPatchPyramid_init>");
  // The unknown child is logged and takes up no level: the patch after it still lands in level 0.
  EXPECT_EQ(target.getPatch(0)->getPixels()[1], 5.0f);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("KLTPatchPyramid::read unknown member \"Other\"\n"), std::string::npos);
}

TEST(KLTPatchPyramid, BinaryRecords) {
  auto image = rampImage(64, 64);
  ImagePyramid images(image, 3, 5, 1);
  KLTPatchPyramid source(3, 2, 2);
  source.setFromImagePyramid(images, 30.0f, 31.5f);
  BinarySerializerOutputStream out;
  source.writeBinary(out);
  {
    // Looks at the type of the first element through a reader of its own, so the real read below
    // starts at the beginning. The level count is stored as a single byte.
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    EXPECT_EQ(in.getElementTypeInPlace(), BYTE_ELEMENT);
  }
  KLTPatchPyramid back;
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  back.readBinary(in);
  ASSERT_EQ(back.getNumOfLevels(), 3);
  EXPECT_EQ(back.getPatch(2)->getPixels()[7], source.getPatch(2)->getPixels()[7]);
  // The reader must use up exactly what was written; leftover data would upset whatever follows a
  // pyramid in a larger record.
  EXPECT_TRUE(in.isEndOfFile());

  BinarySerializerOutputStream tooMany;
  tooMany.writeByte(uint8_t(16));
  BinarySerializerInputStream bad(tooMany.getData(), tooMany.getSize(), false);
  expectTooMany([&] { back.readBinary(bad); });
  EXPECT_EQ(back.getNumOfLevels(), 3);

  // A huge stored window is refused before any patch is made, in both forms.
  BinarySerializerOutputStream huge;
  huge.writeByte(uint8_t(2));
  huge.writeInt32(1);
  // Half sizes of 1 and 117440513 would ask for 3 × 234881027 pixels per level, so the size must
  // be checked before memory is requested.
  huge.writeInt32(117440513);
  BinarySerializerInputStream hugeIn(huge.getData(), huge.getSize(), false);
  EXPECT_THROW(back.readBinary(hugeIn), std::runtime_error);
  EXPECT_THROW(readPyramidXml(back, "<KLTPatchPyramid_init NumOfLevels='1' WinSizeX='-1'/>"), std::runtime_error);
  EXPECT_EQ(back.getWinSizeX(), 2u);
  EXPECT_EQ(back.getNumOfLevels(), 3);
}

TEST(KLTPatchPyramid, DrawsLevelsFromTheCoarsest) {
  KLTPatchPyramid pyramid;
  pyramid.getPatch(4)->getPixels()[0] = 44.0f;
  pyramid.getPatch(0)->getPixels()[0] = 7.0f;
  ImageGREY grey;
  pyramid.drawInto(grey);
  // Each 21 × 21 patch has a border of one pixel around it, giving blocks of 23 × 23; five of them
  // stacked make 115 rows.
  ASSERT_EQ(grey.getWidth(), 23u);
  ASSERT_EQ(grey.getHeight(), 115u);
  EXPECT_EQ(grey.getPixels()[0].value, 255);
  EXPECT_EQ(grey.getPixels()[1 * 23 + 1].value, 44);
  // Level 0 is the fifth block, so its first pixel is at row 4 · 23 + 1 = 93, column 1, while
  // level 4 begins at row 1.
  EXPECT_EQ(grey.getPixels()[(4 * 23 + 1) * 23 + 1].value, 7);

  pyramid.getPatch(4)->fill(0.0f);  // empty region: nothing drawn
  ImageFLOAT floats;
  pyramid.drawInto(floats);
  float background = 0.0f;
  const uint32_t ones = 0x01010101u;
  // The float background has every byte set to 1, so the expected value is built from those bytes
  // rather than written as a number.
  std::memcpy(&background, &ones, sizeof(background));
  EXPECT_EQ(floats.getPixels()[1 * 23 + 1].value, background);
  EXPECT_EQ(floats.getPixels()[(4 * 23 + 1) * 23 + 1].value, 7.0f);
}

// The masked fill samples every image level as the unmasked fill does, and
// its mask levels share each level's region.
TEST(KLTPatchPyramid, MaskedFillMatchesTheUnmaskedFill) {
  cv::Mat noise(128, 128, CV_8U);
  // The upper bound is exclusive, so the noise stops at 249 and the mask value 255 occurs in level
  // 0 only in the block set next.
  cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 250);
  noise(cv::Rect(60, 40, 2, 2)).setTo(255);
  auto image = Testing::greyFromMat(noise);
  ImagePyramid images(image, 4, 5, 0);
  ASSERT_EQ(images.getNumberOfLevels(), 4);

  // The mask pyramid starts with two levels of 3 × 3 pixels on purpose: the fill has to bring it
  // to four levels of 9 × 7.
  KLTPatchPyramid plain, masked, masks(2, 1, 1);
  plain.setFromImagePyramid(images, 4, 3, 0, 61.5f, 41.25f);
  masked.setFromImagePyramidMasked(images, 4, 3, masks, 255, 61.5f, 41.25f);
  ASSERT_EQ(masked.getNumOfLevels(), 4);
  ASSERT_EQ(masks.getNumOfLevels(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KLTPatch& a = *plain.getPatch(i);
    const KLTPatch& b = *masked.getPatch(i);
    const KLTPatch& m = *masks.getPatch(i);
    ASSERT_EQ(b.getWidth(), 9);
    ASSERT_EQ(b.getHeight(), 7);
    ASSERT_EQ(m.getWidth(), 9);
    EXPECT_EQ(std::vector<int>({b.regionX0, b.regionX1, b.regionY0, b.regionY1}),
              std::vector<int>({a.regionX0, a.regionX1, a.regionY0, a.regionY1}));
    EXPECT_EQ(std::vector<int>({m.regionX0, m.regionX1, m.regionY0, m.regionY1}),
              std::vector<int>({a.regionX0, a.regionX1, a.regionY0, a.regionY1}));
    for (int r = a.regionY0; r < a.regionY1; ++r)
      for (int c = a.regionX0; c < a.regionX1; ++c) ASSERT_EQ(b.getPixels()[r * 9 + c], a.getPixels()[r * 9 + c]);
    EXPECT_TRUE(b.areGradientsValid());
    // The fill must mark cached matrices as out of date, or later steps would go on using values
    // computed from the previous pixels.
    EXPECT_TRUE(b.isCacheEntryDirty(KLTPatchMatrixCache::BI));
  }
  // Level 0 is centred on (61.5, 41.25): patch pixel (c, r) reads image
  // columns 57 + c, 57 + c + 1 and rows 38 + r, 38 + r + 1, so the 255
  // block at (60..61, 40..41) masks columns 2..4 of rows 1..3.
  const KLTPatch& mask0 = *masks.getPatch(0);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 9; ++c) {
      // Column 2 reads image columns 59 and 60 and is hit, column 4 reads 61 and 62 and is hit,
      // and column 5 reads 62 and 63 and stays valid.
      const bool hit = c >= 2 && c <= 4 && r >= 1 && r <= 3;
      ASSERT_EQ(mask0.getPixels()[r * 9 + c], hit ? 0.0f : 1.0f) << c << ", " << r;
    }
  // Using one pyramid for both pixels and mask is refused, since the two results would overwrite
  // each other.
  EXPECT_THROW(masked.setFromImagePyramidMasked(images, 4, 3, masked, 255, 61.5f, 41.25f), std::invalid_argument);
}
