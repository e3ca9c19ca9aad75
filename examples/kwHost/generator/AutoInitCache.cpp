/*
 * Runs configuration parsing, model loading and auto-init learning once, ahead of any tracker, so
 * that the manager's cache file is already on disk. The parsed workspace and models feed the
 * manager, which names the file and learns; the result is returned only if templates and file are
 * both there. The temporary URI scheme has to be registered before the first project URI is
 * resolved.
 */
#include "AutoInitCache.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "FileIO/KRVFileSystemUtils.h"
#include "Managers/KRVAutoInitManager.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace KRV::Demo {

AutoInitCacheResult writeAutoInitCache(const Json::Value& parameters, const std::filesystem::path& projectFolder) {
  const auto start = std::chrono::steady_clock::now();
  // The configuration's URIs resolve as when the worker loads it from that folder.
  std::shared_ptr<VFS::Context> context = getVFSContext();
  // The absolute path makes a relative projectFolder count from the current directory. The
  // Temporary lifetime ties the scheme to removeTemporarySchemes() below.
  context->registerScheme(
      "project-dir",
      std::make_shared<VFS::RelativeURLScheme>(context, "file:" + std::filesystem::absolute(projectFolder).string() + "/"),
      VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});

  const auto [config, issues] = ModelTrackerConfig::parseModelTrackerConfig(parameters, ModelTrackerConfig());
  if (!config.workspace || config.workspace->empty()) throw std::runtime_error("the configuration has no workspace");
  if (!config.autoInit.cacheResults) throw std::runtime_error("the configuration does not cache its templates");
  auto models = std::make_shared<ModelMap>();
  ModelCache cache;
  InitIssueList modelIssues;
  for (const NamedModelPropertiesUpdate& model : config.models) models->addModel(model, cache, modelIssues);

  AutoInitManager manager(models, config.autoInit);
  AutoInitCacheResult result;
  // Asking the manager for the name gives the path before learning, so the same file can be
  // cleared first and looked for afterwards.
  result.uri = manager.getCacheFileName(*config.workspace);
  FileSystemUtils::createDirectories(FileSystemUtils::getDirectory(result.uri));
  // Learned anew each time: the name does not change with the learning code.
  std::filesystem::remove(FileSystemUtils::toPhysicalPath(result.uri));
  manager.learn(*config.workspace);
  const auto container = manager.getAutoInitTracker()->getTemplateContainer();
  if (manager.getState() != AutoInitManager::READY || !container)
    throw std::runtime_error("no auto-init templates were learned");
  result.templates = container->getNumberOfTemplates();
  // The earlier file was removed before learning, so one found here comes from this run.
  if (!FileSystemUtils::exists(FileSystemUtils::toPhysicalPath(result.uri)))
    throw std::runtime_error("the auto-init cache " + result.uri + " was not written");
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  context->removeTemporarySchemes();
  return result;
}

}  // namespace KRV::Demo
