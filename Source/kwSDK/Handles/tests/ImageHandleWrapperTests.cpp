// Image handles over images the SDK owns: borrowing handles after the image is
// gone, the image-to-handle factory and clones of node images.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Base/KRVLog.h"
#include "Handles/kwImageWrapper.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using namespace KRV::kwSDK;

namespace {
using KRV::Testing::LogCapture;
}  // namespace

TEST(ImageHandleWrapperTest, BorrowingHandleAfterTheImageIsGone) {
  LogCapture log;
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(3, 2);
  std::unique_ptr<ImageWrapperInterface> borrowed(makeBorrowingImageWrapper(image));
  ASSERT_NE(borrowed, nullptr);
  // Cloned while the image still exists; the checks at the end rely on this copy having its own
  // pixels.
  std::unique_ptr<ImageWrapperInterface> copy(borrowed->clone());
  image.reset();
  // Format and bytes per pixel are still answered without an image, while the width drops to 0.
  // None of the three calls logs.
  EXPECT_EQ(borrowed->getFormat(), 3u);
  EXPECT_EQ(borrowed->getBytesPerPixel(), 4u);
  EXPECT_EQ(borrowed->getWidth(), 0u);
  EXPECT_TRUE(log.take().empty());
  // 3 x 2 pixels of 4 bytes make 24, just enough for the copy from the clone below.
  unsigned char buffer[24];
  EXPECT_FALSE(borrowed->copyToBuffer(buffer, sizeof buffer));
  EXPECT_EQ(log.take(), std::vector<std::string>{"ERROR: Image pointer not valid\n"});
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getWidth(), 3u);
  EXPECT_TRUE(copy->copyToBuffer(buffer, sizeof buffer));
}

TEST(ImageHandleWrapperTest, FactoryPicksTheKindByClassAndShares) {
  EXPECT_EQ(makeImageWrapper(nullptr), nullptr);
  EXPECT_EQ(makeImageWrapper(std::make_shared<ImageBGR>()), nullptr);  // no handle kind
  struct Case {
    std::shared_ptr<Image> image;
    uint32_t format;
  } cases[] = {{std::make_shared<ImageGREY>(), 1},
               {std::make_shared<ImageRGB>(), 2},
               {std::make_shared<ImageRGBA>(), 3},
               {std::make_shared<ImageZBuffer>(), 4}};
  for (const Case& c : cases) {
    std::unique_ptr<ImageWrapperInterface> handle(makeImageWrapper(c.image));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getFormat(), c.format);
    // Shared pointers compare by address, so equal content in another image would fail here.
    EXPECT_EQ(handle->getDataBase(), c.image);  // the same object, not a copy
  }
  auto rgba = std::make_shared<ImageRGBA>();
  std::unique_ptr<ImageWrapperInterface> handle(makeImageWrapper(rgba));
  const unsigned char pixel[4] = {1, 2, 3, 4};
  // The image was never allocated here; the call gives it its 1 x 1 size, which is then read from
  // the image itself rather than from the handle.
  ASSERT_TRUE(handle->copyFromBuffer(pixel, 1, 1));
  EXPECT_EQ(rgba->getWidth(), 1u);  // written through to the shared image
}

TEST(ImageHandleWrapperTest, CloneCopiesPixelsButNotTheFileName) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(2, 1);
  // Marks the second of two one-byte pixels. The value differs from the zeros the output array
  // starts with, so a copy that wrote nothing would be noticed.
  static_cast<unsigned char*>(image->getData())[1] = 77;
  ASSERT_TRUE(image->getAttributes().setAttributeS("filename", "frame.png"));
  ImageGreyWrapper<SharedPtrWrapping> handle(image);
  std::unique_ptr<ImageWrapperInterface> copy(handle.clone());
  ASSERT_NE(copy, nullptr);
  unsigned char bytes[2] = {0, 0};
  ASSERT_TRUE(copy->copyToBuffer(bytes, 2));
  EXPECT_EQ(bytes[1], 77);
  char name[32];
  // Reading the name from the clone succeeds and gives empty text; the lost value is not an error.
  ASSERT_TRUE(copy->getAttribute("filename", name, sizeof name));
  EXPECT_STREQ(name, "");
}
