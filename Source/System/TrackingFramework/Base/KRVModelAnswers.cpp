/*
 * Builds answers whose JSON describes models and whose binary block holds their geometry.
 * serializeModel appends the bytes to a stream and returns the matching "shape" JSON;
 * makeJsonAndBinaryAnswer then copies the stream, so it has to run after the last shape is
 * written.
 */
#include "TrackingFramework/Base/KRVModelAnswers.h"

#include <cstring>

#include "ARE/KRVModelProperties.h"
#include "ARE/KRVSerializedModel.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

Json::Value modelDataToJson(const std::string& name, const ModelEntry& entry, BinarySerializerOutputStream& stream) {
  Json::Value json = writeModelProperties(entry);
  json["name"] = name;
  json["shape"] = serializeModel(entry.model.children, stream);
  return json;
}

JsonAndBinaryData makeJsonAndBinaryAnswer(Json::Value json, const BinarySerializerOutputStream& stream) {
  JsonAndBinaryData answer;
  answer.json = std::move(json);
  answer.dataSize = static_cast<uint32_t>(stream.getSize());
  // A new array of length 0 still yields a non-null pointer, so data is set even without geometry;
  // the copy is skipped then.
  answer.data = new char[answer.dataSize];
  if (answer.dataSize > 0) std::memcpy(answer.data, stream.getData(), answer.dataSize);
  return answer;
}

JsonAndBinaryData makeShapeAnswer(const ARE::Model& model, const InitIssueList& issues) {
  BinarySerializerOutputStream stream;
  Json::Value json = issues.toJson();
  json["shape"] = serializeModel(model.children, stream);
  return makeJsonAndBinaryAnswer(std::move(json), stream);
}

JsonAndBinaryData makeModelsAnswer(const std::vector<ARE::Model>& models, const InitIssueList& issues) {
  BinarySerializerOutputStream stream;
  Json::Value json = issues.toJson();
  // append turns the null value into an array, so the list stays null only when the loop does not
  // run.
  Json::Value list(Json::nullValue);
  for (const ARE::Model& model : models) {
    Json::Value item(Json::objectValue);
    // All models write to the same stream, so the bytes of each shape follow those of the one
    // before.
    item["shape"] = serializeModel(model.children, stream);
    list.append(item);
  }
  json["models"] = list;
  return makeJsonAndBinaryAnswer(std::move(json), stream);
}

}  // namespace KRV
