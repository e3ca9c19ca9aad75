// A small host of libkwSDK.so. It drives the SDK's foundation the way a plug-in
// or host does: routes the SDK log into its own listener, registers a type as a
// plug-in would, creates objects by category and name and reports load
// warnings in their JSON form.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <json/writer.h>

#include "KRVBase.h"
#include "KRVException.h"
#include "KRVInitIssueList.h"
#include "KRVLog.h"
#include "KRVTypeFactory.h"

namespace {

class DemoDevice : public KRV::Base {};

void registerAllTypes() {
  KRV::TypeFactory::registerType(KRV::makeTypeDescriptor<DemoDevice>(
      KRV::TypeFactory::Detail::trackerTypeName("demoDevice", 1), "PipelineInterface"));
}

}  // namespace

int main(int argc, char** argv) {
  const int level = argc > 1 ? std::atoi(argv[1]) : KRV::LOG_DEBUG;
  KRV::Log::the().setLogLevel(level);
  KRV::Log::the().setListener([](const char* text, int length) {
    std::cout << "[sdk] " << std::string(text, static_cast<std::size_t>(length));
  });

  registerAllTypes();
  std::unique_ptr<KRV::Base> device = KRV::TypeFactory::create("PipelineInterface", "DemoDevice_v1");
  std::cout << "created " << device->getType().getName() << " of category " << device->getCategory() << "\n";
  device->getMemUsage();

  try {
    KRV::TypeFactory::create("PipelineInterface", KRV::TypeFactory::Detail::trackerTypeName("modelTracker", 1));
  } catch (const KRV::RuntimeException& e) {
    KRV_LOG(KRV::LOG_ERROR, "examples/kwHost", "%s\n", e.what());
  }

  KRV::InitIssueList warnings;
  warnings.add(KRV::InitIssue(13, "demo-camera", "calibration replaced"));
  warnings.add(KRV::InitIssue(13, "other-camera", "dropped: code 13 already listed"));
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  std::cout << "answer " << Json::writeString(writer, warnings.toJson()) << "\n";

  KRV::Log::the().removeListener();
  return 0;
}
