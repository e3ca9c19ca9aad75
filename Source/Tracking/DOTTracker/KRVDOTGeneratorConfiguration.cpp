// The generator's settings in the "autoInit" object of a tracker configuration.
#include "DataBases/KRVJsonUtils.h"
#include "DOTTracker/KRVDOTGenerator.h"
#include "VFS/VFSPathUtils.h"

namespace KRV {

// Sets just these four fields; the rest of EdgeRenderParameters keeps its defaults. The stored
// normalThreshold is already scaled by 8, so it must not be scaled again here.
EdgeRenderParameters DOTGenerator::Configuration::renderParameters() const {
  EdgeRenderParameters parameters;
  parameters.laplaceThreshold = laplaceThreshold;
  parameters.normalThreshold = normalThreshold;
  parameters.textureColorSensitivity = textureColorSensitivity;
  parameters.metric = metric;
  return parameters;
}

// Later steps win over earlier ones: `defaults` first, then the rendering fields, then the keys
// present in `autoInit`. A missing key therefore leaves its default in place.
std::pair<DOTGenerator::Configuration, InitIssueList> DOTGenerator::parseConfiguration(
    const Json::Value& autoInit, const EdgeRenderParameters& rendering, const Configuration& defaults) {
  InitIssueList issues;
  // The rendering parameters belong to the model tracker; here they are only deprecated.
  for (const char* key : {"laplaceThreshold", "normalThreshold", "textureColorSensitivity"})
    if (!Parameter::Detail::member(autoInit, key).isNull())
      issues.add(InitIssue(20, std::string("autoInit.") + key + "-" + key, ""));

  Configuration configuration = defaults;
  configuration.laplaceThreshold = rendering.laplaceThreshold;
  // A tracker threshold of 1000 becomes 8000, which is also the default in Configuration. toJson
  // does not write this value, so a save and reload cannot apply the factor twice.
  configuration.normalThreshold = 8.0 * rendering.normalThreshold;
  configuration.textureColorSensitivity = rendering.textureColorSensitivity;
  configuration.metric = rendering.metric;

  configuration.writeDebug = Parameter::getOrDefault<bool>(autoInit, "writeDebug", configuration.writeDebug);
  configuration.writeDebugExtended =
      Parameter::getOrDefault<bool>(autoInit, "writeDebugExtended", configuration.writeDebugExtended);
  // One key carries both folder and file prefix, so giving it replaces both defaults, while a null
  // or missing key keeps both.
  if (!Parameter::Detail::member(autoInit, "writeDebugPath").isNull()) {
    const std::string path = Parameter::getOrThrow<std::string>(autoInit, "writeDebugPath");
    configuration.debugDirectory = VFS::getDirectoryPart(path);
    configuration.debugFilePrefix = VFS::getFileNamePart(path);
  }
  // The key holds the bare extension: "png" is stored as ".png", and toJson takes the dot off
  // again.
  if (!Parameter::Detail::member(autoInit, "writeDebugFileType").isNull())
    configuration.debugFileType = "." + Parameter::getOrThrow<std::string>(autoInit, "writeDebugFileType");
  configuration.useCornerDetector =
      Parameter::getOrDefault<bool>(autoInit, "useCornerDetector", configuration.useCornerDetector);
  configuration.useReliabilityFlag =
      Parameter::getOrDefault<bool>(autoInit, "useReliabilityFlag", configuration.useReliabilityFlag);
  return {configuration, issues};
}

// The rendering fields are left out because parseConfiguration takes them from the model tracker
// and reports the three threshold and colour keys as deprecated.
Json::Value DOTGenerator::toJson(const Configuration& configuration) {
  Json::Value json(Json::objectValue);
  json["writeDebug"] = configuration.writeDebug;
  json["writeDebugExtended"] = configuration.writeDebugExtended;
  // Joins what parseConfiguration splits: folder "a/b" and prefix "Edge_" give "a/b/Edge_".
  json["writeDebugPath"] = configuration.debugDirectory + "/" + configuration.debugFilePrefix;
  // The file type is stored with its dot; a record set by hand may lack it.
  json["writeDebugFileType"] =
      configuration.debugFileType.empty() ? std::string() : configuration.debugFileType.substr(1);
  json["useCornerDetector"] = configuration.useCornerDetector;
  json["useReliabilityFlag"] = configuration.useReliabilityFlag;
  return json;
}

}  // namespace KRV
