/*
 * Implements the application object that loads a tracker configuration, runs its pipeline frame by
 * frame and unloads it again. createTracker clears the old state, registers the folder for
 * relative paths, reloads the calibrations and then imports the new set-up, which step applies and
 * the lookups read. Without a set-up the lookups return null or empty results and step returns
 * false. The device information is kept separately, in a cache with its own mutex.
 */
#include "ApplicationFramework/KRVAbstractApplication.h"

#include "ApplicationFramework/KRVCameraInfoProvider.h"

#include <clocale>
#include <cstdlib>

#include "ARE/AREDevice.h"
#include "ARE/ARELog.h"
#include "ARE/KRVARELogBridge.h"
#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "Base/KRVException.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "ApplicationFramework/KRVPipelineTemplates.h"
#include "Actions/KRVAction.h"
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "VFSSetup/KRVVFSLogFunction.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSRelativeURLScheme.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVAbstractApplication";

// Without an underscore find returns npos and the whole name is kept; "A_B_C" gives "A".
std::string typeUpToUnderscore(const std::string& type) { return type.substr(0, type.find('_')); }

}  // namespace

AbstractApplication* AbstractApplication::the() {
  static std::unique_ptr<AbstractApplication> instance(new iOSMobileARApplication());
  return instance.get();
}

AbstractApplication::AbstractApplication() : calibrationService("tracking-devices:/MainDevices.json") {
  // Makes the dot the decimal separator for the C number functions of the whole process; under
  // another locale "0.5" could be read as 0.
  std::setlocale(LC_NUMERIC, "C");
  InitIssueList issues;
  getVFSContext(&issues);
  issues.log();
  // A fixed seed gives std::rand the same sequence in each run.
  std::srand(1);
  ARE::setLogFunction(&areLogFunction, nullptr);
  VFS::setLogFunction(&vfsLogFunction, nullptr);
}

AbstractApplication::~AbstractApplication() {
  // The set-up goes before the plug-in manager: its nodes may come from plug-ins.
  pipelineSetup.reset();
}

void AbstractApplication::clear() {
  if (pipelineSetup) {
    // The nodes are cleared and destroyed before the shared device is reset below.
    pipelineSetup->clear();
    pipelineSetup.reset();
  }
  frameCounter = 0;
  // This also removes the "project-dir" scheme, which createTracker registers as temporary for
  // each configuration.
  getVFSContext()->removeTemporarySchemes();
  ARE::Device::reset();
}

bool AbstractApplication::step() {
  // Counts calls, not successes: a frame without a tracker or with an error still raises the
  // number.
  ++frameCounter;
  if (!pipelineSetup) return false;
  try {
    pipelineSetup->apply();
  } catch (const RuntimeException& e) {
    // Only RuntimeException is turned into a log line and false; exceptions of unrelated types
    // reach the caller.
    KRV_LOG(LOG_ERROR, kSource, "%s\n", e.what());
    return false;
  }
  return true;
}

std::string AbstractApplication::getTrackerType() const {
  if (!pipelineSetup || pipelineSetup->getTrackers().empty()) return "";
  // The first tracker is the first entry of the container, in whatever order it keeps them.
  return typeUpToUnderscore(pipelineSetup->getTrackers().begin()->second->getType().getName());
}

std::string AbstractApplication::getDeviceType() const {
  if (!pipelineSetup || pipelineSetup->getDevices().empty()) return "";
  return typeUpToUnderscore(pipelineSetup->getDevices().begin()->second->getType().getName());
}

InitIssueList AbstractApplication::createTracker(const std::string& uri, const std::string& text) {
  InitIssueList issues;
  try {
    std::shared_ptr<VFS::Context> context = getVFSContext(&issues);
    // The old tracker goes before the new one is read, so a failed load leaves no tracker at all.
    // It also has to come before the registration below, because clear removes temporary schemes.
    clear();
    // A configuration given as text may come without a file name; its relative
    // paths then resolve against the working folder.
    const std::string uriText = uri.empty() ? std::string() : VFS::URI(uri).toStringWithoutQuery();
    std::string folder = VFS::getDirectoryPart(uriText);
    if (folder.empty()) folder = "./";
    context->registerScheme("project-dir", std::make_shared<VFS::RelativeURLScheme>(context, folder),
                            VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
    issues.append(calibrationService.reload());
    TrackingConfigFileImporter::Result result = text.empty() ? TrackingConfigFileImporter::loadFromFile(uri)
                                                             : TrackingConfigFileImporter::loadFromString(text, uri);
    issues.append(result.issues);
    // Reached only when the import did not throw; otherwise the set-up stays null and step returns
    // false.
    pipelineSetup = std::move(result.setup);
  } catch (const VFS::SchemeNotFound&) {
    // An unknown scheme reaches the caller with its own type instead of being wrapped like the
    // other VFS errors below.
    throw;
  } catch (const VFS::Exception& e) {
    throw IssueException(98, std::string("Problem registering Scheme: ") + e.what(), uri);
  }
  return issues;
}

PipelineInterface* AbstractApplication::getPipelineInterface(const std::string& name) const {
  if (!pipelineSetup) return nullptr;
  try {
    // The set-up keeps the ownership; the caller gets a bare pointer that ends with the next clear
    // or createTracker.
    return pipelineSetup->getPipelineInterface(name).get();
  } catch (const std::exception& e) {
    KRV_LOG(LOG_ERROR, kSource, "AbstractApplication::getPipelineInterface: Could not get PipelineInterface %s: %s\n",
            name.c_str(), e.what());
    return nullptr;
  }
}

std::vector<PipelineInterface*> AbstractApplication::getPipelineInterfaces() const {
  std::vector<PipelineInterface*> nodes;
  if (!pipelineSetup) return nodes;
  for (const auto& node : pipelineSetup->getPipelineInterfaces()) nodes.push_back(node.get());
  return nodes;
}

bool AbstractApplication::addCameraCalibrationDB(const std::string& uri) { return calibrationService.addDatabase(uri); }

bool AbstractApplication::resetCameraCalibrationDB() {
  calibrationService.clearAddedDatabases();
  return true;
}

void AbstractApplication::loadPlugin(const std::string& name) { pluginManager.loadPluginByName(name, getDLLPath()); }

ActionScope AbstractApplication::parseKwtAndLoad(const std::string& uri, const cpptempl::data_map& data) {
  return loadPipelineTemplate(uri, data);
}

AbstractMobileARApplication::AbstractMobileARApplication() = default;
AbstractMobileARApplication::~AbstractMobileARApplication() = default;

DeviceInfo AbstractMobileARApplication::getDeviceInfo() {
  DeviceInfo info;
  {
    std::lock_guard<std::mutex> lock(deviceInfoMutex);
    // The platform is asked on the first call and again only after resetDeviceInfo.
    if (!deviceInfoCache) deviceInfoCache = queryDeviceInfo();
    // Copied under the lock, so a reset from another thread cannot destroy the cached value during
    // the copy.
    info = *deviceInfoCache;
  }
  // After the platform's cameras those of the loaded plug-ins, asked anew
  // each time (outside the cache's lock): they list what is connected now.
  for (DeviceInfoAvailableCamera& camera : CameraInfoProvider::gatherAll(""))
    info.availableCameras.push_back(std::move(camera));
  return info;
}

void AbstractMobileARApplication::resetDeviceInfo() {
  std::lock_guard<std::mutex> lock(deviceInfoMutex);
  deviceInfoCache.reset();
}

// Fills the cache during construction. In this constructor the virtual queryDeviceInfo already
// resolves to this class's version; called from the base constructor it would not.
iOSMobileARApplication::iOSMobileARApplication() { getDeviceInfo(); }
iOSMobileARApplication::~iOSMobileARApplication() = default;

DeviceInfo iOSMobileARApplication::queryDeviceInfo() { return queryPlatformDeviceInfo(); }

}  // namespace KRV
