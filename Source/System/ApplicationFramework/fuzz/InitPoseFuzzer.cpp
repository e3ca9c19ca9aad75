// Initial poses come from tracker configurations and commands: any JSON value
// must give poses or be refused with LoadingException.
#include <cstdint>
#include <string>

#include <json/value.h>

#include "ApplicationFramework/KRVInitPose.h"
#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  Json::Value document;
  try {
    document = JsonUtils::parse(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Json::Exception&) {
    return 0;
  }
  KRV::InitIssueList issues;
  try {
    const KRV::EuclideanTransform pose = KRV::parseInitPose(document, issues);
    // A parsed pose writes back to a form that parses again.
    KRV::parseInitPose(KRV::initPoseToJson(pose), issues);
  } catch (const KRV::LoadingException&) {
  }
  try {
    KRV::parseInitPoses(document, issues);
  } catch (const KRV::LoadingException&) {
  }
  return 0;
}
