#pragma once

// The common base of every node of a loaded tracker configuration: trackers
// derive from TrackerPipelineInterface, image sources from
// DevicePipelineInterface. The type registry creates nodes by type name in the
// category "PipelineInterface"; the importer loads and names them; the
// pipeline setup connects them through their ports, initialises them once and
// applies every enabled node once per frame; the command worker sends them the
// commands it does not handle itself.
//
// Calling order: construction, load(parameters), setName, init once (in graph
// order), then per frame apply while enabled; between frames, from the
// driving thread, commands, attributes, init data, suspend/resume. init and
// apply may run on a graph pool worker (never two calls on one node at once).

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVBase.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Base/KRVTypeFactory.h"
#include "Pipelines/KRVJsonAndBinaryData.h"
#include "Pipelines/KRVPipelineDeviceInfo.h"
#include "Pipelines/KRVPipelineNode.h"

namespace KRV {

class Image;
class ExtrinsicData;
class IntrinsicDataPerspective;
struct JsonCommandDescription;

class KW_EXPORT PipelineInterface : public Base, public Pipeline::Node {
 public:
  PipelineInterface();
  ~PipelineInterface() override;

  /// "tracking-pipelines:" for trackers, "tracking-devices:" for devices.
  virtual std::string getTemplateURIBase() = 0;
  /// Reads the node's configuration; answers the warnings collected.
  virtual InitIssueList load(const Json::Value& parameters) = 0;
  virtual bool init();
  /// One frame's work; false on failure.
  virtual bool apply() = 0;
  virtual void suspend();
  virtual void resume();
  /// Handles "setEnabled" (a JSON boolean, answered with null); every other
  /// command throws CommandNotSupported with the node's name.
  virtual Json::Value processJsonCommand(const JsonCommandDescription& command);
  /// Always throws CommandNotSupported with the node's name.
  virtual JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command);
  virtual bool getAttribute(const std::string& name, std::string* value) const = 0;
  virtual bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) = 0;
  virtual bool readInitData(const std::string& uri);
  virtual bool writeInitData(const std::string& uri);
  virtual bool resetInitData();
  virtual std::shared_ptr<Image> getImage() = 0;
  virtual std::shared_ptr<ExtrinsicData> getExtrinsicData() = 0;
  virtual std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() = 0;
  const std::string& getName() const override;
  void setName(const std::string& name) override;

  /// getTemplateURIBase() + type name + "/" + base type name + ".kwt".
  std::string getTemplateURI();
  /// The registered type name up to its first "_" ("ModelTracker_v1" gives "ModelTracker").
  std::string getBaseTypeName();
  /// Read on pool workers while the driving thread may set it: atomic.
  bool isEnabled() const { return enabled_.load(std::memory_order_acquire); }
  void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_release); }
  /// Null for a disabled node, without asking it.
  Json::Value getTrackingStateJson();

 protected:
  virtual Json::Value getTrackingStateJsonInternal() = 0;

 private:
  std::string name_;
  std::atomic<bool> enabled_{true};
};

class KW_EXPORT TrackerPipelineInterface : public PipelineInterface {
 public:
  ~TrackerPipelineInterface() override;
  std::string getTemplateURIBase() override;
  /// Called on every tracker when the host reports a new device orientation.
  virtual void setDeviceOrientation(int orientation);
};

class KW_EXPORT DevicePipelineInterface : public PipelineInterface {
 public:
  /// Registers the output "deviceInfo".
  DevicePipelineInterface();
  ~DevicePipelineInterface() override;
  std::string getTemplateURIBase() override;
  /// "fieldOfView" ("wide") and "imageSource.enabled" ("true"/"false").
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// "fieldOfView": only "wide" (other values add issue 705);
  /// "imageSource.enabled": JSON text converted to a boolean.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// The same object on every call; also behind the output "deviceInfo".
  std::shared_ptr<Pipeline::DeviceInfo> getDeviceInfo();

 protected:
  /// Copies into the node's own description object, which stays the same.
  void setDeviceInfo(const Pipeline::DeviceInfo& info);

 private:
  std::shared_ptr<Pipeline::DeviceInfo> deviceInfo_;
};

/// "tracked" for 0, "critical" for 1, "lost" for every other value.
KW_EXPORT std::string trackingStateToString(int state);

namespace Pipeline {
namespace AutoConnect {
namespace Keys {
KW_EXPORT extern const std::string image;
KW_EXPORT extern const std::string imageDisplay;
KW_EXPORT extern const std::string intrinsic;
KW_EXPORT extern const std::string intrinsicDisplay;
KW_EXPORT extern const std::string extrinsicSlam;
KW_EXPORT extern const std::string calibratedDepthImage;
KW_EXPORT extern const std::string multiViewFrame;
KW_EXPORT extern const std::string deviceInfo;
}  // namespace Keys
/// The eight keys above, in that order: the ports the pipeline setup connects
/// from devices to trackers when a configuration has no "graph".
KW_EXPORT const std::vector<std::string>& allKeys();
}  // namespace AutoConnect

namespace OutputKeys {
KW_EXPORT extern const std::string worldFromCameraTransform;
KW_EXPORT extern const std::string debugImage;
KW_EXPORT extern const std::string imageDisplay;
KW_EXPORT extern const std::string mappedTexture;
KW_EXPORT extern const std::string imageLineModel;
}  // namespace OutputKeys
}  // namespace Pipeline

namespace CategoryTraits {
template <>
KW_EXPORT const char* getCategory<PipelineInterface>();
}  // namespace CategoryTraits

namespace TypeFactory {
/// TypeFactory::create() in the category "PipelineInterface"; null also when
/// the object is no PipelineInterface.
KW_EXPORT std::unique_ptr<PipelineInterface> createPipelineInterface(const std::string& typeName);
/// createPipelineInterface(Detail::trackerTypeName(type, version)).
KW_EXPORT std::unique_ptr<PipelineInterface> createTracker(const std::string& type, int version);
}  // namespace TypeFactory

}  // namespace KRV
