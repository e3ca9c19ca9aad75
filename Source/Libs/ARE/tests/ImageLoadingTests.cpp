/*
 * Tests image decoding and header parsing on images that OpenCV encodes in memory, so no sample
 * files are needed. The encoded bytes go into a map-backed IO system under a made-up path, and
 * loadImage reads them back through it. The tests then compare sizes, pixels or the exact
 * exception texts.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include "ARE/AREException.h"
#include "ARE/AREImageHeader.h"
#include "ARE/AREImageLoading.h"
#include "MemoryIOSystem.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace {

// Takes the extension without its dot and returns the bytes as a string, the form in which the IO
// system's map holds file contents.
std::string encode(const cv::Mat& image, const std::string& extension) {
  std::vector<uint8_t> bytes;
  cv::imencode("." + extension, image, bytes);
  return std::string(bytes.begin(), bytes.end());
}

using KRV::Testing::messageOf;

TEST(ImageLoading, DecodesColourAndGreyImagesAsRGBA) {
  ARE::Testing::MemoryIOSystem io;
  cv::Mat bgr(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
  io.files["/c.png"] = encode(bgr, "png");
  io.files["/g.png"] = encode(cv::Mat(2, 2, CV_8UC1, cv::Scalar(77)), "png");
  io.files["/c.bmp"] = encode(bgr, "bmp");
  io.files["/c.tif"] = encode(bgr, "tif");
  io.files["/c.jpg"] = encode(cv::Mat(8, 8, CV_8UC3, cv::Scalar(10, 20, 30)), "jpg");
  for (const char* name : {"/c.png", "/c.bmp", "/c.tif"}) {
    const std::string path(name);
    // Dropping the first three characters leaves the extension: "/c.png" gives "png".
    ARE::Image image = ARE::loadImage(path, path.substr(3), &io);
    ASSERT_EQ(image.getWidth(), 3u) << name;
    EXPECT_EQ(image.getHeight(), 2u);
    // OpenCV stores blue first, so Scalar(10, 20, 30) has red 30 and must come back as 30, 20, 10
    // with an opaque alpha. Column 2, row 1 is the last pixel of the 3 × 2 image.
    EXPECT_EQ(ARE::RGBA8::fromPixel(image.at(2, 1)), (ARE::RGBA8{30, 20, 10, 255})) << name;
  }
  ARE::Image jpeg = ARE::loadImage("/c.jpg", "jpg", &io);
  EXPECT_EQ(jpeg.getWidth(), 8u);
  // JPEG is lossy, so only the size and the alpha are compared, not the colours.
  EXPECT_EQ(ARE::RGBA8::fromPixel(jpeg.at(0, 0)).a, 255);
  ARE::RGBA8 grey = ARE::RGBA8::fromPixel(ARE::loadImage("/g.png", "png", &io).at(1, 1));
  EXPECT_EQ(grey, (ARE::RGBA8{77, 77, 77, 255}));
}

TEST(ImageLoading, Errors) {
  ARE::Testing::MemoryIOSystem io;
  io.files["/empty.png"] = "";
  io.files["/junk.png"] = "\x89PNG\r\n\x1a\n not really";
  // This file is not in the map, yet the expected error is about the extension: the type is
  // checked before the file is opened, and in a case-sensitive way.
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/a.PNG", "PNG", &io); }),
            "Failed to load image from \"/a.PNG\". Unsupported extension \"PNG\".");
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/a.png", "png", nullptr); }), "No IOSystem provided");
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/missing.png", "png", &io); }), "Failed to open \"/missing.png\"");
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/empty.png", "png", &io); }), "Failed to read image file \"/empty.png\"");
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/junk.png", "png", &io); }), "Failed to read image file \"/junk.png\"");
  EXPECT_THROW(ARE::loadImage("/missing.png", "png", &io), ARE::LoadImageException);
}

TEST(ImageLoading, HugeDimensionsAreRefusedFromTheHeader) {
  ARE::Testing::MemoryIOSystem io;
  std::string png = encode(cv::Mat(1, 1, CV_8UC3, cv::Scalar(0, 0, 0)), "png");
  // Width 8193 in the header (the decoder is never reached).
  png[16] = 0, png[17] = 0, png[18] = 0x20, png[19] = 0x01;
  // PNG keeps the width big-endian in bytes 16 to 19, so 0x20 and 0x01 give 32 × 256 + 1 = 8193.
  io.files["/wide.png"] = png;
  EXPECT_EQ(messageOf([&] { ARE::loadImage("/wide.png", "png", &io); }), "Failed to read image file \"/wide.png\"");
}

TEST(ImageHeader, DimensionsOfEachFormat) {
  // cv::Mat takes rows first: height 5, width 7. The two differ so that swapped dimensions are
  // noticed.
  const cv::Mat image(5, 7, CV_8UC3, cv::Scalar(1, 2, 3));
  for (const char* extension : {"png", "bmp", "jpg", "tif"}) {
    const std::string bytes = encode(image, extension);
    auto dimensions = ARE::readImageDimensions(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(dimensions) << extension;
    EXPECT_EQ(dimensions->width, 7u) << extension;
    EXPECT_EQ(dimensions->height, 5u) << extension;
  }
  // Six bytes end before the JPEG frame header that holds the dimensions.
  const std::string truncated = encode(image, "jpg").substr(0, 6);
  EXPECT_FALSE(ARE::readImageDimensions(reinterpret_cast<const uint8_t*>(truncated.data()), truncated.size()));
  EXPECT_FALSE(ARE::readImageDimensions(nullptr, 0));
}

}  // namespace
