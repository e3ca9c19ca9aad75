// The commands that act on the model-tracker pipeline: resets, line-model
// data, workspaces, the model set, the init data and the external edge
// shader's providers. Every operation is one of ModelTrackerPipelineAsync,
// which takes the pipeline's mutex; parameters are read before it is called.
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "ARE/KRVModelProperties.h"
#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV::ModelTrackerHelper {

namespace {

/// The codes of failed line-model file writes and reads and model loads.
constexpr auto kLineModelWriteFailed = static_cast<kwErrorCode>(96);
constexpr kwErrorCode kLineModelReadFailed = kwErrorCode_FileNotReadable;
constexpr kwErrorCode kModelLoadFailed = kwErrorCode_CouldNotLoadModel;

/// The command's parameter when it is an object; ParameterWrongType for
/// "param" otherwise.
const Json::Value& requireObjectParam(const Json::Value& param) {
  // Tested before any member is read, because jsoncpp raises its own error for keyed access on,
  // say, an array or a string. The returned reference is the argument itself, so it lives only as
  // long as the command.
  if (!param.isObject()) throw ParameterWrongType<Json::Value>("param", param);
  return param;
}

std::string readString(const Json::Value& param, const std::string& key) {
  return Parameter::getOrThrow<std::string>(param, key);
}

/// A named model-properties object whose "name" must be a string.
NamedModelPropertiesUpdate readNamedProperties(const Json::Value& value, InitIssueList& issues) {
  NamedModelProperties named = parseNamedModelPropertiesStrict(value, issues);
  NamedModelPropertiesUpdate update;
  // The cast selects the base class's assignment, so only the inherited properties are filled
  // here. The name belongs to the derived part and has to be carried over separately.
  static_cast<ModelPropertiesUpdate&>(update) = std::move(named);
  update.name = std::move(named.name);
  return update;
}

std::vector<NamedModelPropertiesUpdate> readModelList(const Json::Value& param, InitIssueList& issues) {
  // Has to come before the read: a missing key on a const Json::Value yields null, which the loop
  // below would take for an empty list.
  Parameter::checkArray(param, "models");
  const Json::Value& models = param["models"];
  std::vector<NamedModelPropertiesUpdate> list;
  for (const Json::Value& entry : models) {
    // The error carries the whole array, not just the bad entry. The list is completed before the
    // caller touches the pipeline, so with a string as the third of three entries the first two
    // are not applied either.
    if (!entry.isObject()) throw ParameterArrayElementInvalid<Json::Value>("models", models);
    list.push_back(readNamedProperties(entry, issues));
  }
  return list;
}

/// The issues as an answer object that also holds `key`.
Json::Value issuesWith(const InitIssueList& issues, const char* key, Json::Value value) {
  Json::Value answer = issues.toJson();
  if (answer.isNull()) answer = Json::Value(Json::objectValue);
  answer[key] = std::move(value);
  return answer;
}

/// Runs a line-model file operation; a failure of the file operation
/// becomes the command error `code` with the uri. An IssueException (a file
/// whose model ids are not loaded, code 99) keeps its own code.
template <typename Operation>
void runLineModelFileOperation(kwErrorCode code, const std::string& uri, Operation&& operation) {
  // Handlers are tried in order, so the two that rethrow must stay ahead of the std::runtime_error
  // one; otherwise an exception derived from it could lose its own code. Exceptions of other types
  // pass through unchanged.
  try {
    operation();
  } catch (const IssueException&) {
    throw;
  } catch (const CommandException&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw CommandException(code, uri, e.what());
  }
}

/// A buffer of size + 1 bytes holding `bytes` and a final 0, for the host.
JsonAndBinaryData makeBufferAnswer(const std::string& bytes) {
  // Refusing the maximum itself keeps size + 1 within 32 bits too: 4294967294 bytes are accepted,
  // 4294967295 are not.
  if (bytes.size() >= std::numeric_limits<uint32_t>::max())
    throw InternalError("The init data is too large for a binary answer.");
  JsonAndBinaryData answer;
  // The final 0 is not counted: five bytes give dataSize 5 in a buffer of six. An empty string
  // still gives a non-null buffer of one byte, with dataSize 0.
  answer.dataSize = static_cast<uint32_t>(bytes.size());
  // Allocated with array new, so whoever ends up owning the answer has to release it with
  // delete[].
  answer.data = new char[bytes.size() + 1];
  std::memcpy(answer.data, bytes.data(), bytes.size());
  answer.data[bytes.size()] = '\0';
  return answer;
}

}  // namespace

// Compares the name exactly, branch by branch, and returns from the branch that matches. Commands
// without a result answer with a null Json::Value; the property updates answer with the collected
// issues. Only addModel uses the metric.
Json::Value processJsonCommandPipeline(ModelTrackerPipelineAsync& pipeline, float metric,
                                       const JsonCommandDescription& command) {
  const std::string& name = command.name;
  const Json::Value& param = command.param;
  if (name == "resetSoft") {
    pipeline.resetSoft();
    return Json::Value();
  }
  if (name == "resetHard") {
    pipeline.resetHard();
    return Json::Value();
  }
  if (name == "writeLineModelData") {
    const std::string uri = readString(param, "uri");
    // The lambda captures by reference, which is fine because the operation runs before this
    // statement ends.
    runLineModelFileOperation(kLineModelWriteFailed, uri, [&] { pipeline.writeLineModelData(uri); });
    return Json::Value();
  }
  if (name == "readLineModelData") {
    const std::string uri = readString(param, "uri");
    runLineModelFileOperation(kLineModelReadFailed, uri, [&] { pipeline.readLineModelData(uri); });
    return Json::Value();
  }
  if (name == "setWorkSpaces") {
    pipeline.setWorkSpaces(WorkSpace::parseWorkSpacesConfig(param));
    return Json::Value();
  }
  if (name == "setWorkSpacesFromFile") {
    const std::string uri = readString(param, "uri");
    // The file is loaded while the argument is evaluated, before the mutex is taken, so slow
    // reading does not hold up tracking. If loading throws, setWorkSpaces is not called and the
    // current workspaces stay.
    pipeline.setWorkSpaces(WorkSpace::loadWorkSpacesConfig(uri));
    return Json::Value();
  }
  if (name == "resetHypotheses") {
    pipeline.resetHypotheses();
    return Json::Value();
  }
  if (name == "setModelPropertiesForAll") {
    InitIssueList issues;
    const ModelPropertiesUpdate properties = parseModelPropertiesUpdate(requireObjectParam(param), issues);
    // The same list goes through parsing and the update, so the answer holds the issues of both;
    // it must be converted to JSON only after this call.
    pipeline.setModelPropertiesForAll(properties, issues);
    return issues.toJson();
  }
  if (name == "setMultipleModelProperties") {
    InitIssueList issues;
    const std::vector<NamedModelPropertiesUpdate> list = readModelList(requireObjectParam(param), issues);
    pipeline.setMultipleModelProperties(list, issues);
    return issues.toJson();
  }
  if (name == "setModelProperties") {
    InitIssueList issues;
    const NamedModelPropertiesUpdate properties = readNamedProperties(requireObjectParam(param), issues);
    pipeline.setModelProperties(properties, issues);
    return issues.toJson();
  }
  if (name == "removeModel") {
    pipeline.removeModel(readString(param, "modelName"));
    return Json::Value();
  }
  if (name == "removeAllModels") {
    pipeline.removeAllModels();
    return Json::Value();
  }
  if (name == "getModelProperties") {
    Json::Value answer(Json::objectValue);
    answer["info"] = pipeline.getModelProperties();
    return answer;
  }
  if (name == "addModel") {
    InitIssueList issues;
    // Uses parseNamedModelProperties, not the strict reader of the property updates. It stands
    // outside the try block, so its exceptions are not turned into load failures.
    const NamedModelPropertiesUpdate properties = parseNamedModelProperties(requireObjectParam(param), issues);
    try {
      // The issues are passed by reference and read only inside issuesWith, after addModel has run
      // as an argument. What addModel reports is therefore part of the answer, next to the name it
      // returned.
      return issuesWith(issues, "addedModel", pipeline.addModel(properties, metric, issues));
    } catch (const CouldNotLoadModelException& e) {
      throw CommandException(kModelLoadFailed, e.uri, e.reason);
    } catch (const IssueException& e) {
      // The model IO's own failure to read the file.
      if (e.code != kModelLoadFailed) throw;
      // Info takes the place of the uri and message that of the reason, so both kinds of load
      // failure reach the host in the same form.
      throw CommandException(kModelLoadFailed, e.info, e.message);
    }
  }
  throw CommandNotSupported("processJsonCommandPipeline");
}

// The overload for commands that take or return binary data; names it does not know end in
// CommandNotSupported, as in the JSON overload.
JsonAndBinaryData processJsonCommandPipeline(ModelTrackerPipelineAsync& pipeline, float metric,
                                             const JsonAndBinaryDataCommandDescription& command) {
  const std::string& name = command.name;
  if (name == "getInitData") return makeBufferAnswer(pipeline.getInitData());
  if (name == "setInitData") {
    // No binary part reads as no bytes.
    const auto* bytes = static_cast<const uint8_t*>(command.data);
    // The size is forced to 0 along with a null pointer, so a command with no data but a dataSize
    // of 16 cannot make the pipeline read 16 bytes from null.
    pipeline.setInitData(bytes, bytes == nullptr ? 0 : command.dataSize);
    return JsonAndBinaryData();
  }
  if (name == "addModelData") {
    InitIssueList issues;
    const std::size_t size = command.data == nullptr ? 0 : command.dataSize;
    // The parameter is handed on unparsed, so its entries are read while the mutex is held. If an
    // entry throws, no names are answered, although models added before it remain in the scene.
    const auto added = pipeline.addModelData(command.param, command.data, size, metric, issues);
    // Created as an array so that adding no model answers with an empty list instead of null.
    Json::Value names(Json::arrayValue);
    for (const auto& model : added) {
      Json::Value entry(Json::objectValue);
      // Only the first string of each pair is answered; the second is dropped here.
      entry["name"] = model.first;
      names.append(entry);
    }
    JsonAndBinaryData answer;
    answer.json = issuesWith(issues, "addedModels", std::move(names));
    return answer;
  }
  if (name == "getModelData") return pipeline.getModelData(readString(command.param, "modelName"));
  if (name == "getQualityGrid") return pipeline.getQualityGrid();
  if (name == "getAllModelData") return pipeline.getAllModelData();
  throw CommandNotSupported("processJsonCommandPipeline");
}

// Handles the two provider commands, passing the whole command on because the pipeline takes the
// provider handle from it.
JsonAndBinaryData processJsonCommandConfig(ModelTrackerPipelineAsync& pipeline,
                                           const JsonAndBinaryDataCommandDescription& command) {
  if (command.name == "externalEdgeShader.setImageProvider") {
    pipeline.setImageProvider(command);
    return JsonAndBinaryData();
  }
  if (command.name == "externalEdgeShader.setBoundingBoxProvider") {
    pipeline.setBoundingBoxProvider(command);
    return JsonAndBinaryData();
  }
  throw CommandNotSupported("processJsonCommandConfig");
}

}  // namespace KRV::ModelTrackerHelper
