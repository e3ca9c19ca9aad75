#pragma once

// A texture of the tracked model from the current camera frames. Each frame
// gets a render of the model's texture coordinates and facing score (the
// cosine between surface normal and view direction); its pixels are copied
// into a 1024 x 1024 texture of its own. A brightness correction per frame
// makes overlapping frames agree (gain and offset from contrast and mean
// against a reference frame, or offsets alone from a total-least-squares
// fit over texels two frames share), and the corrected textures are merged
// texel by texel, keeping the texel seen most frontally over 2 x 2 cells.
//
// Everything is static and works on the call's own images.

#include <cstdint>
#include <memory>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

class ModelMap;

class KW_EXPORT TextureMapping {
 public:
  /// The brightness correction; other values are accepted in a Config and
  /// fail when the correction is computed.
  enum Method : int32_t { EXPLICIT_CONTRAST_MEAN = 0, TOTAL_LEAST_SQUARES = 1 };

  static constexpr uint32_t kTextureSize = 1024;

  struct KW_EXPORT Config {
    /// The method's defaults: 0.25, 0.4, 0.4, 225 for TOTAL_LEAST_SQUARES,
    /// 0, 0, 0, 255 otherwise; reference frame 0, not verbose.
    explicit Config(int32_t method = TOTAL_LEAST_SQUARES);
    /// Prints the thresholds when verbose.
    Config(int32_t method, float minScoreForTexture, float minScoreForOptimization, float whiteOutlierMaxScore,
           int32_t whiteOutlierMinValue, int32_t referenceFrameID, bool verbose);

    /// Every one of the seven keys is required; a missing or unconvertible
    /// one throws ParameterWrongType naming it.
    static Config fromJson(const Json::Value& value);
    Json::Value toJson() const;

    int32_t method;
    float minScoreForTexture;
    float minScoreForOptimization;
    float whiteOutlierMaxScore;
    int32_t whiteOutlierMinValue;
    int32_t referenceFrameID;
    bool verbose;
  };

  /// What the texture mapping reads of a camera frame.
  struct Frame {
    std::shared_ptr<Image> image;
    IntrinsicData intrinsic;
    EuclideanTransform pose;
  };

  /// Gain and offset of one frame: corrected = gain * value + offset.
  struct Brightness {
    double gain = 1.0;
    double offset = 0.0;
  };

  /// The merged texture, an ImageGREY or ImageRGB after the first frame's
  /// image; null for no frames or a first image of another kind. Any record
  /// with the members `image` (shared pointer to an Image), `intrinsic` and
  /// `pose` (the camera relative to the model transform's frame) serves as
  /// a frame. Throws InternalError for unusable frames, an unknown method or
  /// when no texture-coordinate renderer can be made.
  template <typename CameraFrame>
  static std::shared_ptr<Image> sampleFrameTexture(const std::vector<CameraFrame>& frames, const ModelMap& models,
                                                   const SimilarityTransform& modelTransform, Config config) {
    std::vector<Frame> views;
    views.reserve(frames.size());
    for (const CameraFrame& f : frames) views.push_back(Frame{f.image, f.intrinsic, f.pose});
    return sampleFrames(views, models, modelTransform, config);
  }
  static std::shared_ptr<Image> sampleFrames(const std::vector<Frame>& frames, const ModelMap& models,
                                             const SimilarityTransform& modelTransform, const Config& config);

  // ---- the steps, for one frame's render and for textures ------------------------

  /// One frame's texture and scores (kTextureSize^2 each).
  template <typename Pixel>
  struct Texture {
    std::vector<Pixel> texels = std::vector<Pixel>(std::size_t(kTextureSize) * kTextureSize);
    std::vector<float> scores = std::vector<float>(std::size_t(kTextureSize) * kTextureSize, 0.0f);
  };

  /// Copies the image's pixels into the texture through the render buffer
  /// (height x width x (u, v, score)); the last pixel on a texel wins.
  static void sampleFrame(const ImageT<PixelGREY>& image, const float* render, const Config& config,
                          Texture<PixelGREY>& texture);
  static void sampleFrame(const ImageT<PixelRGB>& image, const float* render, const Config& config,
                          Texture<PixelRGB>& texture);

  /// One (gain, offset) per texture by the configured method; a grey value
  /// of 0 marks a texel that was not sampled.
  static std::vector<Brightness> computeBrightness(const std::vector<std::vector<uint8_t>>& greyTextures,
                                                   const std::vector<const std::vector<float>*>& scores,
                                                   const Config& config);
  /// The grey copies: OpenCV's 8-bit RGB-to-grey weights 0.299, 0.587, 0.114.
  static std::vector<uint8_t> greyOf(const Texture<PixelGREY>& texture);
  static std::vector<uint8_t> greyOf(const Texture<PixelRGB>& texture);

  /// Merges the corrected textures into `result` (kTextureSize square).
  static void mergeTextures(const std::vector<Texture<PixelGREY>>& textures, const std::vector<Brightness>& brightness,
                            ImageT<PixelGREY>& result);
  static void mergeTextures(const std::vector<Texture<PixelRGB>>& textures, const std::vector<Brightness>& brightness,
                            ImageT<PixelRGB>& result);

  /// round(gain * v + offset), ties to even, clamped to 0..255.
  static uint8_t correct(uint8_t value, const Brightness& b);
  /// The value V = max(R, G, B) becomes gain * V + offset, hue and saturation
  /// kept; black becomes (offset, offset, offset).
  static PixelRGB correct(const PixelRGB& value, const Brightness& b);

  /// The total-least-squares statistics lines of the residuals (grey levels).
  static void printResidualStatistics(const std::vector<double>& residuals);
};

}  // namespace KRV
