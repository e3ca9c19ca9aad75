#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "EdgeTracker/KRVTextureMapping.h"
#include "EdgeTestScene.h"
#include "TrackingFramework/Base/KRVModelMap.h"

using namespace KRV;

namespace {

constexpr std::size_t kSize = TextureMapping::kTextureSize;

/// A width x 1 render buffer of (u, v, score) triples.
std::vector<float> renderRow(const std::vector<std::array<float, 3>>& pixels) {
  std::vector<float> buffer;
  for (const auto& p : pixels) buffer.insert(buffer.end(), p.begin(), p.end());
  return buffer;
}

ImageGREY greyRow(const std::vector<uint8_t>& values) {
  ImageGREY image;
  image.allocate(unsigned(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) image.getPixels()[i].value = values[i];
  return image;
}

/// A grey texture whose texel t has value f(t) and score s(t).
TextureMapping::Texture<PixelGREY> greyTexture(uint8_t value, float score) {
  TextureMapping::Texture<PixelGREY> t;
  for (auto& p : t.texels) p.value = value;
  std::fill(t.scores.begin(), t.scores.end(), score);
  return t;
}

std::string thrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "nothing thrown";
}

}  // namespace

TEST(TextureMappingConfig, DefaultsPerMethodAndJson) {
  struct Case {
    int32_t method;
    float texture, optimization, whiteScore;
    int32_t whiteValue;
  };
  for (const Case& c : {Case{1, 0.25f, 0.4f, 0.4f, 225}, Case{0, 0, 0, 0, 255}, Case{5, 0, 0, 0, 255}}) {
    SCOPED_TRACE(c.method);
    const TextureMapping::Config config(c.method);
    EXPECT_EQ(config.method, c.method);
    EXPECT_EQ(config.minScoreForTexture, c.texture);
    EXPECT_EQ(config.minScoreForOptimization, c.optimization);
    EXPECT_EQ(config.whiteOutlierMaxScore, c.whiteScore);
    EXPECT_EQ(config.whiteOutlierMinValue, c.whiteValue);
    EXPECT_EQ(config.referenceFrameID, 0);
    EXPECT_FALSE(config.verbose);

    const Json::Value json = config.toJson();
    EXPECT_TRUE(json["method"].isInt());
    EXPECT_TRUE(json["minScoreForTexture"].isDouble());
    EXPECT_TRUE(json["verbose"].isBool());
    const TextureMapping::Config back = TextureMapping::Config::fromJson(json);
    EXPECT_EQ(back.method, c.method) << "an unknown method is accepted here";
    EXPECT_EQ(back.minScoreForOptimization, c.optimization);
    EXPECT_EQ(back.whiteOutlierMinValue, c.whiteValue);
  }

  Json::Value json = TextureMapping::Config().toJson();
  json.removeMember("verbose");
  EXPECT_NE(thrownText([&] { TextureMapping::Config::fromJson(json); }).find("verbose"), std::string::npos);
  json = TextureMapping::Config().toJson();
  json["minScoreForTexture"] = Json::Value(Json::arrayValue);
  const std::string text = thrownText([&] { TextureMapping::Config::fromJson(json); });
  EXPECT_NE(text.find("minScoreForTexture"), std::string::npos) << text;
  EXPECT_NE(text.find("Float"), std::string::npos) << text;

  json = TextureMapping::Config().toJson();
  json["verbose"] = true;
  testing::internal::CaptureStdout();
  TextureMapping::Config::fromJson(json);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nThresholds:\nminScoreForTexture: 0.25\nminScoreForOptimization: 0.4\nwhiteOutlierMaxScore: 0.4\n"
            "whiteOutlierMinValue: 225\n");
}

TEST(TextureMapping, SamplingRules) {
  struct Case {
    const char* name;
    int32_t method;
    uint8_t value;
    std::array<float, 3> uvs;
    bool sampled;
  };
  const float u = 0.5f;
  const float v = 0.25f;
  const std::vector<Case> cases = {
      {"bright at a grazing angle is a white outlier", 1, 230, {u, v, 0.3f}, false},
      {"bright seen frontally", 1, 230, {u, v, 0.45f}, true},
      {"below the white value", 1, 224, {u, v, 0.25f}, true},
      {"score below the texture threshold", 1, 100, {u, v, 0.2f}, false},
      {"u of exactly 1", 1, 100, {1.0f, v, 0.9f}, false},
      {"negative v", 1, 100, {u, -0.001f, 0.9f}, false},
      {"not a number", 1, 100, {std::nanf(""), v, 0.9f}, false},
      {"no surface", 0, 100, {u, v, 0.0f}, false},
      {"contrast-mean thresholds take every surface pixel", 0, 255, {u, v, 1.2e-7f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureMapping::Texture<PixelGREY> texture;
    const std::vector<float> render = renderRow({c.uvs});
    TextureMapping::sampleFrame(greyRow({c.value}), render.data(), TextureMapping::Config(c.method), texture);
    const std::size_t texel = std::size_t(256) * kSize + 512;
    const bool written = std::count_if(texture.scores.begin(), texture.scores.end(), [](float s) { return s > 0; }) > 0;
    EXPECT_EQ(written, c.sampled);
    if (c.sampled) {
      EXPECT_EQ(texture.texels[texel].value, c.value);
      EXPECT_EQ(texture.scores[texel], c.uvs[2]);
    }
  }

  // Two pixels on one texel: the later one stays, whatever its score.
  TextureMapping::Texture<PixelGREY> texture;
  const std::vector<float> render = renderRow({{0.1f, 0.1f, 0.9f}, {0.1f, 0.1f, 0.5f}});
  TextureMapping::sampleFrame(greyRow({10, 20}), render.data(), TextureMapping::Config(), texture);
  const std::size_t texel = std::size_t(102) * kSize + 102;
  EXPECT_EQ(texture.texels[texel].value, 20);
  EXPECT_EQ(texture.scores[texel], 0.5f);

  // The brightness of a colour pixel is (R + 2 G + B) / 4: (255, 200, 255)
  // gives 227, a white outlier at score 0.3.
  ImageRGB colour;
  colour.allocate(2, 1);
  colour.getPixels()[0] = PixelRGB{255, 200, 255};
  colour.getPixels()[1] = PixelRGB{255, 196, 255};  // 225 ... still bright
  TextureMapping::Texture<PixelRGB> rgb;
  const std::vector<float> two = renderRow({{0.1f, 0.1f, 0.3f}, {0.2f, 0.1f, 0.3f}});
  TextureMapping::sampleFrame(colour, two.data(), TextureMapping::Config(), rgb);
  EXPECT_EQ(std::count_if(rgb.scores.begin(), rgb.scores.end(), [](float s) { return s > 0; }), 0);
}

TEST(TextureMapping, TotalLeastSquaresOffsets) {
  // Two frames seeing the same texels 20 grey levels apart: the darker
  // one is raised by 10, the brighter lowered by 10.
  const auto bright = greyTexture(120, 0.9f);
  const auto dark = greyTexture(100, 0.9f);
  const std::vector<std::vector<uint8_t>> grey = {TextureMapping::greyOf(bright), TextureMapping::greyOf(dark)};
  const std::vector<const std::vector<float>*> scores = {&bright.scores, &dark.scores};
  const auto b = TextureMapping::computeBrightness(grey, scores, TextureMapping::Config());
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].gain, 1.0);
  EXPECT_EQ(b[1].gain, 1.0);
  EXPECT_NEAR(b[0].offset, -10.0, 1e-9);
  EXPECT_NEAR(b[1].offset, 10.0, 1e-9);

  // Three frames with planted offsets on a varying texture: the offsets
  // sum to zero and undo the planted ones.
  const std::vector<int> planted = {-12, 4, 8};
  std::vector<TextureMapping::Texture<PixelGREY>> textures(3);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t t = 0; t < kSize * kSize; ++t) {
      textures[i].texels[t].value = uint8_t(60 + (t * 7) % 101 + planted[i]);
      textures[i].scores[t] = 0.8f;
    }
  std::vector<std::vector<uint8_t>> g;
  std::vector<const std::vector<float>*> s;
  for (const auto& t : textures) {
    g.push_back(TextureMapping::greyOf(t));
    s.push_back(&t.scores);
  }
  const auto three = TextureMapping::computeBrightness(g, s, TextureMapping::Config());
  double sum = 0.0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(three[i].offset, -planted[i], 1e-6);
    sum += three[i].offset;
  }
  EXPECT_NEAR(sum, 0.0, 1e-9);

  // One frame gives no rows: it stays uncorrected.
  const auto one = TextureMapping::computeBrightness({grey[0]}, {scores[0]}, TextureMapping::Config());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].gain, 1.0);
  EXPECT_EQ(one[0].offset, 0.0);
}

TEST(TextureMapping, ContrastAndMeanAgainstTheReferenceFrame) {
  // Frame 0 alternates 100/140 (mean 120, contrast 20), frame 1 50/70
  // (mean 60, contrast 10), frame 2 is one value, frame 3 empty.
  std::vector<std::vector<uint8_t>> grey(4, std::vector<uint8_t>(kSize * kSize, 0));
  for (std::size_t t = 0; t < kSize * kSize; ++t) {
    grey[0][t] = t % 2 ? 140 : 100;
    grey[1][t] = t % 2 ? 70 : 50;
    grey[2][t] = 90;
  }
  const std::vector<float> unused;
  const std::vector<const std::vector<float>*> scores(4, &unused);
  TextureMapping::Config config(TextureMapping::EXPLICIT_CONTRAST_MEAN);
  const auto b = TextureMapping::computeBrightness(grey, scores, config);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_DOUBLE_EQ(b[0].gain, 1.0);
  EXPECT_DOUBLE_EQ(b[0].offset, 0.0);
  EXPECT_DOUBLE_EQ(b[1].gain, 2.0);
  EXPECT_DOUBLE_EQ(b[1].offset, 0.0);
  EXPECT_DOUBLE_EQ(b[2].gain, 1.0) << "one value: only the mean moves";
  EXPECT_DOUBLE_EQ(b[2].offset, 30.0);
  EXPECT_EQ(b[3].gain, 1.0) << "nothing sampled";
  EXPECT_EQ(b[3].offset, 0.0);

  for (int reference : {-1, 4}) {
    config.referenceFrameID = reference;
    EXPECT_EQ(thrownText([&] { TextureMapping::computeBrightness(grey, scores, config); }),
              "Invalid referenceFrameID parameter in TextureMapping::Config.");
  }
  EXPECT_EQ(thrownText([&] { TextureMapping::computeBrightness(grey, scores, TextureMapping::Config(5)); }),
            "Unknown brightness correction method.");
}

TEST(TextureMapping, Corrections) {
  const TextureMapping::Brightness half{1.0, 0.5};
  EXPECT_EQ(TextureMapping::correct(uint8_t(10), half), 10) << "ties to even";
  EXPECT_EQ(TextureMapping::correct(uint8_t(11), half), 12);
  EXPECT_EQ(TextureMapping::correct(uint8_t(10), TextureMapping::Brightness{1.0, -13.0}), 0);
  EXPECT_EQ(TextureMapping::correct(uint8_t(200), TextureMapping::Brightness{1.5, 0.0}), 255);

  const TextureMapping::Brightness plus20{1.0, 20.0};
  const PixelRGB c = TextureMapping::correct(PixelRGB{100, 50, 0}, plus20);
  EXPECT_EQ((std::array<int, 3>{c.r, c.g, c.b}), (std::array<int, 3>{120, 60, 0}));
  const PixelRGB black = TextureMapping::correct(PixelRGB{0, 0, 0}, plus20);
  EXPECT_EQ((std::array<int, 3>{black.r, black.g, black.b}), (std::array<int, 3>{20, 20, 20}));
  const PixelRGB dark = TextureMapping::correct(PixelRGB{10, 5, 0}, TextureMapping::Brightness{1.0, -40.0});
  EXPECT_EQ((std::array<int, 3>{dark.r, dark.g, dark.b}), (std::array<int, 3>{0, 0, 0}));

  // The grey copy of a colour texture is OpenCV's.
  TextureMapping::Texture<PixelRGB> texture;
  for (std::size_t t = 0; t < kSize * kSize; ++t)
    texture.texels[t] = PixelRGB{uint8_t(t * 13), uint8_t(t * 7 + 3), uint8_t(t * 29 + 100)};
  const std::vector<uint8_t> grey = TextureMapping::greyOf(texture);
  const int side = static_cast<int>(kSize);
  cv::Mat rgb(side, side, CV_8UC3, texture.texels.data());
  cv::Mat reference;
  cv::cvtColor(rgb, reference, cv::COLOR_RGB2GRAY);
  EXPECT_EQ(0, std::memcmp(reference.data, grey.data(), grey.size()));
}

TEST(TextureMapping, MergeKeepsTheMostFrontalTexelOverTwoByTwoCells) {
  std::vector<TextureMapping::Texture<PixelGREY>> textures(2);
  // Frame 0 at (10, 10) with 0.5; frame 1 the same score there (the earlier
  // stays) and a better one at (10, 11).
  textures[0].texels[10 * kSize + 10].value = 50;
  textures[0].scores[10 * kSize + 10] = 0.5f;
  textures[1].texels[10 * kSize + 10].value = 90;
  textures[1].scores[10 * kSize + 10] = 0.5f;
  textures[1].texels[10 * kSize + 11].value = 70;
  textures[1].scores[10 * kSize + 11] = 0.7f;
  // The last texel writes only its own cell.
  textures[0].texels[kSize * kSize - 1].value = 33;
  textures[0].scores[kSize * kSize - 1] = 0.9f;
  ImageGREY result;
  result.allocate(kSize, kSize);
  TextureMapping::mergeTextures(textures, {{1.0, 0.0}, {1.0, 2.0}}, result);
  const PixelGREY* p = result.getPixels();
  EXPECT_EQ(p[10 * kSize + 10].value, 50);
  EXPECT_EQ(p[11 * kSize + 10].value, 50);
  EXPECT_EQ(p[10 * kSize + 11].value, 72) << "corrected by frame 1's offset";
  EXPECT_EQ(p[11 * kSize + 12].value, 72);
  EXPECT_EQ(p[kSize * kSize - 1].value, 33);
  EXPECT_EQ(p[12 * kSize + 12].value, 0);

  ImageGREY empty;
  EXPECT_EQ(thrownText([&] { TextureMapping::mergeTextures(textures, {{}, {}}, empty); }),
            "mergeTextures(): texture image not allocated.");
}

TEST(TextureMapping, VerboseResidualStatistics) {
  testing::internal::CaptureStdout();
  TextureMapping::printResidualStatistics({3.0, -4.0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "sum of squared errors: 25\nRSE: 5\nRMSE: 3.53553\naverage residuum: 3.5\nnumber of large residia: 0\n");
}

TEST(TextureMapping, FramesThatGiveNoTextureOrFailBeforeRendering) {
  struct CameraFrame {
    std::shared_ptr<Image> image;
    IntrinsicData intrinsic;
    EuclideanTransform pose;
  };
  const ModelMap models;
  const SimilarityTransform identity = SimilarityTransform::identity();
  auto grey = std::make_shared<ImageGREY>();
  grey->allocate(640, 480);
  auto rgba = std::make_shared<ImageRGBA>();
  rgba->allocate(640, 480);
  const EuclideanTransform valid = EdgeTest::pose(0, 0, 0, 0, 0, 0.5);

  EXPECT_EQ(TextureMapping::sampleFrameTexture(std::vector<CameraFrame>{}, models, identity, TextureMapping::Config()), nullptr);
  EXPECT_EQ(TextureMapping::sampleFrameTexture(std::vector<CameraFrame>{{nullptr, EdgeTest::intrinsics640(), valid}},
                                               models, identity, TextureMapping::Config()),
            nullptr);
  EXPECT_EQ(TextureMapping::sampleFrameTexture(std::vector<CameraFrame>{{rgba, EdgeTest::intrinsics640(), valid}},
                                               models, identity, TextureMapping::Config()),
            nullptr);

  EuclideanTransform invalid = valid;
  invalid.setValid(false);
  EXPECT_EQ(thrownText([&] {
              TextureMapping::sampleFrameTexture(std::vector<CameraFrame>{{grey, EdgeTest::intrinsics640(), invalid}},
                                                 models, identity, TextureMapping::Config());
            }),
            "Will not render with invalid extrinsic data.");
}
