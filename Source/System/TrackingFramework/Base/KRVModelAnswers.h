#pragma once

// JSON-plus-binary answers that carry model geometry: the JSON names each
// model's shape, whose bytes lie in the answer's binary block.

#include <string>
#include <vector>

#include <json/value.h>

#include "ARE/AREModel.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Pipelines/KRVJsonAndBinaryData.h"

namespace KRV {

class BinarySerializerOutputStream;
struct ModelEntry;

/// The entry's properties with "name" and "shape"; the shape's bytes are
/// appended to the stream.
KW_EXPORT Json::Value modelDataToJson(const std::string& name, const ModelEntry& entry,
                                      BinarySerializerOutputStream& stream);

/// The JSON with a copy of the stream's bytes, allocated also when empty.
KW_EXPORT JsonAndBinaryData makeJsonAndBinaryAnswer(Json::Value json, const BinarySerializerOutputStream& stream);

/// The issues' JSON with "shape" set to the node's geometry.
KW_EXPORT JsonAndBinaryData makeShapeAnswer(const ARE::Model& model, const InitIssueList& issues);
/// The issues' JSON with "models": [{"shape": ...}, ...] in the given order,
/// null for no models.
KW_EXPORT JsonAndBinaryData makeModelsAnswer(const std::vector<ARE::Model>& models, const InitIssueList& issues);

}  // namespace KRV
