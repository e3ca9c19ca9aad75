#pragma once

// The process-wide application object: it owns what the SDK has loaded (the
// pipeline set-up of the last tracker configuration), the camera calibration
// service, the plug-in manager and the frame counter. The command worker
// creates it on first use (`the`), loads tracker configurations
// (createTracker), steps one frame at a time (step) and clears it when
// tracking stops.
//
// Every worker of the process uses this one object, each from its own thread,
// so every call of it, and every use of a node pointer it handed out, happens
// under its one lock (getMutex). The object does not take the lock itself:
// its callers hold it for as long as they use what they got (a node list is
// only valid until the next createTracker or clear).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVCameraCalibrationService.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "ApplicationFramework/KRVPluginManager.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

class ActionScope;
class PipelineInterface;
class PipelineSetup;

class KW_EXPORT AbstractApplication {
 public:
  /// The process-wide instance, created thread-safely on the first call.
  static AbstractApplication* the();

  virtual ~AbstractApplication();
  AbstractApplication(const AbstractApplication&) = delete;
  AbstractApplication& operator=(const AbstractApplication&) = delete;

  /// The process-wide lock around every access to the application: loading,
  /// clearing, stepping, node lookups and use, calibration database changes
  /// and plug-in loading. Recursive, so a locked section may call another one
  /// (a command that looks up nodes). Taken after a worker's own mutex where
  /// both are held.
  std::recursive_mutex& getMutex() { return mutex; }

  /// Unloads the tracker, resets the frame counter, removes the temporary
  /// URI schemes and releases the render engine's shared device.
  virtual void clear();
  /// One frame; false without tracker or when the frame failed (logged).
  bool step();
  int32_t getFrameCount() const { return frameCounter; }
  PipelineSetup* getPipelineSetup() const { return pipelineSetup.get(); }
  /// Type name of the first tracker (device) node up to its first '_'.
  std::string getTrackerType() const;
  std::string getDeviceType() const;

  /// Loads a tracker configuration from `text`, or from the file `uri` when
  /// `text` is empty; relative paths resolve against the folder of `uri`
  /// through the scheme "project-dir".
  InitIssueList createTracker(const std::string& uri, const std::string& text);
  PipelineInterface* getPipelineInterface(const std::string& name) const;
  std::vector<PipelineInterface*> getPipelineInterfaces() const;

  bool addCameraCalibrationDB(const std::string& uri);
  bool resetCameraCalibrationDB();
  CameraCalibrationService& getCalibrationService() { return calibrationService; }
  /// The organisation the application belongs to; a Linux process has no
  /// application bundle to take it from, so the text is empty.
  virtual std::string getOrganizationName() const { return std::string(); }
  PluginManager& getPluginManager() { return pluginManager; }

  /// Loads the plug-in libKQ<name>.so from the folder of the SDK library.
  void loadPlugin(const std::string& name);

  /// Expands the pipeline template `uri` with `data` and reads the resulting
  /// document into a new action scope. PM_DUMP_TEMPLATE_PARSER_RESULT, when
  /// set, names a local file the expanded text is also written to.
  ActionScope parseKwtAndLoad(const std::string& uri, const cpptempl::data_map& data);

 protected:
  AbstractApplication();

 private:
  CameraCalibrationService calibrationService;
  int32_t frameCounter = 0;
  PluginManager pluginManager;
  std::unique_ptr<PipelineSetup> pipelineSetup;
  std::recursive_mutex mutex;
};

}  // namespace KRV
