// Initial poses come from tracker configurations and commands: any JSON value
// must give poses or be refused with the documented exceptions:
// LoadingException, the parameter exception for a "type" or "uri" of the
// wrong JSON type, and the JSON library's conversion error for a matrix
// element that is no number.
#include <cstdint>
#include <string>

#include <json/value.h>

#include "ApplicationFramework/KRVInitPose.h"
#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVFuzzOffline.h"

namespace {

// Fuzzed URIs may name any host: the HTTP schemes are replaced by a folder
// that does not exist, so that no input makes the target touch the network.
template <typename F>
void expectDocumentedFailures(F&& parse) {
  try {
    parse();
  } catch (const KRV::LoadingException&) {
  } catch (const KRV::ParameterException&) {
  } catch (const Json::LogicError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    KRV::Testing::keepOffline();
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
  expectDocumentedFailures([&] {
    const KRV::EuclideanTransform pose = KRV::parseInitPose(document, issues);
    // A parsed pose writes back to a form that parses again.
    KRV::parseInitPose(KRV::initPoseToJson(pose), issues);
  });
  expectDocumentedFailures([&] { KRV::parseInitPoses(document, issues); });
  return 0;
}
