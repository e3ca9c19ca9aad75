/*
 * Checks the image conversion action by storing a source image under "ImageToConvert", applying
 * the action and reading the result back from "ConvertedImage". Rules for single colours, floats
 * and depths run on 1 x 1 images, while the block test calls ImageConversion directly on pixel
 * arrays of many lengths. A conversion in a fresh scope gets a new target; one in a scope used
 * before finds the earlier target again, and the tests on time stamps, alpha and fourth floats
 * depend on that. Sources that are missing or of another class are expected to throw
 * InternalError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "Actions/KRVImageConvertAction.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

ActionScope makeScope() {
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  return scope;
}

// Converts through the default keys. Calling it twice with the same scope lets the second
// conversion meet the target of the first, so a test picks fresh or reused targets by the scope it
// passes. EXPECT_TRUE does not stop the function, so after a failed apply the lookup still runs.
template <typename From, typename To>
std::shared_ptr<To> run(ActionScope& scope, const std::shared_ptr<From>& source) {
  scope.dataSet->set("ImageToConvert", source);
  ImageConvertActionT<From, To> action;
  EXPECT_TRUE(action.apply(scope));
  return scope.dataSet->get<To>("ConvertedImage");
}

template <typename I>
std::shared_ptr<I> image1(typename I::PixelType pixel) {
  auto image = std::make_shared<I>();
  image->allocate(1, 1);
  image->getPixels()[0] = pixel;
  return image;
}

// Each call has a scope of its own, so no earlier target can influence the pixel returned. Inside
// the EXPECT macros a call needs parentheses around it, because the preprocessor would split the
// arguments at the comma between the template parameters.
template <typename From, typename To>
typename To::PixelType convertOne(typename From::PixelType pixel) {
  ActionScope scope = makeScope();
  return run<From, To>(scope, image1<From>(pixel))->getPixels()[0];
}

uint8_t grey(PixelGREY p) { return p.value; }

float floatOf(uint8_t g) {
  PixelGREY p;
  p.value = g;
  return convertOne<ImageGREY, ImageFLOAT>(p).value;
}

}  // namespace

TEST(ImageConvertAction, KeysAndRegistration) {
  std::unique_ptr<Action> action = TypeFactory::createAction("ImageConvertAction_RGB_GREY");
  // Creating the action by name succeeds only when the type is registered in the factory under
  // exactly this text.
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->getKeys().size(), 2u);
  EXPECT_EQ(action->getKeys()[0].key, "ImageToConvert");
  EXPECT_EQ(action->getKeys()[0].description, "source image, in");
  EXPECT_EQ(action->getKeys()[0].direction, Action::KeyIn);
  EXPECT_EQ(action->getKeys()[1].key, "ConvertedImage");
  EXPECT_EQ(action->getKeys()[1].description, "target image, out");
  EXPECT_EQ(action->getKeys()[1].direction, Action::KeyOut);
  // The cast proves that the registered name stands for RGB to grey and not for the opposite
  // direction.
  EXPECT_NE((dynamic_cast<ImageConvertActionT<ImageRGB, ImageGREY>*>(action.get())), nullptr);
}

TEST(ImageConvertAction, ColourAndGreyRules) {
  // Grey is (r + 2g + b) >> 2, rounded down: (10 + 40 + 31) >> 2 = 81 >> 2 = 20. A single step of
  // green gives 2 >> 2 = 0, and white gives 1020 >> 2 = 255.
  EXPECT_EQ(grey(convertOne<ImageBGR, ImageGREY>(PixelBGR{10, 20, 31})), 20);
  EXPECT_EQ(grey(convertOne<ImageBGR, ImageGREY>(PixelBGR{0, 1, 0})), 0);
  EXPECT_EQ(grey(convertOne<ImageBGR, ImageGREY>(PixelBGR{255, 255, 255})), 255);
  EXPECT_EQ(grey(convertOne<ImageRGB, ImageGREY>(PixelRGB{31, 20, 10})), 20);
  // Alpha must stay out of the sum: with the 7 added it would be 88 >> 2 = 22.
  EXPECT_EQ(grey(convertOne<ImageRGBA, ImageGREY>(PixelRGBA{31, 20, 10, 7})), 20);
  // Sixteen-bit grey keeps its high byte without rounding, so 0x12FF gives 0x12 and 255 gives 0.
  EXPECT_EQ(grey(convertOne<ImageGREY16, ImageGREY>(PixelGREY16{0x12FF})), 0x12);
  EXPECT_EQ(grey(convertOne<ImageGREY16, ImageGREY>(PixelGREY16{255})), 0);

  const PixelBGR bgr = convertOne<ImageGREY, ImageBGR>(PixelGREY{77});
  EXPECT_EQ(bgr.b + bgr.g + bgr.r, 3 * 77);
  const PixelBGR reversed = convertOne<ImageRGB, ImageBGR>(PixelRGB{1, 2, 3});
  EXPECT_EQ(reversed.r, 1);
  EXPECT_EQ(reversed.g, 2);
  EXPECT_EQ(reversed.b, 3);
  // Looks at the raw memory as well: blue has to be the first byte of a BGR pixel, whatever the
  // field names say.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&reversed)[0], 3);
  const PixelRGBA rgba = convertOne<ImageRGB, ImageRGBA>(PixelRGB{1, 2, 3});
  EXPECT_EQ(rgba.a, 255);
  const PixelRGB dropped = convertOne<ImageRGBA, ImageRGB>(PixelRGBA{4, 5, 6, 7});
  // The weights 1, 10 and 100 give each channel its own decimal place, so 654 comes out only if no
  // two channels were swapped.
  EXPECT_EQ(dropped.r + 10 * dropped.g + 100 * dropped.b, 4 + 50 + 600);

  struct Ramp {
    uint16_t v;
    uint8_t r, g, b;
  };
  // Zero has a colour of its own, outside the ramp. The other values fit 255 * (5000 - v) / 5000
  // rounded down: 20 gives 253.98 and so 253, 2500 gives 127.5 and so 127. From 5000 upwards the
  // result stays black instead of going negative.
  for (const Ramp& c : {Ramp{0, 255, 100, 0}, Ramp{1, 254, 254, 254}, Ramp{20, 253, 253, 253},
                        Ramp{100, 249, 249, 249}, Ramp{1000, 204, 204, 204}, Ramp{2500, 127, 127, 127},
                        Ramp{4999, 0, 0, 0}, Ramp{5000, 0, 0, 0}, Ramp{65535, 0, 0, 0}}) {
    const PixelRGB p = convertOne<ImageUSHORT, ImageRGB>(PixelUSHORT{c.v});
    EXPECT_EQ(p.r, c.r) << c.v;
    EXPECT_EQ(p.g, c.g) << c.v;
    EXPECT_EQ(p.b, c.b) << c.v;
  }
}

TEST(ImageConvertAction, GreyToRgbaWritesOpaqueAlphaIntoAReusedTarget) {
  ActionScope scope = makeScope();
  auto target = std::make_shared<ImageRGBA>();
  target->allocate(2, 1);
  target->getPixels()[0].a = 3;
  target->getPixels()[1].a = 4;
  // The target is stored before the action runs and has the size of the source, so the action can
  // write into it. Its alphas of 3 and 4 would show through if the conversion wrote only the
  // colours.
  scope.dataSet->set("ConvertedImage", target);
  auto source = std::make_shared<ImageGREY>();
  source->allocate(2, 1);
  auto result = run<ImageGREY, ImageRGBA>(scope, source);
  // Compares the pointers, not the pixels: without the same object the alpha checks below would
  // say nothing about reuse.
  ASSERT_EQ(result, target);
  EXPECT_EQ(result->getPixels()[0].a, 255);
  EXPECT_EQ(result->getPixels()[1].a, 255);
}

TEST(ImageConvertAction, FrameTimeStampEmptySourceAndMissingSource) {
  ActionScope scope = makeScope();
  ImageConvertActionT<ImageRGB, ImageGREY> action;
  // init already creates the target, empty and named after its key, although no source exists yet.
  EXPECT_TRUE(action.init(scope));
  auto created = scope.dataSet->get<ImageGREY>("ConvertedImage");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->getName(), "ConvertedImage");
  EXPECT_EQ(created->getWidth(), 0u);
  try {
    action.apply(scope);
    FAIL() << "no exception";
  } catch (const InternalError& e) {
    // The message contains the mangled class name of the source type, so the expected text holds
    // for compilers with the Itanium name mangling, such as GCC and Clang.
    EXPECT_STREQ(e.what(), "\"ImageToConvert\" of type N3KRV8ImageRGBE does not exists in DataSet");
  }

  auto source = image1<ImageRGB>(PixelRGB{9, 9, 9});
  source->setTimeStamp(12.5);
  auto target = run<ImageRGB, ImageGREY>(scope, source);
  EXPECT_EQ(target->getTimeStamp(), 12.5);
  EXPECT_EQ(target->getPixels()[0].value, 9);

  // An empty source only passes its time stamp on ...
  auto empty = std::make_shared<ImageRGB>();
  // A width of 0 makes the image empty despite its 480 rows. The target is still the one converted
  // above, so it must keep its single pixel of 9 while its time stamp moves from 12.5 to 13.
  empty->allocate(0, 480);
  empty->setTimeStamp(13.0);
  target = run<ImageRGB, ImageGREY>(scope, empty);
  EXPECT_EQ(target->getWidth(), 1u);
  EXPECT_EQ(target->getPixels()[0].value, 9);
  EXPECT_EQ(target->getTimeStamp(), 13.0);

  // ... except from RGBA to grey, which empties the target.
  ActionScope rgbaScope = makeScope();
  // Fills the target with one pixel first; otherwise the count of 0 below would not show that it
  // was emptied.
  run<ImageRGBA, ImageGREY>(rgbaScope, image1<ImageRGBA>(PixelRGBA{1, 1, 1, 1}));
  auto emptyRgba = std::make_shared<ImageRGBA>();
  target = run<ImageRGBA, ImageGREY>(rgbaScope, emptyRgba);
  EXPECT_EQ(target->getPixelCount(), 0u);

  // The target key equal to the source key: the new target replaces the
  // source entry (with the data set's overwrite error) and receives the
  // conversion; the next lookup of the source under that key fails.
  ActionScope same = makeScope();
  auto shared = image1<ImageRGB>(PixelRGB{30, 60, 90});
  shared->setTimeStamp(14.0);
  same.dataSet->set("k", shared);
  ImageConvertActionT<ImageRGB, ImageGREY> sameKeys;
  // Key 0 is the source and key 1 the target, in the order getKeys lists them.
  sameKeys.setKey(0, "k");
  sameKeys.setKey(1, "k");
  {
    KRV::Testing::CapturedLog log;
    EXPECT_TRUE(sameKeys.apply(same));
    EXPECT_NE(log.lines.find("Overwriting same key with different data"), std::string::npos) << log.lines;
  }
  auto replaced = same.dataSet->get<ImageGREY>("k");
  ASSERT_NE(replaced, nullptr);
  // The pixel is (30 + 120 + 90) >> 2 = 60, so the source was still readable after its entry had
  // been replaced.
  EXPECT_EQ(replaced->getPixels()[0].value, 60);
  EXPECT_EQ(replaced->getTimeStamp(), 14.0);
  EXPECT_THROW(sameKeys.apply(same), InternalError);

  // A source of another class is missing for the typed lookup.
  ActionScope wrong = makeScope();
  wrong.dataSet->set("ImageToConvert", std::make_shared<ImageBGR>());
  EXPECT_THROW((ImageConvertActionT<ImageRGB, ImageGREY>().apply(wrong)), InternalError);
  // The failed lookup must not leave a target entry behind.
  EXPECT_EQ(wrong.dataSet->get("ConvertedImage"), nullptr);
}

// The block paths (AVX2 where the processor has it, and the 128-bit and
// scalar ones) against the per-pixel rule, on random images whose pixel
// counts are not multiples of the block sizes.
TEST(ImageConvertAction, BlockPathsEqualThePerPixelRule) {
  for (bool avx2 : {true, false}) {
    SCOPED_TRACE(avx2 ? "AVX2 allowed" : "AVX2 off");
    // The switch only permits AVX2; in the first pass the processor still decides whether it is
    // used. The second pass forces the other paths even on a processor that has it.
    ImageConversion::allowAvx2(avx2);
    // Seeded inside the loop, so both passes convert the same images and a difference between them
    // comes from the path taken.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // The lengths lie below, at and just above multiples of 16: 15 has no full block of 16, 17 and
    // 1921 = 120 * 16 + 1 leave a single pixel over, and 47 leaves 15.
    for (std::size_t n : {1u, 7u, 15u, 16u, 17u, 33u, 47u, 64u, 1000u, 1921u}) {
      std::vector<PixelRGB> rgb(n);
      std::vector<PixelBGR> bgr(n);
      std::vector<PixelRGBA> rgba(n);
      std::vector<PixelGREY16> g16(n);
      std::vector<PixelGREY> grey(n);
      for (std::size_t i = 0; i < n; ++i) {
        rgb[i] = PixelRGB{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))};
        bgr[i] = PixelBGR{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))};
        rgba[i] = PixelRGBA{uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random)), uint8_t(byte(random))};
        // The two calls may run in either order, which only swaps the bytes. The largest value is
        // 255 * 256 + 255 = 65535, so the cast loses nothing.
        g16[i].value = uint16_t(byte(random) * 256 + byte(random));
        grey[i].value = uint8_t(byte(random));
      }
      std::vector<PixelGREY> out(n);
      ImageConversion::convert(rgb.data(), out.data(), n);
      // The expected value is computed in int, where the largest sum of 1020 fits; in eight bits
      // it would wrap around.
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].value, (rgb[i].r + 2 * rgb[i].g + rgb[i].b) >> 2) << i;
      ImageConversion::convert(bgr.data(), out.data(), n);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].value, (bgr[i].b + 2 * bgr[i].g + bgr[i].r) >> 2) << i;
      ImageConversion::convert(rgba.data(), out.data(), n);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].value, (rgba[i].r + 2 * rgba[i].g + rgba[i].b) >> 2) << i;
      ImageConversion::convert(g16.data(), out.data(), n);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i].value, g16[i].value >> 8) << i;
      // Starts from values other than the expected alpha, so a byte the conversion skipped is
      // noticed.
      std::vector<PixelRGBA> opaque(n, PixelRGBA{1, 2, 3, 4});
      ImageConversion::convert(grey.data(), opaque.data(), n);
      for (std::size_t i = 0; i < n; ++i) {
        const uint8_t g = grey[i].value;
        ASSERT_TRUE(opaque[i].r == g && opaque[i].g == g && opaque[i].b == g && opaque[i].a == 255) << i;
      }
    }
  }
  // The setting outlives the test, and after the second pass it is off.
  ImageConversion::allowAvx2(true);
}

TEST(ImageConvertAction, FloatAndComplexRules) {
  EXPECT_EQ(floatOf(255), 1.0f);
  EXPECT_EQ(floatOf(0), 0.0f);
  EXPECT_EQ((convertOne<ImageRGB, ImageFLOAT>(PixelRGB{255, 255, 255}).value), 1.0f);
  EXPECT_EQ((convertOne<ImageBGR, ImageFLOAT>(PixelBGR{255, 255, 255}).value), 1.0f);
  const PixelCOMPLEX c = convertOne<ImageGREY, ImageCOMPLEX>(PixelGREY{255});
  EXPECT_EQ(c.real, 1.0f);
  EXPECT_EQ(c.imaginary, 0.0f);
  EXPECT_EQ((convertOne<ImageRGB, ImageCOMPLEX>(PixelRGB{0, 0, 0}).real), 0.0f);

  struct Case {
    float v;
    uint8_t expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Floats are scaled by 255, cut off and limited to 0 to 255: 0.999 gives 254.745 and so 254, 0.3
  // gives 76. NaN becomes 0, and the infinities end at the limits.
  for (const Case& k : {Case{1.0f, 255}, Case{0.999f, 254}, Case{0.5f, 127}, Case{0.3f, 76}, Case{-0.001f, 0},
                        Case{nan, 0}, Case{2.0f, 255}, Case{-5.0f, 0}, Case{inf, 255}, Case{-inf, 0}}) {
    EXPECT_EQ(grey(convertOne<ImageFLOAT, ImageGREY>(PixelFLOAT{k.v})), k.expected) << k.v;
    EXPECT_EQ(grey(convertOne<ImageCOMPLEX, ImageGREY>(PixelCOMPLEX{k.v, 0.7f})), k.expected) << k.v;
    EXPECT_EQ((convertOne<ImageFLOAT, ImageBGR>(PixelFLOAT{k.v}).g), k.expected) << k.v;
    EXPECT_EQ((convertOne<ImageCOMPLEX, ImageRGB>(PixelCOMPLEX{k.v, 3.0f}).b), k.expected) << k.v;
  }
  // Only the real part counts. The magnitude of (0.5, 0.7) is about 0.86 and would give 219
  // instead of 127.
  EXPECT_EQ(grey(convertOne<ImageCOMPLEX, ImageGREY>(PixelCOMPLEX{0.5f, 0.7f})), 127);

  // Every grey value survives float and complex and back; (g, g, g) too.
  for (int g = 0; g < 256; ++g) {
    const uint8_t v = static_cast<uint8_t>(g);
    // The way back cuts off fractions, so a product that fell just below g would return g - 1. The
    // loop therefore tries all 256 values.
    EXPECT_EQ(ImageConversion::floatToByte(floatOf(v)), v) << g;
    // An exact comparison: the rule multiplies by the rounded reciprocal, and dividing g by 255
    // can differ in the last bit.
    EXPECT_EQ(floatOf(v), static_cast<float>(g) * (1.0f / 255.0f)) << g;
    const PixelCOMPLEX cc = convertOne<ImageGREY, ImageCOMPLEX>(PixelGREY{v});
    EXPECT_EQ(grey(convertOne<ImageCOMPLEX, ImageGREY>(cc)), v) << g;
    // Equal channels give (v + 2v + v) >> 2 = v, so the grey step loses nothing here.
    const PixelFLOAT f = convertOne<ImageRGB, ImageFLOAT>(PixelRGB{v, v, v});
    EXPECT_EQ(grey(convertOne<ImageFLOAT, ImageGREY>(f)), v) << g;
  }
}

TEST(ImageConvertAction, DepthToUnsignedShort) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float v;
    uint16_t expected;
  };
  // The sign is dropped, the fraction cut off and the result limited to 65535: -20.5 gives 20,
  // 70000 and minus infinity give 65535. NaN gives 0.
  for (const Case& k : {Case{1234.9f, 1234}, Case{-20.5f, 20}, Case{nan, 0}, Case{0.5f, 0}, Case{1.0f, 1},
                        Case{70000.0f, 65535}, Case{-std::numeric_limits<float>::infinity(), 65535}}) {
    ActionScope scope = makeScope();
    auto depth = std::make_shared<ImageZBuffer>();
    depth->allocate(1, 1);
    depth->getPixels()[0].value = k.v;
    auto out = run<ImageZBuffer, ImageUSHORT>(scope, depth);
    EXPECT_EQ(out->getPixels()[0].value, k.expected) << k.v;
  }
  // A float image is no depth image.
  ActionScope scope = makeScope();
  scope.dataSet->set("ImageToConvert", std::make_shared<ImageFLOAT>());
  EXPECT_THROW((ImageConvertActionT<ImageZBuffer, ImageUSHORT>().apply(scope)), InternalError);
}

TEST(ImageConvertAction, DepthToPoints) {
  // A 4 x 3 window-space depth image seen by a camera with principal point (2, 1).
  auto depth = std::make_shared<ImageZBuffer>();
  depth->allocate(4, 3);
  Camera camera;
  IntrinsicData::Matrix3 K;
  K(0, 0) = 2.0;
  K(1, 1) = 4.0;
  K(0, 2) = 2.0;
  K(1, 2) = 1.0;
  K(2, 2) = 1.0;
  camera.setIntrinsicData(IntrinsicData(Resolution(4, 3), K));
  depth->setCamera(camera, 1.0f, 1000.0f);
  // The expected x and y below are built on this principal point, so the test stops here if the
  // camera converts it differently.
  ASSERT_EQ(depth->getPrincipalX(), 2.0f) << "principal point convention";
  ASSERT_EQ(depth->getPrincipalY(), 1.0f);
  // Addresses the pixels as a plain float array, row by row: with a width of 4, index 4 + 2 is
  // column 2 of row 1.
  float* s = &depth->getPixels()[0].value;
  s[0] = 0.0f;       // near plane
  s[1] = 1.0f;       // far plane
  s[2] = 2.0f;       // beyond the far plane
  s[3] = std::numeric_limits<float>::quiet_NaN();
  s[4 + 2] = 0.0f;   // the principal point pixel

  ActionScope scope = makeScope();
  auto points = run<ImageZBuffer, Image3Df>(scope, depth);
  ASSERT_EQ(points->getWidth(), 4u);
  ASSERT_EQ(points->getHeight(), 3u);
  const Pixel3Df* p = points->getPixels();
  EXPECT_FLOAT_EQ(p[0].z, 1.0f);
  // A point is its depth times (column - 2) / 2 and (row - 1) / 4. Pixel 0 at depth 1 therefore
  // lies at x = -1 and y = -0.25.
  EXPECT_FLOAT_EQ(p[0].x, 1.0f * ((0.0f - 2.0f) * (1.0f / 2.0f)));
  EXPECT_FLOAT_EQ(p[0].y, 1.0f * ((0.0f - 1.0f) * (1.0f / 4.0f)));
  EXPECT_NEAR(p[1].z, 1000.0f, 1e-3);
  for (int i : {2, 3}) {
    EXPECT_TRUE(std::isnan(p[i].x) && std::isnan(p[i].y) && std::isnan(p[i].z)) << i;
    uint32_t bits;
    std::memcpy(&bits, &p[i].x, 4);
    // NaN compares unequal even to itself, so the exact quiet NaN pattern is checked through its
    // bits.
    EXPECT_EQ(bits, 0x7FC00000u);
  }
  EXPECT_EQ(p[6].x, 0.0f);
  EXPECT_EQ(p[6].y, 0.0f);
  EXPECT_FLOAT_EQ(p[6].z, 1.0f);
  EXPECT_EQ(p[6].w, 0.0f);
  // A reused target keeps the fourth floats it had.
  points->getPixels()[6].w = 5.0f;
  EXPECT_EQ((run<ImageZBuffer, Image3Df>(scope, depth)), points);
  EXPECT_EQ(points->getPixels()[6].w, 5.0f);
  p = points->getPixels();

  // The entry holds a float image, which the typed lookup for doubles does not find, so a new
  // target takes its place. The pointer p stays valid because points still owns the float image.
  auto doubles = run<ImageZBuffer, Image3Dd>(scope, depth);
  EXPECT_EQ(doubles->getPixels()[0].x, static_cast<double>(p[0].x));

  // Linear depths: the planes are inclusive.
  depth->setFormat(LINEAR_DEPTH);
  s = &depth->getPixels()[0].value;
  s[0] = 1.0f;
  s[1] = 1000.0f;
  s[2] = 0.999f;
  points = run<ImageZBuffer, Image3Df>(scope, depth);
  EXPECT_EQ(points->getPixels()[0].z, 1.0f);
  EXPECT_EQ(points->getPixels()[1].z, 1000.0f);
  EXPECT_TRUE(std::isnan(points->getPixels()[2].z));

  // An empty depth image empties the target.
  auto empty = std::make_shared<ImageZBuffer>();
  points = run<ImageZBuffer, Image3Df>(scope, empty);
  EXPECT_EQ(points->getPixelCount(), 0u);
}
