#pragma once

// Test support of the marker-SLAM node: its shipped template files served
// from an in-memory scheme in variants, a node that expands one of them, and
// configuration builders.
//
// The variant "runnable" is the shipped template without the elements of
// action types this program cannot create (the reconstruction's key-frame,
// alignment and adjustment actions while they are not part of the SDK), so
// that the node loads and tracks with everything else exactly as shipped.

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <json/value.h>

#include "Base/KRVTypeFactory.h"
#include "Trackers/KRVMultiMarkerSLAM_v1.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

#ifndef KW_MMSLAM_TEMPLATE_DIR
#error "KW_MMSLAM_TEMPLATE_DIR must name the shipped template folder"
#endif

namespace KRV::Testing {

inline std::string readShipped(const std::string &name) {
  std::ifstream in(std::string(KW_MMSLAM_TEMPLATE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool actionTypeExists(const std::string &type) {
  try {
    return TypeFactory::create("Action", type) != nullptr;
  } catch (const std::exception &) {
    return false;
  }
}

/// The action types of the shipped pipes that this program cannot create.
inline std::vector<std::string> missingActionTypes() {
  std::vector<std::string> missing;
  for (const char *type :
       {"SFHMarkerKeyFrameTaggingAction", "SFHMarkerAlignAction",
        "SFHMarkerBundleAdjustAction", "SFHRemoveNonKeyFramesAction",
        "SFHAddAdditionalDataAction", "SFHAddAlternativeSolutionCameraAction",
        "SFHAddCameraAction", "MarkerWorldToSFHAction", "ClearSFHAction",
        "ComputeCameraAction"})
    if (!actionTypeExists(type))
      missing.push_back(type);
  return missing;
}

inline std::string withoutElements(std::string text,
                                   const std::vector<std::string> &types) {
  for (const std::string &type : types)
    text = std::regex_replace(
        text, std::regex("<" + type + "[ >][\\s\\S]*?</" + type + ">"), "");
  return text;
}

inline std::string replaced(std::string text, const std::string &from,
                            const std::string &to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

/// The pipes with "ResetAP" moved to the start of "ImageSourceAP".
inline std::string movedResetPipe(std::string pipes) {
  const std::string open =
      "<ActionPipe category='Action' enabled='0' name='ResetAP'>";
  const std::size_t begin = pipes.find(open);
  const std::size_t end =
      pipes.find("</ActionPipe>", begin) + std::string("</ActionPipe>").size();
  const std::string reset = pipes.substr(begin, end - begin);
  pipes.erase(begin, end - begin);
  const std::string source =
      "<ActionPipe category='Action' enabled='1' name='ImageSourceAP'>";
  pipes.insert(pipes.find(source) + source.size(), "\n" + reset);
  return pipes;
}

/// Registers the variants once: "<variant>/MultiMarkerSLAM.kwt" and its two
/// includes.
inline void registerTemplateVariants() {
  static const bool done = [] {
    auto memory = std::make_shared<VFS::MemScheme>();
    const std::string main = readShipped("MultiMarkerSLAM.kwt");
    const std::string pipes = withoutElements(
        readShipped("APTemplate_MultiMarkerSLAM.kwt"), missingActionTypes());
    const std::string data = readShipped("DSTemplate_MultiMarkerSLAM.kwt");
    auto add = [&](const std::string &variant, const std::string &ap,
                   const std::string &ds) {
      memory->addString(variant + "/MultiMarkerSLAM.kwt", main);
      memory->addString(variant + "/APTemplate_MultiMarkerSLAM.kwt", ap);
      memory->addString(variant + "/DSTemplate_MultiMarkerSLAM.kwt", ds);
    };
    add("runnable", pipes, data);
    add("noReset", replaced(pipes, "name='ResetAP'", "name='ResetPipe'"), data);
    // "ResetAP" inside the image-source pipe: found by the depth-first search.
    add("nestedReset", movedResetPipe(pipes), data);
    add("noWorld", pipes,
        replaced(data, "<World key='World'>", "<World key='Worlds'>"));
    add("rgbIntrinsics", pipes,
        data + "\n<IntrinsicDataPerspective key='IntrinsicData'/>\n");
    // The alignment action with its defaults (alignment with scale), quiet.
    add("alignDefaults",
        std::regex_replace(
            pipes,
            std::regex("(<SFHMarkerAlignAction[^>]*>[\\s\\S]*?)<ActionConfig[^>]*/>"),
            "$1<ActionConfig Verbose='0'/>"),
        data);
    // The history-wide adjustment switched on as shipped: without its own
    // "SingleMarkerAdjustment" it keeps that attribute's default, the
    // one-marker-at-a-time mode.
    const std::string globalOn =
        replaced(pipes, "enabled='0' name='SFHMarkerBundleAdjust'",
                 "enabled='1' name='SFHMarkerBundleAdjust'");
    add("globalAdjustment", globalOn, data);
    // The same instance in its whole-history mode: every ALIGNED and BUNDLED
    // marker and every frame, the FIXED marker 0 as the anchor.
    add("wholeHistory",
        replaced(globalOn, "UseSparseMult='0' RobustifierThres='0.4'",
                 "UseSparseMult='0' RobustifierThres='0.4' "
                 "SingleMarkerAdjustment='0'"),
        data);
    getVFSContext()->registerScheme(
        "mmslam-test", memory,
        VFS::SchemeInfo{VFS::SchemeOrigin::User,
                        VFS::SchemeLifetime::Persistent, ""});
    return true;
  }();
  (void)done;
}

/// The node on a template variant of the test scheme.
class TestMarkerSLAM : public MultiMarkerSLAM_v1 {
public:
  explicit TestMarkerSLAM(std::string variant = "runnable")
      : variant_(std::move(variant)) {
    registerTemplateVariants();
  }

  /// The variant the next `load` expands.
  void setVariant(std::string variant) { variant_ = std::move(variant); }

protected:
  std::string templateURI() override {
    return "mmslam-test:" + variant_ + "/MultiMarkerSLAM.kwt";
  }

private:
  std::string variant_;
};

/// {"parameters": parameters, "markers": markers} plus `extra`'s members.
inline Json::Value
slamConfiguration(const Json::Value &markers,
                  const Json::Value &parameters = Json::objectValue,
                  const Json::Value &extra = Json::objectValue) {
  Json::Value configuration = extra;
  configuration["parameters"] = parameters;
  configuration["markers"] = markers;
  return configuration;
}

inline Json::Value markerEntry(const std::string &code,
                               const std::string &constraint = "FREE") {
  Json::Value entry(Json::objectValue);
  entry["code"] = code;
  entry["constraintType"] = constraint;
  return entry;
}

} // namespace KRV::Testing
