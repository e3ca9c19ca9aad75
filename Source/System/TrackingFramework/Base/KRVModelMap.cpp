/*
 * Keeps named models and answers questions about them for trackers, renderers and JSON clients.
 * New entries pass through addEntry, which guards names and ids, except those made by the node
 * constructor; properties are then applied with a loader over the caller's cache. The queries
 * filter the one map by its flags, and as it is sorted by name, their lists come out in matching
 * order. Geometry leaves through one byte stream per answer, filled before the answer is made.
 */
#include "TrackingFramework/Base/KRVModelMap.h"

#include <algorithm>
#include <stdexcept>

#include "ARE/KRVSerializedModel.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TrackingFramework/Base/KRVModelAnswers.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {

namespace {

// Shared by the queries for ids, names, textures and the render set, so that all of them speak of
// the same entries.
bool isTracked(const ModelEntry& entry) { return entry.enabled && !entry.occluder; }

// Takes over placement and children only; the other fields of the target node keep their values.
void copyNode(const ARE::Model& from, ModelEntry& to) {
  to.model.translation = from.translation;
  to.model.rotation = from.rotation;
  to.model.scale = from.scale;
  to.model.children = from.children;
}

// A box holds the three minima first and the three maxima after them. Merging x ranges 0 to 2 and
// -1 to 1 gives box[0] = -1 and box[3] = 2.
void mergeBox(ARE::BoundingBox& box, const ARE::BoundingBox& other) {
  for (int axis = 0; axis < 3; ++axis) {
    box[axis] = std::min(box[axis], other[axis]);
    box[axis + 3] = std::max(box[axis + 3], other[axis + 3]);
  }
}

// Starts from the empty box and returns it unchanged when no entry qualifies, so callers must be
// ready for it.
template <class Qualifies>
ARE::BoundingBox boxOf(const ModelMap& models, Qualifies qualifies) {
  ARE::BoundingBox box = ARE::emptyBoundingBox();
  for (const auto& [name, entry] : models)
    if (qualifies(entry)) mergeBox(box, ARE::computeBoundingBox(entry.model));
  return box;
}

}  // namespace

// The entries are made directly in the map, not by addEntry, so no id is derived from their names
// and the check for duplicate ids does not reject the 0 they share.
ModelMap::ModelMap(const ARE::Model* geometry, const ARE::Model* occlusionGeometry) {
  if (geometry) copyNode(*geometry, models_["geometry"]);
  if (occlusionGeometry) {
    ModelEntry& entry = models_["occlusionGeometry"];
    copyNode(*occlusionGeometry, entry);
    entry.occluder = true;
  }
}

// With the counter at 0 and "Model_0" in use, the loop tries "Model_0", returns "Model_1" and
// leaves the counter at 2. The name is not reserved until an entry is added under it.
std::string ModelMap::makeDefaultName() {
  for (;;) {
    std::string name = "Model_" + std::to_string(nextDefaultName_++);
    if (models_.find(name) == models_.end()) return name;
  }
}

// Ids are derived from names, so two different names can yield the same id, and a renderer's
// output could then not tell the models apart. Both checks come before the insertion, which is why
// a throw leaves the set as it was.
ModelMap::Element& ModelMap::addEntry(const std::string& name) {
  if (models_.find(name) != models_.end()) throw DuplicateModelNameException(name);
  ModelEntry entry;
  entry.id = makeModelID(name);
  for (const auto& [other, existing] : models_)
    if (existing.id.getID() == entry.id.getID()) throw DuplicateModelIDException(name, other);
  return *models_.emplace(name, std::move(entry)).first;
}

ModelMap::Element& ModelMap::addDefaultEntry() { return addEntry(makeDefaultName()); }

ModelMap::Element& ModelMap::addModel(const NamedModelPropertiesUpdate& properties, ModelCache& cache,
                                      InitIssueList& issues) {
  Element& element = addEntry(properties.name ? *properties.name : makeDefaultName());
  try {
    // The entry is already in the map at this point, so the properties are applied in place and a
    // failure has to take it out again.
    applyModelPropertiesUpdate(properties, element.second, cache.loader(), issues);
  } catch (...) {
    // No half-made model stays in the set.
    models_.erase(element.first);
    throw;
  }
  // References into a std::map survive the insertion and removal of other entries, so this one
  // stays valid until its own entry is removed.
  return element;
}

std::string ModelMap::addModelAndGetName(const NamedModelPropertiesUpdate& properties, ModelCache& cache,
                                         InitIssueList& issues) {
  return addModel(properties, cache, issues).first;
}

// Each element is decoded, checked and added before the next is looked at, all of them reading
// their geometry from the same binary block.
std::vector<std::pair<std::string, std::string>> ModelMap::addModelData(const Json::Value& param, const void* data,
                                                                        size_t size, InitIssueList& issues) {
  if (!param.isObject()) throw ParameterWrongType<Json::Value>("param", param);
  const std::vector<Json::Value> models = Parameter::getArrayOrThrow<Json::Value>(param, "models");
  // A missing block is accepted only when there are no models to read from it.
  if (!data && !models.empty())
    throw CommandInvalidParameter(ParameterException("binaryData", "not null", Json::Value(), ""));
  std::vector<std::pair<std::string, std::string>> added;
  for (const Json::Value& model : models) {
    if (model.isObject() && model.isMember("uri") && !model["uri"].isNull())
      throw CommandInvalidParameter(ParameterException("uri", "null", model["uri"],
                                                       "Parameter \"uri\" must be null for a model specified in "
                                                       "\"shape\"."));
    const Json::Value shape = Parameter::getOrThrow<Json::Value>(model, "shape");
    // The shape is decoded and the properties are parsed before addModel, so an error in either
    // leaves no entry for this element.
    InjectedModel injected = deserializeModel(static_cast<const uint8_t*>(data), size, shape);
    const NamedModelPropertiesUpdate properties = parseNamedModelProperties(model, issues);
    // The properties carry no uri, so this cache is never consulted.
    ModelCache unused;
    Element& element = addModel(properties, unused, issues);
    element.second.model.addChild(std::move(injected.mesh));
    added.emplace_back(element.first, injected.name);
  }
  return added;
}

bool ModelMap::setModelProperties(const NamedModelPropertiesUpdate& properties, ModelCache& cache,
                                  InitIssueList& issues) {
  // A missing name is looked up as the empty string, which throws unless an entry really has that
  // name.
  ModelEntry& entry = findOrThrow(properties.name ? *properties.name : std::string());
  return applyModelPropertiesUpdate(properties, entry, cache.loader(), issues);
}

bool ModelMap::setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties,
                                          ModelCache& cache, InitIssueList& issues) {
  bool changed = false;
  // The operator |= always evaluates its right side, so the later records are applied even after
  // one has reported a change; a short-circuiting || would skip them.
  for (const NamedModelPropertiesUpdate& record : properties) changed |= setModelProperties(record, cache, issues);
  return changed;
}

bool ModelMap::setModelPropertiesForAll(const ModelPropertiesUpdate& properties, ModelCache& cache,
                                        InitIssueList& issues) {
  bool changed = false;
  // An exception ends the walk: entries earlier in name order keep their new properties, later
  // ones their old.
  for (auto& [name, entry] : models_) changed |= applyModelPropertiesUpdate(properties, entry, cache.loader(), issues);
  return changed;
}

void ModelMap::removeModel(const std::string& name) { models_.erase(name); }

ModelEntry& ModelMap::findOrThrow(const std::string& name) {
  auto found = models_.find(name);
  if (found == models_.end()) throw ModelNotFoundException(name);
  return found->second;
}

// The cast is sound because the other overload only searches the map and changes nothing.
const ModelEntry& ModelMap::findOrThrow(const std::string& name) const {
  return const_cast<ModelMap&>(*this).findOrThrow(name);
}

// Counts every entry, so a disabled model or an occluder beside the main model is enough to make
// this throw.
std::string ModelMap::getModelURI() const {
  if (models_.empty()) return std::string();
  if (models_.size() > 1) throw std::runtime_error("More than one model loaded, modelURI cannot be used.");
  return models_.begin()->second.uri;
}

std::vector<ARE::Model> ModelMap::getOccluderNodes() const {
  std::vector<ARE::Model> nodes;
  for (const auto& [name, entry] : models_)
    if (entry.enabled && entry.occluder) nodes.push_back(entry.model);
  return nodes;
}

std::vector<uint32_t> ModelMap::getModelIDs() const {
  std::vector<uint32_t> ids;
  for (const auto& [name, entry] : models_)
    if (isTracked(entry)) ids.push_back(entry.id.getID());
  return ids;
}

// In a set made from two nodes both ids are 0, but the occluder is filtered out, so the keys do
// not clash.
std::map<uint32_t, std::string> ModelMap::getModelNamesByID() const {
  std::map<uint32_t, std::string> names;
  for (const auto& [name, entry] : models_)
    if (isTracked(entry)) names.emplace(entry.id.getID(), name);
  return names;
}

bool ModelMap::hasOccluder() const {
  for (const auto& [name, entry] : models_)
    if (entry.occluder) return true;
  return false;
}

bool ModelMap::hasTexturedModel() const {
  for (const auto& [name, entry] : models_)
    if (isTracked(entry) && entry.model.hasTexture()) return true;
  return false;
}

Json::Value ModelMap::getModelPropertiesJson() const {
  Json::Value list(Json::arrayValue);
  for (const auto& [name, entry] : models_) {
    Json::Value json = writeModelProperties(entry);
    json["name"] = name;
    list.append(json);
  }
  return list;
}

// The list starts as null and becomes an array with the first append, unlike the array in
// getModelPropertiesJson. The shapes' bytes are appended in name order.
Json::Value ModelMap::modelsToJson(BinarySerializerOutputStream& stream) const {
  Json::Value list(Json::nullValue);
  for (const auto& [name, entry] : models_) list.append(modelDataToJson(name, entry, stream));
  return list;
}

JsonAndBinaryData ModelMap::getAllModelData() const {
  BinarySerializerOutputStream stream;
  Json::Value json(Json::objectValue);
  // This call fills the stream, so it must come before the answer copies the bytes.
  json["models"] = modelsToJson(stream);
  return makeJsonAndBinaryAnswer(std::move(json), stream);
}

JsonAndBinaryData ModelMap::getModelData(const std::string& name) const {
  // The lookup comes first, so an unknown name throws before anything is serialised.
  const ModelEntry& entry = findOrThrow(name);
  BinarySerializerOutputStream stream;
  Json::Value json = modelDataToJson(name, entry, stream);
  return makeJsonAndBinaryAnswer(std::move(json), stream);
}

// The two vectors run in parallel: ids[i] belongs to models[i], so an entry must be added to both
// or to neither.
RenderModelSet makeRenderModelSet(const ModelMap& models) {
  RenderModelSet set;
  for (const auto& [name, entry] : models)
    if (isTracked(entry)) {
      set.models.push_back(entry.model);
      set.ids.push_back(entry.id);
    }
  return set;
}

// Occluders count here as long as they are enabled, which makes this box at least as large as the
// one for zooming.
ARE::BoundingBox computeModelsBoundingBox(const ModelMap& models) {
  return boxOf(models, [](const ModelEntry& entry) { return entry.enabled; });
}

// With an enabled part, an enabled occluder and an enabled floor marked ignoreForZooming, only the
// part shapes the box.
ARE::BoundingBox computeZoomBoundingBox(const ModelMap& models) {
  return boxOf(models, [](const ModelEntry& e) { return e.enabled && !e.occluder && !e.ignoreForZooming; });
}

}  // namespace KRV
