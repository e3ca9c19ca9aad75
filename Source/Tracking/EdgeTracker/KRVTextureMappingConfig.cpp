// The texture mapping's configuration: defaults per method, the JSON record
// with its seven required keys, and the threshold lines of verbose runs.

#include <iostream>

#include "DataBases/KRVJsonUtils.h"
#include "EdgeTracker/KRVTextureMapping.h"

namespace KRV {

// The method is not checked here: any value other than TOTAL_LEAST_SQUARES, even one outside the
// enum, takes the second branch. Method 7, for instance, yields 0, 0, 0 and 255 without an error.
TextureMapping::Config::Config(int32_t method)
    : method(method),
      minScoreForTexture(method == TOTAL_LEAST_SQUARES ? 0.25f : 0.0f),
      minScoreForOptimization(method == TOTAL_LEAST_SQUARES ? 0.4f : 0.0f),
      whiteOutlierMaxScore(method == TOTAL_LEAST_SQUARES ? 0.4f : 0.0f),
      whiteOutlierMinValue(method == TOTAL_LEAST_SQUARES ? 225 : 255),
      referenceFrameID(0),
      verbose(false) {}

// Stores the values as given, with no range check on thresholds or reference frame.
TextureMapping::Config::Config(int32_t method, float minScoreForTexture, float minScoreForOptimization,
                               float whiteOutlierMaxScore, int32_t whiteOutlierMinValue, int32_t referenceFrameID,
                               bool verbose)
    : method(method),
      minScoreForTexture(minScoreForTexture),
      minScoreForOptimization(minScoreForOptimization),
      whiteOutlierMaxScore(whiteOutlierMaxScore),
      whiteOutlierMinValue(whiteOutlierMinValue),
      referenceFrameID(referenceFrameID),
      verbose(verbose) {
  // fromJson builds its result through this constructor, so reading a verbose record prints the
  // thresholds, while the one-argument constructor stays silent.
  if (!verbose) return;
  std::cout << std::endl;
  std::cout << "Thresholds:" << std::endl;
  std::cout << "minScoreForTexture: " << minScoreForTexture << std::endl;
  std::cout << "minScoreForOptimization: " << minScoreForOptimization << std::endl;
  std::cout << "whiteOutlierMaxScore: " << whiteOutlierMaxScore << std::endl;
  std::cout << "whiteOutlierMinValue: " << whiteOutlierMinValue << std::endl;
}

// The keys are read in a fixed order, so with several bad keys the exception names the first of
// them in this order. The names must match those toJson writes, or a saved record can't be read
// back.
TextureMapping::Config TextureMapping::Config::fromJson(const Json::Value& value) {
  const int32_t method = Parameter::getOrThrow<int>(value, "method");
  const float minScoreForTexture = Parameter::getOrThrow<float>(value, "minScoreForTexture");
  const float minScoreForOptimization = Parameter::getOrThrow<float>(value, "minScoreForOptimization");
  const float whiteOutlierMaxScore = Parameter::getOrThrow<float>(value, "whiteOutlierMaxScore");
  const int32_t whiteOutlierMinValue = Parameter::getOrThrow<int>(value, "whiteOutlierMinValue");
  const int32_t referenceFrameID = Parameter::getOrThrow<int>(value, "referenceFrameID");
  const bool verbose = Parameter::getOrThrow<bool>(value, "verbose");
  return Config(method, minScoreForTexture, minScoreForOptimization, whiteOutlierMaxScore, whiteOutlierMinValue,
                referenceFrameID, verbose);
}

Json::Value TextureMapping::Config::toJson() const {
  Json::Value value(Json::objectValue);
  value["method"] = method;
  // Widening float to double is exact, so a threshold survives toJson followed by fromJson. The
  // stored number shows the float's rounding, though: 0.4f becomes about 0.400000006.
  value["minScoreForTexture"] = double(minScoreForTexture);
  value["minScoreForOptimization"] = double(minScoreForOptimization);
  value["whiteOutlierMaxScore"] = double(whiteOutlierMaxScore);
  value["whiteOutlierMinValue"] = whiteOutlierMinValue;
  value["referenceFrameID"] = referenceFrameID;
  value["verbose"] = verbose;
  return value;
}

}  // namespace KRV
