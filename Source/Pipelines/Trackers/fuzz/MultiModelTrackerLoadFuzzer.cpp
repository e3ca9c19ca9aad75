// The "anchors" of a multi-model tracker configuration are outside input:
// any JSON must load or be refused with an exception, and a load that
// succeeds, or fails, leaves every anchor in exactly one place of the forest.
// An object input is taken as the whole "parameters" section, anything else
// as its "anchors". Every scheme of the file system is replaced by one empty
// in-memory scheme first, so model and init-data URIs in the input reach
// neither files nor the network; nothing is rendered.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVMultiModelTracker_v1.h"

namespace {

// Each anchor is a root or the child of exactly one anchor, once.
void checkForest(const KRV::MultiModelTracker_v1& node) {
  std::map<const KRV::Anchor*, int> places;
  for (const KRV::Anchor* root : node.rootAnchors()) ++places[root];
  for (const auto& [name, anchor] : node.anchors())
    for (const KRV::Anchor* child : anchor->children) ++places[child];
  if (places.size() != node.anchors().size()) std::abort();
  for (const auto& [anchor, count] : places)
    if (count != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory();
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input)) return 0;
  Json::Value configuration;
  if (input.isObject()) {
    configuration["parameters"] = input;
  } else {
    configuration["parameters"]["anchors"] = input;
  }

  KRV::MultiModelTracker_v1 node;
  try {
    node.load(configuration);
  } catch (const std::exception&) {
  } catch (const JsonUtils::JsonParsingException&) {
  }
  checkForest(node);
  return 0;
}
