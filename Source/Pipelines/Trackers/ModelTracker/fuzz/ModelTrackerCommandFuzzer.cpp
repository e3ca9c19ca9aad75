// A model tracker's JSON commands are outside input: any command name and
// parameter must be answered or refused with an exception, on a loaded
// tracker. The workspace commands only read their definitions here, since
// handing them to the tracker would start template learning, which renders.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "CommandFuzzPipeline.h"
#include "DataBases/KRVJsonUtils.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::ModelTrackerPipelineAsync& pipeline = KRV::Testing::fuzzPipeline();
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input) || !input.isObject()) return 0;
  KRV::JsonCommandDescription command;
  if (input["name"].isString()) command.name = input["name"].asString();
  command.param = input["param"];

  if (command.name == "setWorkSpaces") {
    KRV::Testing::refused([&] { KRV::WorkSpace::parseWorkSpacesConfig(command.param); });
    return 0;
  }
  if (command.name == "setWorkSpacesFromFile") {
    KRV::Testing::refused([&] {
      KRV::WorkSpace::loadWorkSpacesConfig(KRV::Parameter::getOrThrow<std::string>(command.param, "uri"));
    });
    return 0;
  }

  KRV::ModelTrackerConfig config = KRV::Testing::fuzzBaseConfig();
  const KRV::EuclideanTransform slamExtrinsic(OXM::Math::Vector3d(0.0, 0.0, 0.4), OXM::Math::Quaterniond(), true);
  KRV::Testing::refused(
      [&] { KRV::ModelTrackerHelper::processJsonCommand(config, pipeline, slamExtrinsic, command); });
  KRV::Testing::restoreFuzzPipeline(pipeline);
  return 0;
}
