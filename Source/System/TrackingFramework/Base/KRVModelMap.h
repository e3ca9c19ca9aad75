#pragma once

// The models of a tracked object by name: where each comes from, how it is
// placed, how trackers and renderers use it, and the id renderers write for
// it. Every query walks the models in byte-wise name order. The set has no
// lock of its own; its owner serialises the calls.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "ARE/AREModel.h"
#include "ARE/AREModelID.h"
#include "ARE/KRVModelProperties.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Pipelines/KRVJsonAndBinaryData.h"

namespace KRV {

class BinarySerializerOutputStream;
class ModelCache;

/// One model of the set: its properties and the id derived from its name.
struct KW_EXPORT ModelEntry : ModelProperties {
  ARE::ModelID id;
};

class KW_EXPORT ModelMap {
 public:
  using Models = std::map<std::string, ModelEntry>;
  using Element = Models::value_type;

  ModelMap() = default;
  /// Entries "geometry" and "occlusionGeometry" (an occluder) for the nodes
  /// given, both with the id 0.
  ModelMap(const ARE::Model* geometry, const ARE::Model* occlusionGeometry);

  /// "Model_<n>" with the first counter value no entry uses; the counter
  /// advances for every name tried and is never reset.
  std::string makeDefaultName();
  /// A default entry under the name. Throws DuplicateModelNameException for a
  /// name in use and DuplicateModelIDException when another entry (enabled
  /// or not) holds the same id; the set is then unchanged.
  Element& addEntry(const std::string& name);
  Element& addDefaultEntry();

  /// Adds an entry under the given or a default name and applies the
  /// properties to it. When applying fails (the model cannot be loaded, say)
  /// the new entry is removed again and the exception passes.
  Element& addModel(const NamedModelPropertiesUpdate& properties, ModelCache& cache, InitIssueList& issues);
  std::string addModelAndGetName(const NamedModelPropertiesUpdate& properties, ModelCache& cache,
                                 InitIssueList& issues);
  /// Adds the models of the "models" array whose geometry lies in the binary
  /// block; returns (name, model URI) per model. Models added before a
  /// failing element stay.
  std::vector<std::pair<std::string, std::string>> addModelData(const Json::Value& param, const void* data,
                                                                size_t size, InitIssueList& issues);

  /// Whether anything changed (see applyModelPropertiesUpdate).
  bool setModelProperties(const NamedModelPropertiesUpdate& properties, ModelCache& cache, InitIssueList& issues);
  /// In order; an unknown name throws after the earlier elements were applied.
  bool setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties, ModelCache& cache,
                                  InitIssueList& issues);
  bool setModelPropertiesForAll(const ModelPropertiesUpdate& properties, ModelCache& cache, InitIssueList& issues);
  /// An unknown name is ignored.
  void removeModel(const std::string& name);
  void clear() { models_.clear(); }

  /// Throws ModelNotFoundException for an unknown name.
  ModelEntry& findOrThrow(const std::string& name);
  const ModelEntry& findOrThrow(const std::string& name) const;
  Models::iterator begin() { return models_.begin(); }
  Models::iterator end() { return models_.end(); }
  Models::const_iterator begin() const { return models_.begin(); }
  Models::const_iterator end() const { return models_.end(); }
  size_t size() const { return models_.size(); }
  bool empty() const { return models_.empty(); }

  /// The only entry's uri; empty for an empty set; std::runtime_error for more.
  std::string getModelURI() const;
  /// The nodes of the enabled occluders.
  std::vector<ARE::Model> getOccluderNodes() const;
  /// The ids of the enabled non-occluders.
  std::vector<uint32_t> getModelIDs() const;
  std::map<uint32_t, std::string> getModelNamesByID() const;
  /// True for any occluder, enabled or not.
  bool hasOccluder() const;
  /// True when an enabled non-occluder has a texture larger than one pixel.
  bool hasTexturedModel() const;

  /// The properties of every entry with its "name"; [] for an empty set.
  Json::Value getModelPropertiesJson() const;
  /// The properties and "shape" of every entry; null for an empty set.
  Json::Value modelsToJson(BinarySerializerOutputStream& stream) const;
  /// {"models": modelsToJson} and the geometry bytes.
  JsonAndBinaryData getAllModelData() const;
  /// Throws ModelNotFoundException for an unknown name.
  JsonAndBinaryData getModelData(const std::string& name) const;

 private:
  Models models_;
  uint64_t nextDefaultName_ = 0;
};

/// The models and ids that renderers draw, in name order.
struct KW_EXPORT RenderModelSet {
  std::vector<ARE::Model> models;
  std::vector<ARE::ModelID> ids;
};

/// The enabled non-occluders.
KW_EXPORT RenderModelSet makeRenderModelSet(const ModelMap& models);
/// Every enabled entry; the empty box without any.
KW_EXPORT ARE::BoundingBox computeModelsBoundingBox(const ModelMap& models);
/// The enabled entries that are neither occluders nor ignored for zooming.
KW_EXPORT ARE::BoundingBox computeZoomBoundingBox(const ModelMap& models);

}  // namespace KRV
