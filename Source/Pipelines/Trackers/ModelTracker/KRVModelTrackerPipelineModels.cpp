// The pipeline's side of the model tracker's commands: the model operations
// on the scene and the queries the attributes and commands answer from, the
// providers of the external edge shader and the workspaces. Line models are
// rendered from the scene, so every change of what the models look like
// empties both line-model caches.
#include <exception>

#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "Rendering/KRVBoundingBoxPlausibility.h"
#include "Rendering/KRVProviderHandleCommand.h"

namespace KRV {

namespace {

/// Runs a property update of the scene and empties the caches when it
/// reports a change that affects rendering. A failing update may have
/// applied earlier entries already, so the caches are emptied then too.
template <typename Update, typename Clear>
void applyPropertyUpdate(Update&& update, Clear&& clear) {
  bool changed = false;
  try {
    changed = update();
  } catch (...) {
    clear();
    throw;
  }
  if (changed) clear();
}

}  // namespace

void ModelTrackerPipeline::clearLineModels() {
  edgeTracker.reset();
  reinitialization.resetCorrespondences();
}

void ModelTrackerPipeline::resetHypotheses() { clearLineModels(); }

void ModelTrackerPipeline::setWorkSpaces(const std::vector<WorkSpace::Definition>& definitions) {
  reinitialization.startAutoInit(definitions);
}

void ModelTrackerPipeline::setBoundingBoxProvider(const JsonAndBinaryDataCommandDescription& command) {
  ExternalRendering::setProviderHandle(*boundingBoxProvider, command);
}

void ModelTrackerPipeline::setImageProvider(const JsonAndBinaryDataCommandDescription& command) {
  ExternalRendering::setProviderHandle(*imageProvider, command);
}

ARE::BoundingBox ModelTrackerPipeline::getBoundingBox() const { return computeModelsBoundingBox(*scene); }

void ModelTrackerPipeline::setModelPropertiesForAll(const ModelPropertiesUpdate& properties, InitIssueList& issues) {
  applyPropertyUpdate([&] { return scene->setModelPropertiesForAll(properties, *modelCache, issues); },
                      [this] { clearLineModels(); });
}

void ModelTrackerPipeline::setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties,
                                                      InitIssueList& issues) {
  applyPropertyUpdate([&] { return scene->setMultipleModelProperties(properties, *modelCache, issues); },
                      [this] { clearLineModels(); });
}

void ModelTrackerPipeline::setModelProperties(const NamedModelPropertiesUpdate& properties, InitIssueList& issues) {
  applyPropertyUpdate([&] { return scene->setModelProperties(properties, *modelCache, issues); },
                      [this] { clearLineModels(); });
}

Json::Value ModelTrackerPipeline::getModelProperties() const { return scene->getModelPropertiesJson(); }

std::string ModelTrackerPipeline::addModel(const NamedModelPropertiesUpdate& properties, double metric,
                                           InitIssueList& issues) {
  // A model that cannot be loaded is not added, so the caches still fit.
  std::string name = scene->addModelAndGetName(properties, *modelCache, issues);
  checkBoundingBoxPlausibility(*scene, issues, metric);
  clearLineModels();
  return name;
}

std::vector<std::pair<std::string, std::string>> ModelTrackerPipeline::addModelData(const Json::Value& param,
                                                                                    const void* data,
                                                                                    std::size_t size, double metric,
                                                                                    InitIssueList& issues) {
  std::vector<std::pair<std::string, std::string>> added;
  try {
    added = scene->addModelData(param, data, size, issues);
  } catch (...) {
    // The models before the failing entry stay in the scene.
    clearLineModels();
    throw;
  }
  checkBoundingBoxPlausibility(*scene, issues, metric);
  clearLineModels();
  return added;
}

void ModelTrackerPipeline::removeAllModels() {
  scene->clear();
  clearLineModels();
}

void ModelTrackerPipeline::removeModel(const std::string& name) {
  scene->removeModel(name);
  clearLineModels();
}

JsonAndBinaryData ModelTrackerPipeline::getAllModelData() const { return scene->getAllModelData(); }

JsonAndBinaryData ModelTrackerPipeline::getModelData(const std::string& name) const {
  return scene->getModelData(name);
}

std::string ModelTrackerPipeline::getModelURI() const { return scene->getModelURI(); }

void ModelTrackerPipeline::setModelURI(const std::string& uri, double metric, InitIssueList& issues) {
  scene->clear();
  clearLineModels();
  NamedModelPropertiesUpdate properties;
  properties.uri = uri;
  // A model that cannot be loaded leaves the scene empty.
  scene->addModelAndGetName(properties, *modelCache, issues);
  checkBoundingBoxPlausibility(*scene, issues, metric);
  clearLineModels();
}

}  // namespace KRV
