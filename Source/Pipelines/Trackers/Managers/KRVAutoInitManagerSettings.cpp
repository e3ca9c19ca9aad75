// Reading and writing the "autoInit" object of the model-tracker configuration,
// the learning camera the settings give, and the names of the states.

#include <charconv>
#include <stdexcept>

#include "DataBases/KRVJsonUtils.h"
#include "DataBases/KRVNumberText.h"
#include "Managers/KRVAutoInitManager.h"

namespace KRV {

namespace {

// A float setting as the double of its shortest decimal form: it reads back
// as the same float, and a bound given in decimals (threshold 0.01) stays
// inside its range, where the float's exact double (0.00999999977…) would not.
double writtenValue(float value) {
  // The text has no terminating zero, so its length is passed on explicitly. For example 0.7f
  // becomes "0.7" and then the double 0.7, not 0.699999988.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  double written = 0.0;
  NumberText::parseDouble(std::string_view(text, static_cast<std::size_t>(end - text)), written);
  return written;
}

}  // namespace

// Works on a copy, so an exception leaves current as it was. When autoInit is not an object, only
// the generator's part and learnSynchronously are set; the latter comes from the argument and is
// not read from the JSON.
std::pair<AutoInitManager::Configuration, InitIssueList> AutoInitManager::parseConfiguration(
    const Json::Value& autoInit, const EdgeRenderParameters& rendering, bool learnSynchronously,
    const Configuration& current) {
  Configuration configuration = current;
  configuration.learnSynchronously = learnSynchronously;
  auto [generator, issues] = DOTGenerator::parseConfiguration(autoInit, rendering, current.generator);
  configuration.generator = generator;
  if (!autoInit.isObject()) return {configuration, issues};

  // A missing key and an explicit null both pass, but even false throws. The test precedes the
  // matching settings, so their errors appear only once this key is gone.
  if (!Parameter::Detail::member(autoInit, "useAnalyzer").isNull())
    throw std::runtime_error(
        "useAnalyzer is not a valid parameter for AutoInitManager::Configuration. Use "
        "ModelTrackerConfig::perCameraPreRefinement instead.");

  DOTTracker::DOTTrackerParameters& matching = configuration.matching;
  // The range is checked in double and the result narrowed afterwards, so a written 0.01 meets the
  // lower bound exactly.
  matching.threshold = static_cast<float>(
      JsonUtils::getConvertedInRange(autoInit, "threshold", static_cast<double>(matching.threshold), 0.01, 1.0));
  configuration.maxImageSize =
      JsonUtils::getConvertedInRange(autoInit, "maxImageSize", configuration.maxImageSize, 0, 10000);
  matching.scaleLevels = JsonUtils::getConvertedInRange(autoInit, "scaleLevels", matching.scaleLevels, 1, 32);
  matching.scaleMethod = JsonUtils::getConvertedInRange(autoInit, "scaleMethod", matching.scaleMethod, 0, 1);
  matching.maxScaleRatio = static_cast<float>(JsonUtils::getConvertedInRange(
      autoInit, "maxScaleRatio", static_cast<double>(matching.maxScaleRatio), 0.0, 100.0));
  configuration.cacheResults = Parameter::getOrDefault<bool>(autoInit, "cacheResults", configuration.cacheResults);
  configuration.cacheDir = Parameter::getOrDefault<std::string>(autoInit, "cacheDir", configuration.cacheDir);
  return {configuration, issues};
}

// Extends the generator's object, so its keys and these share one level, as parseConfiguration
// expects. learnSynchronously is not written.
Json::Value AutoInitManager::toJson(const Configuration& configuration) {
  Json::Value json = DOTGenerator::toJson(configuration.generator);
  json["threshold"] = writtenValue(configuration.matching.threshold);
  json["maxImageSize"] = configuration.maxImageSize;
  json["scaleLevels"] = configuration.matching.scaleLevels;
  json["scaleMethod"] = configuration.matching.scaleMethod;
  json["maxScaleRatio"] = writtenValue(configuration.matching.maxScaleRatio);
  json["cacheResults"] = configuration.cacheResults;
  json["cacheDir"] = configuration.cacheDir;
  return json;
}

// Takes a plain int, as getState returns one, so values outside the enum are possible: 3 gives
// "UNDEFINED".
std::string AutoInitManager::getStateName(int state) {
  switch (state) {
    case PREPARING:
      return "PREPARING";
    case READY:
      return "READY";
    case INACTIVE:
      return "INACTIVE";
    default:
      return "UNDEFINED";
  }
}

IntrinsicData AutoInitManager::makeLearningIntrinsics(const WorkSpace::Definition& definition,
                                                     int32_t maxImageSize) {
  // A size of 640 gives 320 pixels a side, and 641 does too, as the division drops the remainder.
  // Negative sizes are raised to 0 first; otherwise -2 would become -1 and then 4294967295 in the
  // unsigned cast.
  return definition.getIntrinsics(static_cast<uint32_t>(std::max<int32_t>(maxImageSize, 0) / 2));
}

}  // namespace KRV
