#include "ModelTracker/KRVModelTrackerPipeline.h"

#include <ctime>
#include <utility>

#include "ARE/AREDevice.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorExternal.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "Managers/KRVAutoInitManager.h"
#include "ModelTracker/KRVTrackingParameters.h"
#include "ModelTracker/KRVInitDataNames.h"
#include "Rendering/KRVBoundingBoxPlausibility.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerPipeline";
constexpr int kCouldNotLoadFile = 301;

}  // namespace

std::unique_ptr<EdgeAndDepthTracking::CorrespondencyCreator> makeCorrespondencyCreator(
    const ModelTrackerPipeline& pipeline, const ModelTrackerConfig& config) {
  if (config.useExternalEdgeShader)
    return std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorExternal>(pipeline.getImageProvider(),
                                                                                pipeline.getBoundingBoxProvider());
  return std::make_unique<EdgeAndDepthTracking::CorrespondencyCreatorRendering>();
}

ModelTrackerPipeline::ModelTrackerPipeline(const ModelTrackerConfig& config, std::shared_ptr<ModelCache> modelCache,
                                           InitIssueList& issues)
    : scene(std::make_shared<ModelMap>()),
      modelCache(std::move(modelCache)),
      boundingBoxProvider(std::make_shared<ExternalRendering::BoundingBoxProvider>()),
      imageProvider(std::make_shared<ExternalRendering::ImageProvider>()),
      // The providers above exist by now, so the re-initialisation's creator
      // can take them. The configuration always holds auto-init settings
      // (an empty section when absent), so every pipeline has a manager.
      reinitialization(makeCorrespondencyCreator(*this, config),
                       std::make_unique<AutoInitManager>(scene, config.autoInit)),
      initialValidation(),
      rendersLineModels(!config.useExternalEdgeShader),
      preparedLineModelSettings(makeEdgeTrackingParameters(config)) {
  // A creator of its own: the tracking cache and the re-initialisation
  // cache create line models on different threads.
  edgeTracker.setCreator(makeCorrespondencyCreator(*this, config));
  loadModels(config, issues);
  readConfiguredData(config);
}

ModelTrackerPipeline::~ModelTrackerPipeline() = default;

void ModelTrackerPipeline::prepareRendering() {
  // Nothing to render yet: a tracker started without models must not bring
  // up the graphics driver.
  if (!rendersLineModels || scene->getModelIDs().empty()) return;
  // A device that cannot be made is not kept: the first render tries again
  // and reports the failure as it would without this call.
  try {
    ARE::Device::get();
  } catch (...) {
    return;
  }
  // The first frame's search renders through the re-initialisation
  // creator, later frames through the tracking one: each has renderers of
  // its own.
  try {
    reinitialization.prepareLineModels(*scene, preparedLineModelSettings);
    edgeTracker.prepareLineModels(*scene, preparedLineModelSettings);
  } catch (...) {
  }
}

void ModelTrackerPipeline::loadModels(const ModelTrackerConfig& config, InitIssueList& issues) {
  for (const NamedModelPropertiesUpdate& model : config.models) {
    try {
      scene->addModelAndGetName(model, *modelCache, issues);
    } catch (const CouldNotLoadModelException& e) {
      throw IssueException(static_cast<kwErrorCode>(kCouldNotLoadFile),
                           "Could not load file " + e.uri + " : " + e.reason, e.uri);
    }
    checkBoundingBoxPlausibility(*scene, issues, config.metric);
    // Line models made for the previous model set no longer fit.
    edgeTracker.reset();
    reinitialization.resetCorrespondences();
  }
}

void ModelTrackerPipeline::readConfiguredData(const ModelTrackerConfig& config) {
  // A configuration may name data that was never written; the tracker then
  // starts without it.
  if (!config.initDataURI.empty()) {
    try {
      readInitData(config.initDataURI, config);
    } catch (const BinarySerializerUtils::FileNotFoundException& e) {
      KRV_LOG(LOG_WARNING, kSource, "ModelTracker_v1::load: %s\n", e.what());
    }
  }
  if (!config.lineModelDataURI.empty()) {
    try {
      readLineModelData(config.lineModelDataURI);
    } catch (const BinarySerializerUtils::FileNotFoundException& e) {
      KRV_LOG(LOG_WARNING, kSource, "ModelTracker_v1::load: %s\n", e.what());
    }
  }
  if (config.workspace) reinitialization.startAutoInit(*config.workspace);
}

void ModelTrackerPipeline::writeInitData(const std::string& uri, const ModelTrackerConfig& config) {
  const std::string stampedUri = makeStampedInitDataUri(uri, std::time(nullptr));
  KRV_LOG(LOG_DEBUG, kSource, "ModelTrackerPipeline::writeInitData: writing init data to %s\n", stampedUri.c_str());
  // The line models go first: when they cannot be written, no init data
  // file appears without its companion.
  if (config.lineModelPersistence) edgeTracker.writeCache(makeLineModelDataUri(stampedUri));
  reinitialization.writeDOTs(stampedUri);
}

void ModelTrackerPipeline::readInitData(const std::string& uri, const ModelTrackerConfig& config) {
  reinitialization.readDOTs(uri);
  if (config.lineModelPersistence) readLineModelData(makeLineModelDataUri(uri));
}

void ModelTrackerPipeline::resetInitData() { reinitialization.resetInitData(); }

void ModelTrackerPipeline::writeLineModelData(const std::string& uri) const { edgeTracker.writeCache(uri); }

void ModelTrackerPipeline::readLineModelData(const std::string& uri) {
  const std::vector<uint32_t> activeModelIDs = scene->getModelIDs();
  reinitialization.readCorrespondenceCache(uri, activeModelIDs);
  edgeTracker.readCache(uri, activeModelIDs);
}

std::string ModelTrackerPipeline::getInitData() { return reinitialization.writeDOTsToData(); }

void ModelTrackerPipeline::setInitData(const uint8_t* data, std::size_t size) {
  reinitialization.readDOTsFromData(data, size);
}

}  // namespace KRV
