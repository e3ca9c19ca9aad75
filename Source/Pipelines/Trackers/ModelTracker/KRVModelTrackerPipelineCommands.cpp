// The anchor's command backends: every operation takes the mutex that also
// guards the tracking step, forwards to the pipeline and lets exceptions
// pass (the lock guard releases the mutex on the way out).
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV {

// Unlike the soft and hard reset, this does not wait for a pending background task or drop the
// last result and the pose smoothing; it only empties the line-model caches.
void ModelTrackerPipelineAsync::resetHypotheses() {
  locked([](ModelTrackerPipeline& p) { p.resetHypotheses(); });
}

// The mutex is a plain std::mutex, which a thread must not lock twice. The lambdas here may
// therefore call the pipeline but not another method of this class.
void ModelTrackerPipelineAsync::setWorkSpaces(const std::vector<WorkSpace::Definition>& definitions) {
  locked([&](ModelTrackerPipeline& p) { p.setWorkSpaces(definitions); });
}

void ModelTrackerPipelineAsync::setBoundingBoxProvider(const JsonAndBinaryDataCommandDescription& command) {
  locked([&](ModelTrackerPipeline& p) { p.setBoundingBoxProvider(command); });
}

void ModelTrackerPipelineAsync::setImageProvider(const JsonAndBinaryDataCommandDescription& command) {
  locked([&](ModelTrackerPipeline& p) { p.setImageProvider(command); });
}

// The whole file operation runs under the lock, so a tracking step that needs the mutex waits
// until it has finished.
void ModelTrackerPipelineAsync::readInitData(const std::string& uri, const ModelTrackerConfig& config) {
  locked([&](ModelTrackerPipeline& p) { p.readInitData(uri, config); });
}

void ModelTrackerPipelineAsync::writeInitData(const std::string& uri, const ModelTrackerConfig& config) {
  locked([&](ModelTrackerPipeline& p) { p.writeInitData(uri, config); });
}

void ModelTrackerPipelineAsync::resetInitData() {
  locked([](ModelTrackerPipeline& p) { p.resetInitData(); });
}

// Reading stays inside the lock because it changes pipeline data that a tracking step may be
// using.
void ModelTrackerPipelineAsync::readLineModelData(const std::string& uri) {
  locked([&](ModelTrackerPipeline& p) { p.readLineModelData(uri); });
}

void ModelTrackerPipelineAsync::writeLineModelData(const std::string& uri) {
  locked([&](ModelTrackerPipeline& p) { p.writeLineModelData(uri); });
}

// The lambda returns by value, so the caller gets its own string, which later steps cannot change
// once the mutex is released.
std::string ModelTrackerPipelineAsync::getInitData() {
  return locked([](ModelTrackerPipeline& p) { return p.getInitData(); });
}

// The bytes are not copied here, so the caller has to keep the buffer alive until the call
// returns.
void ModelTrackerPipelineAsync::setInitData(const uint8_t* data, std::size_t size) {
  locked([&](ModelTrackerPipeline& p) { p.setInitData(data, size); });
}

SimilarityTransform ModelTrackerPipelineAsync::getWorldScaleTransform() {
  return locked([](ModelTrackerPipeline& p) { return p.getWorldScaleTransform(); });
}

// Each getter locks for itself. A caller that reads the world scale transform and then the
// bounding box may get values from before and after a tracking step.
ARE::BoundingBox ModelTrackerPipelineAsync::getBoundingBox() {
  return locked([](ModelTrackerPipeline& p) { return p.getBoundingBox(); });
}

JsonAndBinaryData ModelTrackerPipelineAsync::getQualityGrid() {
  // The conversion is part of the lambda, so the grid is turned into its answer before another
  // thread can change the pipeline.
  return locked([](ModelTrackerPipeline& p) { return p.getQualityGrid().toJsonAndBinary(); });
}

void ModelTrackerPipelineAsync::setModelPropertiesForAll(const ModelPropertiesUpdate& properties,
                                                         InitIssueList& issues) {
  locked([&](ModelTrackerPipeline& p) { p.setModelPropertiesForAll(properties, issues); });
}

// One lock covers the whole list, so no tracking step runs between two entries and sees only part
// of the update.
void ModelTrackerPipelineAsync::setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties,
                                                           InitIssueList& issues) {
  locked([&](ModelTrackerPipeline& p) { p.setMultipleModelProperties(properties, issues); });
}

void ModelTrackerPipelineAsync::setModelProperties(const NamedModelPropertiesUpdate& properties,
                                                   InitIssueList& issues) {
  locked([&](ModelTrackerPipeline& p) { p.setModelProperties(properties, issues); });
}

Json::Value ModelTrackerPipelineAsync::getModelProperties() {
  return locked([](ModelTrackerPipeline& p) { return p.getModelProperties(); });
}

// Loading the model, checking the bounding box and emptying the line-model caches happen under one
// lock, so no step renders the new scene with old line models. A large model delays tracking for
// as long as it loads.
std::string ModelTrackerPipelineAsync::addModel(const NamedModelPropertiesUpdate& properties, double metric,
                                                InitIssueList& issues) {
  return locked([&](ModelTrackerPipeline& p) { return p.addModel(properties, metric, issues); });
}

std::vector<std::pair<std::string, std::string>> ModelTrackerPipelineAsync::addModelData(
    const Json::Value& param, const void* data, std::size_t size, double metric, InitIssueList& issues) {
  return locked([&](ModelTrackerPipeline& p) { return p.addModelData(param, data, size, metric, issues); });
}

void ModelTrackerPipelineAsync::removeAllModels() {
  locked([](ModelTrackerPipeline& p) { p.removeAllModels(); });
}

void ModelTrackerPipelineAsync::removeModel(const std::string& name) {
  locked([&](ModelTrackerPipeline& p) { p.removeModel(name); });
}

JsonAndBinaryData ModelTrackerPipelineAsync::getAllModelData() {
  return locked([](ModelTrackerPipeline& p) { return p.getAllModelData(); });
}

JsonAndBinaryData ModelTrackerPipelineAsync::getModelData(const std::string& name) {
  return locked([&](ModelTrackerPipeline& p) { return p.getModelData(name); });
}

std::string ModelTrackerPipelineAsync::getModelURI() {
  return locked([](ModelTrackerPipeline& p) { return p.getModelURI(); });
}

// Clearing the scene and loading the new model share one lock, so a tracking step cannot fall in
// between and find the scene empty.
void ModelTrackerPipelineAsync::setModelURI(const std::string& uri, double metric, InitIssueList& issues) {
  locked([&](ModelTrackerPipeline& p) { p.setModelURI(uri, metric, issues); });
}

bool ModelTrackerPipelineAsync::hasTexturedModel() {
  return locked([](ModelTrackerPipeline& p) { return p.hasTexturedModel(); });
}

}  // namespace KRV
