/*
 * Runs the tracking pipeline held by the shared AbstractApplication for a host: it takes commands
 * as JSON text, steps the pipeline and turns node outputs into events for the host's listeners.
 * Queued commands are parsed in the push methods and come back through the execute methods; a
 * synchronous worker can also run a command directly or pump its queues with runOnceSync. Both
 * ways end in processJsonCommand or processJsonAndBinaryCommand, which offer a command to the
 * nodes until one knows it. runOnce makes one step, copies the outputs into an EventSet and queues
 * that set. The application's set-up is guarded by its recursive mutex; where the worker mutex is
 * needed too, it is taken first.
 */
#include "Worker/kwWorker.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "DataBases/KRVCalibratedImage.h"
#include "Devices/KRVDeviceDepthImageInterface.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "PlatformUtils/KRVPlatformUtils.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "Base/KRVStringUtils.h"
#include "VFS/VFSScheme.h"
#include "Handles/kwCalibratedImageWrapper.h"
#include "Handles/kwExtrinsicDataWrapper.h"
#include "Handles/kwHandleCasts.h"
#include "Handles/kwImageWrapper.h"
#include "Handles/kwIntrinsicDataWrapper.h"
#include "Handles/kwSimilarityTransformWrapper.h"

namespace KRV {
namespace kwSDK {

namespace {

constexpr const char* kSource = "Source/kwSDK/kwWorker";
using ApplicationLock = std::lock_guard<std::recursive_mutex>;

// The parsed commands the worker queues.
class JsonPayload : public CommandPayload {
 public:
  explicit JsonPayload(JsonCommandDescription description) : command(std::move(description)) {}
  const std::string& getName() const override { return command.name; }
  JsonCommandDescription command;
};

// Keeps the node name beside the command because makeBinaryCommand does not carry it over. The
// block is held as the host's pointer, so the host's memory must stay valid until the queued
// command has run.
class BinaryPayload : public CommandPayload {
 public:
  BinaryPayload(std::optional<std::string> node, JsonAndBinaryDataCommandDescription description)
      : nodeName(std::move(node)), command(std::move(description)) {}
  const std::string& getName() const override { return command.name; }
  std::optional<std::string> nodeName;
  JsonAndBinaryDataCommandDescription command;
};

JsonAndBinaryDataCommandDescription makeBinaryCommand(const JsonCommandDescription& parsed, const void* block,
                                                      uint32_t size) {
  // Only the pointer and the size of the block are taken over; no bytes are copied here. The
  // parsed node name is left out, so callers pass it on separately.
  JsonAndBinaryDataCommandDescription command;
  command.name = parsed.name;
  command.param = parsed.param;
  command.data = block;
  command.dataSize = size;
  return command;
}

std::string joinTexts(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    // The comma depends on the text gathered so far, not on the position: "a" and "b" give "a,b",
    // while an empty first text followed by "b" gives just "b".
    if (!joined.empty()) joined += ",";
    joined += text;
  }
  return joined;
}

std::string joinNodeNames(const std::vector<PipelineInterface*>& nodes) {
  std::string names;
  for (const PipelineInterface* node : nodes) {
    if (!names.empty()) names += ",";
    names += node->getName();
  }
  return names;
}

// Parameters of the worker commands, read with the converting getters; a
// wrong type becomes the parameter error of the key.
template <typename T>
T readParameter(const Json::Value& param, const std::string& key) {
  // The const operator[] adds no member and yields a null value for a missing key, so a missing
  // key takes the same path through the conversion as an explicit null.
  const Json::Value& value = param[key];
  try {
    return JsonUtils::getConvertedOrThrow<T>(value);
  } catch (const JsonUtils::JsonParsingWrongType&) {
    throw ParameterWrongType<T>(key, value);
  }
}

template <typename T>
T readParameter(const Json::Value& param, const std::string& key, const T& fallback) {
  const Json::Value& value = param[key];
  // The fallback covers a missing key and an explicit null only. A value that is present but
  // cannot be converted still raises the parameter error.
  if (value.isNull()) return fallback;
  return readParameter<T>(param, key);
}

// Every device, then every tracker, each group in name order.
template <typename F>
void forEachDeviceThenTracker(PipelineSetup* setup, F&& f) {
  // Without a set-up there is nothing to visit, so callers need no check of their own before a
  // tracker exists.
  if (setup == nullptr) return;
  for (const auto& device : setup->getDevices()) f(device.second.get());
  for (const auto& tracker : setup->getTrackers()) f(tracker.second.get());
}

void setOrientation(PipelineInterface* node, int32_t mode) {
  // Nodes that are not trackers are passed over silently, which lets a caller hand in any node.
  if (auto* tracker = dynamic_cast<TrackerPipelineInterface*>(node)) tracker->setDeviceOrientation(mode);
}

OptionalJsonText errorText(const std::optional<CommandError>& error) {
  return error ? OptionalJsonText(error->json) : OptionalJsonText();
}

}  // namespace

Worker::Worker(bool synchronous) : WorkerCore(synchronous) { application_ = AbstractApplication::the(); }

// stop comes first, while the Worker's own members, such as the node listener tables, still exist;
// they are destroyed once this body ends. The handlers are needed because an exception leaving a
// destructor ends the process. The calibration databases are reset in a separate try block, so a
// failing stop does not prevent it.
Worker::~Worker() {
  try {
    stop();
  } catch (const std::exception& e) {
    KRV_LOG(LOG_ERROR, kSource, "An exception occurred: %s\n", e.what());
  } catch (...) {
    KRV_LOG(LOG_ERROR, kSource, "An exception of unknown type occurred\n");
  }
  try {
    // Databases added through this worker do not outlive it.
    ApplicationLock lock(application_->getMutex());
    application_->resetCameraCalibrationDB();
  } catch (const std::exception& e) {
    KRV_LOG(LOG_ERROR, kSource, "An exception occurred: %s\n", e.what());
  }
}

// The nodes are suspended while the set-up still holds them; after clear there would be none left
// to suspend. One lock spans both steps, so no other holder of the application lock sees the state
// between them.
void Worker::releasePipeline() {
  ApplicationLock lock(application_->getMutex());
  forEachDeviceThenTracker(application_->getPipelineSetup(), [](PipelineInterface* node) { node->suspend(); });
  application_->clear();
}

bool Worker::pushJsonCommand(const char* text, kwJsonCommandCallback callback, void* clientData) {
  // Only the text is logged, at DEBUG; binary blocks never are.
  if (text != nullptr) KRV_LOG(LOG_DEBUG, kSource, "Received JsonCommand: %s", text);
  // The text is parsed on the calling thread, before queueing, so the host may free its string
  // once this returns. A null text is not logged but does reach the parser.
  enqueue(JsonCommandRecord{std::make_unique<JsonPayload>(JsonCommandDescription::parse(text)), callback, clientData});
  return true;
}

bool Worker::pushJsonAndBinaryCommand(const char* text, const void* block, uint32_t size,
                                      kwJsonAndBinaryCommandCallback callback, void* clientData) {
  if (text != nullptr) KRV_LOG(LOG_DEBUG, kSource, "Received JsonAndBinaryCommand: %s", text);
  JsonCommandDescription parsed = JsonCommandDescription::parse(text);
  // The node name travels in the payload next to the command, and executeJsonAndBinaryCommand
  // hands both on together.
  auto payload = std::make_unique<BinaryPayload>(parsed.nodeName, makeBinaryCommand(parsed, block, size));
  enqueue(JsonAndBinaryCommandRecord{std::move(payload), callback, clientData});
  return true;
}

Json::Value Worker::executeJsonCommand(const CommandPayload& command) {
  // The unchecked cast relies on pushJsonCommand, which wraps its commands in a JsonPayload. A
  // payload of another class in that queue would be undefined behaviour.
  return processJsonCommand(static_cast<const JsonPayload&>(command).command);
}

BinaryResult Worker::executeJsonAndBinaryCommand(const CommandPayload& command) {
  const auto& payload = static_cast<const BinaryPayload&>(command);
  JsonAndBinaryData data = processJsonAndBinaryCommand(payload.command, payload.nodeName);
  BinaryResult result;
  result.json = std::move(data.json);
  // The block moves on as a raw pointer without a copy. It is an array to be released with
  // delete[], as processJsonAndBinaryCommandSync does when there is no callback.
  result.block = data.data;
  result.size = data.dataSize;
  return result;
}

// --- Command execution -------------------------------------------------------

std::vector<PipelineInterface*> Worker::selectNodes(const std::string& nodeName) const {
  // An empty name selects all nodes, in the application's order, and a given name selects one node
  // or none. An empty result is how callers learn that the node or the whole pipeline is missing.
  // Call it with the application lock held and use the raw pointers only under that lock, since
  // another thread may replace the set-up.
  if (nodeName.empty()) return application_->getPipelineInterfaces();
  std::vector<PipelineInterface*> nodes;
  if (PipelineInterface* node = application_->getPipelineInterface(nodeName)) nodes.push_back(node);
  return nodes;
}

Json::Value Worker::processJsonCommand(const JsonCommandDescription& command) {
  const std::optional<std::string>& nodeName = command.nodeName;
  // A frame step takes the worker mutex before the application lock, so it
  // runs before the lock is taken here.
  if (!nodeName && command.name == "runTrackingOnce") {
    // runOnce locks the worker mutex, a plain std::mutex, so this command must not be executed by
    // a thread that already holds it.
    if (!runOnce()) throw CommandInternalProblem("runTrackingOnce failed");
    return Json::Value();
  }
  ApplicationLock lock(application_->getMutex());
  try {
    std::vector<PipelineInterface*> targets;
    // An absent node name and an empty one differ here. Without a name, "pauseTracking" is a
    // worker command; with the name "" it skips the worker's list and is offered to all nodes
    // instead.
    if (nodeName) {
      targets = selectNodes(*nodeName);
      if (targets.empty()) {
        if (!nodeName->empty()) throw CommandException(kwErrorCode_NodeNotFound, *nodeName, "");
        throw CommandException(406, "", "Tracker not allocated");
      }
    } else {
      // These names run without target nodes, so createTracker works while the pipeline is still
      // empty. runWorkerCommand treats a name that none of its branches match as resetInitData, so
      // a name added here needs its own branch there.
      static const char* const kWorkerCommands[] = {
          "runTracking",  "pauseTracking",           "runTrackingOnce", "setTargetFPS",   "setDeviceOrientation",
          "createTracker", "createTrackerFromString", "readInitData",    "writeInitData", "resetInitData"};
      const std::string& name = command.name;
      if (std::find(std::begin(kWorkerCommands), std::end(kWorkerCommands), name) != std::end(kWorkerCommands)) {
        return runWorkerCommand(command);
      }
      targets = application_->getPipelineInterfaces();
      if (targets.empty()) throw CommandException(406, "", "Tracker not allocated");
    }
    // The two attribute commands are answered here from the nodes' getAttribute and setAttribute
    // and do not reach a node's processJsonCommand. This holds for a named node as well as for all
    // nodes.
    if (command.name == "getAttribute") return getAttributeCommand(command.param, targets);
    if (command.name == "setAttribute") return setAttributeCommand(command.param, targets);
    return forwardToNodes(command, targets);
  } catch (const ParameterException& e) {
    // Parameter and scheme errors get their command form in one place, whichever branch above
    // raised them. Other exceptions pass through to the caller unchanged.
    throw CommandInvalidParameter(e);
  } catch (const VFS::SchemeNotFound& e) {
    // An unknown scheme "foo" with "a" and "b" available yields the text "foo :: a,b".
    throw CommandException(116, e.getSchemeName() + " :: " + joinTexts(e.getAvailableSchemes()), e.what());
  }
}

Json::Value Worker::forwardToNodes(const JsonCommandDescription& command,
                                   const std::vector<PipelineInterface*>& nodes) {
  for (PipelineInterface* node : nodes) {
    try {
      // The first node that does not throw CommandNotSupported decides the result, even if its
      // answer is null. Any other exception ends the search at once, so later nodes are not tried
      // after a real failure.
      return node->processJsonCommand(command);
    } catch (const CommandNotSupported&) {
      // The next node may know the command.
    }
  }
  throw CommandNotSupported(joinNodeNames(nodes));
}

Json::Value Worker::getAttributeCommand(const Json::Value& param, const std::vector<PipelineInterface*>& nodes) {
  const std::string att = readParameter<std::string>(param, "att");
  for (PipelineInterface* node : nodes) {
    std::string value;
    // The first node that knows the attribute answers, so when two nodes share an attribute name
    // the earlier one hides the later. To reach the later one, the command has to name the node.
    if (node->getAttribute(att, &value)) {
      Json::Value answer(Json::objectValue);
      answer["param"] = att;
      answer["value"] = value;
      return answer;
    }
  }
  throw CommandParameterValueNotSupported("param.att", att, joinNodeNames(nodes));
}

Json::Value Worker::setAttributeCommand(const Json::Value& param, const std::vector<PipelineInterface*>& nodes) {
  const std::string att = readParameter<std::string>(param, "att");
  const std::string val = readParameter<std::string>(param, "val");
  InitIssueList issues;
  for (PipelineInterface* node : nodes) {
    // Setting stops at the first node that accepts the attribute; later nodes keep their value.
    // The issue list is shared by all attempts, so the answer may also hold issues recorded by
    // nodes that declined before.
    if (node->setAttribute(att, val, issues)) return issues.toJson();
  }
  throw CommandParameterValueNotSupported(att, val, joinNodeNames(nodes));
}

void Worker::setTrackingRunning(bool running) {
  // The flags change before the nodes do, and both happen under the application lock, which
  // processJsonCommand holds around this call. A frame step needs the same lock, so it cannot run
  // while only some nodes have been switched.
  setTrackingFlags(running);
  forEachDeviceThenTracker(application_->getPipelineSetup(), [running](PipelineInterface* node) {
    if (running)
      node->resume();
    else
      node->suspend();
  });
}

Json::Value Worker::createTrackerCommand(const std::string& location, const std::string& configuration) {
  const InitIssueList issues = application_->createTracker(location, configuration);
  // The node listeners belong to the old pipeline and have to be registered again for the new one.
  // The call must not wait for running listeners: this thread holds the application lock, and a
  // listener on another thread may need that lock to finish, for example to add a node listener,
  // so both would wait forever. If createTracker throws, this line is not reached and the
  // listeners stay.
  clearNodeListeners(false);
  if (PipelineSetup* setup = application_->getPipelineSetup()) {
    // The new trackers do not know the mode set on their predecessors, so the stored one is
    // applied to them again.
    for (const auto& tracker : setup->getTrackers()) setOrientation(tracker.second.get(), deviceOrientation_);
  }
  Json::Value answer = issues.toJson();
  // With a null issue list the answer starts as an empty object, so the host gets an object with
  // trackerType and deviceType whether or not there were issues.
  if (answer.isNull()) answer = Json::Value(Json::objectValue);
  answer["trackerType"] = application_->getTrackerType();
  answer["deviceType"] = application_->getDeviceType();
  return answer;
}

Json::Value Worker::runWorkerCommand(const JsonCommandDescription& command) {
  // Expects the application lock to be held and a name taken from the list in processJsonCommand.
  // Commands with nothing to report answer with a null value.
  const std::string& name = command.name;
  const Json::Value& param = command.param;

  if (name == "runTracking") {
    setTrackingRunning(true);
    return Json::Value();
  }
  if (name == "pauseTracking") {
    setTrackingRunning(false);
    return Json::Value();
  }
  if (name == "setTargetFPS") {
    frameTimer().setTargetFPS(readParameter<int32_t>(param, "targetFPS"));
    return Json::Value();
  }
  if (name == "setDeviceOrientation") {
    // The mode is read before the set-up is looked at, so a wrong type is reported even when no
    // tracker exists.
    const int32_t mode = readParameter<int32_t>(param, "mode");
    if (PipelineSetup* setup = application_->getPipelineSetup()) {
      for (const auto& tracker : setup->getTrackers()) setOrientation(tracker.second.get(), mode);
      deviceOrientation_ = mode;
    }
    return Json::Value();
  }
  if (name == "createTracker" || name == "createTrackerFromString") {
    // Looking up a key in a JSON value that is neither an object nor null is an error inside the
    // JSON library, so other types are turned into a parameter error first.
    if (!param.isObject()) throw ParameterWrongType<Json::Value>("param", param);
    if (name == "createTracker") return createTrackerCommand(readParameter<std::string>(param, "uri"), "");
    // "fakeFilename" may be missing and is then empty, while "str", the configuration itself, is
    // required. createTracker is the reverse case: a location and an empty configuration.
    const std::string location = readParameter<std::string>(param, "fakeFilename", std::string());
    return createTrackerCommand(location, readParameter<std::string>(param, "str"));
  }

  // Initialisation data: every node is asked; one success is enough.
  const std::vector<PipelineInterface*> nodes = application_->getPipelineInterfaces();
  bool succeeded = false;
  if (name == "readInitData") {
    const std::string uri = readParameter<std::string>(param, "uri");
    // The call stands left of || on purpose. Written the other way round, the first success would
    // short-circuit the expression and the remaining nodes would not be asked. With results true,
    // false the outcome is true, and both nodes were called.
    for (PipelineInterface* node : nodes) succeeded = node->readInitData(uri) || succeeded;
  } else if (name == "writeInitData") {
    const std::string uri =
        readParameter<std::string>(param, "uri", std::string("local-storage-dir:/Korvelle/InitData_"));
    for (PipelineInterface* node : nodes) succeeded = node->writeInitData(uri) || succeeded;
  } else {  // resetInitData
    for (PipelineInterface* node : nodes) succeeded = node->resetInitData() || succeeded;
  }
  // This is also reached when there are no nodes at all, because succeeded is then never set; the
  // list of names in the error is empty in that case.
  if (!succeeded) throw CommandNotSupported(joinNodeNames(nodes));
  return Json::Value();
}

JsonAndBinaryData Worker::processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command,
                                                      const std::optional<std::string>& nodeName) {
  // Unlike in processJsonCommand, an absent node name and an empty one mean the same here: all
  // nodes are candidates. There are no worker commands with binary data to tell apart.
  const std::string name = nodeName.value_or("");
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = selectNodes(name);
  if (nodes.empty()) {
    if (!name.empty()) throw CommandException(kwErrorCode_NodeNotFound, name, "");
    throw CommandException(406, "", "Tracker not allocated");
  }
  for (PipelineInterface* node : nodes) {
    try {
      // The first node that knows the command answers. The empty handler below moves on to the
      // next node, while parameter and scheme errors end the loop, translated in the same way as
      // for plain JSON commands.
      return node->processJsonAndBinaryCommand(command);
    } catch (const CommandNotSupported&) {
    } catch (const ParameterException& e) {
      throw CommandInvalidParameter(e);
    } catch (const VFS::SchemeNotFound& e) {
      throw CommandException(116, e.getSchemeName() + " :: " + joinTexts(e.getAvailableSchemes()), e.what());
    }
  }
  throw CommandNotSupported(joinNodeNames(nodes));
}

// --- Application services ------------------------------------------------------

bool Worker::addCameraCalibrationDB(const char* uri) {
  if (uri == nullptr || *uri == '\0') {
    KRV_LOG(LOG_WARNING, kSource, "URI must not be null or empty\n");
    return false;
  }
  // The worker mutex comes before the application lock, the same order as in runOnce. Taking them
  // the other way round could deadlock with a frame step that holds the first and waits for the
  // second.
  std::lock_guard<std::mutex> lock(workerMutex());
  ApplicationLock applicationLock(application_->getMutex());
  return application_->addCameraCalibrationDB(uri);
}

bool Worker::resetCameraCalibrationDB() {
  std::lock_guard<std::mutex> lock(workerMutex());
  ApplicationLock applicationLock(application_->getMutex());
  application_->resetCameraCalibrationDB();
  return true;
}

std::string Worker::getDeviceInfo() {
  // Only the application of platforms with local cameras keeps a camera list.
  auto* mobile = dynamic_cast<AbstractMobileARApplication*>(application_);
  // An application without a camera list still gives a well-formed answer, the text of a default
  // DeviceInfo.
  if (mobile == nullptr) return DeviceInfo().toString();
  // The stored information is reset before it is read, so the two calls have to stay in this
  // order.
  mobile->resetDeviceInfo();
  return mobile->getDeviceInfo().toString();
}

bool Worker::loadPlugin(const char* pluginName) {
  if (pluginName == nullptr) {
    KRV_LOG(LOG_ERROR, kSource, "Worker::loadPlugin: pluginName must not be a 'nullptr'\n");
    return false;
  }
  std::lock_guard<std::mutex> lock(workerMutex());
  ApplicationLock applicationLock(application_->getMutex());
  application_->loadPlugin(std::string(pluginName));
  return true;
}

// --- Listeners -------------------------------------------------------------------

template <typename T>
void Worker::checkNodeOutput(const std::string& nodeName, const std::string& key) {
  // Registration is refused by exception unless the output exists now and is a T. The getter is
  // really called, so an output that is still empty fails here even if a later frame would fill
  // it. With an empty node name the first node is checked, the same one createNodeOutputEvents
  // will read.
  if (key.empty()) throw std::runtime_error("No valid node");
  // Another worker, or this worker's thread, may replace or clear the set-up
  // meanwhile: its nodes are looked at under the application lock.
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = selectNodes(nodeName);
  if (nodes.empty()) throw std::runtime_error("Pipelinesetup has not been correctly initialized");
  nodes.front()->checkGetter(key);
  std::shared_ptr<DataBase> output = nodes.front()->callGetter(key);
  if (!std::dynamic_pointer_cast<T>(output)) {
    throw GraphExceptions::OutputEmptyException("getOutput(" + key + ") empty or has wrong type");
  }
}

namespace {
// Null and "" become the same text. As a node name it stands for the first node; as a key it makes
// checkNodeOutput throw.
std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }
}  // namespace

bool Worker::addNodeDataImageListener(const char* nodeName, const char* key, kwImageListener l, void* c) {
  // A null callback is turned down before the output check, so it gives false rather than an
  // exception. The application lock taken by the check is released again before the table's own
  // mutex is locked.
  if (l == nullptr) return false;
  checkNodeOutput<Image>(textOrEmpty(nodeName), textOrEmpty(key));
  return nodeImageListeners_.add({textOrEmpty(nodeName), textOrEmpty(key)}, {l, c});
}
bool Worker::removeNodeDataImageListener(const char* nodeName, const char* key, kwImageListener l, void* c) {
  // Keys in the table are never empty, because the check on adding rejects them, so a null key
  // cannot match. The node name has to be given as it was on adding: a listener added under "" is
  // not found under the first node's real name.
  if (key == nullptr) return false;
  return nodeImageListeners_.remove({textOrEmpty(nodeName), key}, {l, c});
}
bool Worker::addNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener l,
                                              void* c) {
  if (l == nullptr) return false;
  checkNodeOutput<ExtrinsicData>(textOrEmpty(nodeName), textOrEmpty(key));
  return nodeExtrinsicDataListeners_.add({textOrEmpty(nodeName), textOrEmpty(key)}, {l, c});
}
bool Worker::removeNodeDataExtrinsicDataListener(const char* nodeName, const char* key, kwExtrinsicDataListener l,
                                                 void* c) {
  if (key == nullptr) return false;
  return nodeExtrinsicDataListeners_.remove({textOrEmpty(nodeName), key}, {l, c});
}
bool Worker::addNodeDataSimilarityTransformListener(const char* nodeName, const char* key,
                                                    kwSimilarityTransformListener l, void* c) {
  if (l == nullptr) return false;
  // The output has to be the database wrapper class, the same one the event code and the
  // synchronous getter cast to.
  checkNodeOutput<SimilarityTransformDatabaseWrapper>(textOrEmpty(nodeName), textOrEmpty(key));
  return nodeSimilarityTransformListeners_.add({textOrEmpty(nodeName), textOrEmpty(key)}, {l, c});
}
bool Worker::removeNodeDataSimilarityTransformListener(const char* nodeName, const char* key,
                                                       kwSimilarityTransformListener l, void* c) {
  if (key == nullptr) return false;
  return nodeSimilarityTransformListeners_.remove({textOrEmpty(nodeName), key}, {l, c});
}
bool Worker::addNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener l,
                                              void* c) {
  // A null key gives false here, whereas the image, extrinsic and similarity variants let it reach
  // checkNodeOutput, which throws. An empty but non-null key throws here too.
  if (l == nullptr || key == nullptr) return false;
  checkNodeOutput<IntrinsicDataPerspective>(textOrEmpty(nodeName), key);
  return nodeIntrinsicDataListeners_.add({textOrEmpty(nodeName), key}, {l, c});
}
bool Worker::removeNodeDataIntrinsicDataListener(const char* nodeName, const char* key, kwIntrinsicDataListener l,
                                                 void* c) {
  if (key == nullptr) return false;
  return nodeIntrinsicDataListeners_.remove({textOrEmpty(nodeName), key}, {l, c});
}

bool Worker::addNodeTrackingStateListener(const char* nodeName, kwJsonListener l, void* c) {
  if (l == nullptr) return false;
  const std::string name = textOrEmpty(nodeName);
  {
    ApplicationLock lock(application_->getMutex());
    // Only the node has to exist, since a tracking state has no output key to check. A missing
    // node is reported by exception, a null callback by false.
    if (selectNodes(name).empty())
      throw std::runtime_error("Failed to add tracking state listener to node \"" + name + "\"");
  }
  return nodeTrackingStateListeners_.add(name, {l, c});
}

bool Worker::removeNodeTrackingStateListener(const char* nodeName, kwJsonListener l, void* c) {
  return nodeTrackingStateListeners_.remove(textOrEmpty(nodeName), {l, c});
}

namespace {

// An owning handle over a copy of `image` (taken under the image's lock, so
// a node writing it meanwhile cannot tear the copy), of the copy's class;
// null for other classes or a failed copy.
ImageWrapperInterface* copyImageToHandle(const std::shared_ptr<Image>& image) {
  return makeImageWrapper(detail::cloneObject(image, kSource));
}

}  // namespace

template <typename Handle, typename Map, typename Vector, typename MakeCopy>
void Worker::createNodeOutputEvents(const Map& table, Vector& events, MakeCopy makeCopy) {
  // Works on a copy of the keys, so the table's mutex is not held while nodes are read. There is
  // one event per key however many listeners share it: three listeners under the same node and key
  // cost one copy. Expects the application lock to be held, since it uses node pointers directly.
  for (const NodeDataKey& key : table.keys()) {
    PipelineInterface* node = nullptr;
    if (key.nodeName.empty()) {
      const std::vector<PipelineInterface*> nodes = application_->getPipelineInterfaces();
      if (!nodes.empty()) node = nodes.front();
    } else {
      node = application_->getPipelineInterface(key.nodeName);
    }
    if (node == nullptr) {
      KRV_LOG(LOG_ERROR, kSource, "::createNodeOutputEvents: No PipelineInterface found for node \"%s\"\n",
              key.nodeName.c_str());
      // A key whose node or output is gone is logged and skipped, so the remaining keys still get
      // their events in this frame.
      continue;
    }
    std::shared_ptr<DataBase> output;
    try {
      node->checkGetter(key.key);
      output = node->callGetter(key.key);
    } catch (const GraphExceptions::OutputNotFoundException& e) {
      KRV_LOG(LOG_WARNING, kSource, "::createNodeOutputEvents: No output found for node \"%s\"\n", e.info.c_str());
      continue;
    }
    // The output may be null or of another class. The makeCopy functions then return null and the
    // key gets no event. Otherwise the new handle is handed over to the event.
    Handle* copy = makeCopy(output);
    if (copy == nullptr) continue;
    events.emplace_back(key, copy);
  }
}

void Worker::createNodeTrackingStateEvents(EventSet& events) {
  for (const std::string& name : nodeTrackingStateListeners_.keys()) {
    PipelineInterface* node = nullptr;
    if (name.empty()) {
      const std::vector<PipelineInterface*> nodes = application_->getPipelineInterfaces();
      if (!nodes.empty()) node = nodes.front();
    } else {
      node = application_->getPipelineInterface(name);
    }
    if (node == nullptr) {
      KRV_LOG(LOG_ERROR, kSource, "::createNodeTrackingStateEvents: No PipelineInterface found for node \"%s\"\n",
              name.c_str());
      continue;
    }
    std::string text = writeStyledJson(node->getTrackingStateJson());
    // The state is turned into text while the application lock is held, so the event needs no
    // access to the node later.
    if (!text.empty()) events.nodeTrackingStates.emplace_back(name, std::move(text));
  }
}

Json::Value Worker::composeTrackingState() const {
  // The base is the state of the first tracker in name order, and the states of the devices are
  // appended as "inputs". A tracker state {"a":1} and a device "cam" that reports {"b":2} give
  // {"a":1,"inputs":[{"b":2,"name":"cam"}]}. The result stays null when nobody reports anything,
  // and runOnce then creates no tracking state event.
  Json::Value state;
  PipelineSetup* setup = application_->getPipelineSetup();
  if (setup == nullptr) return state;
  const auto& trackers = setup->getTrackers();
  if (!trackers.empty()) state = trackers.begin()->second->getTrackingStateJson();
  // Adding a member to a value that is neither null nor an object would fail in the JSON library,
  // so such a state is returned as it is, without the devices.
  if (!state.isNull() && !state.isObject()) return state;
  for (const auto& device : setup->getDevices()) {
    Json::Value deviceState = device.second->getTrackingStateJson();
    if (deviceState.isNull()) continue;
    deviceState["name"] = device.second->getName();
    // Without a tracker state this turns the null value into an object, and the first append turns
    // the missing member into an array.
    state["inputs"].append(deviceState);
  }
  return state;
}

bool Worker::runOnce() {
  // The worker mutex (the host's lock) covers the step only; the application
  // lock also covers reading the nodes' outputs into the events.
  std::unique_lock<std::mutex> workerLock(workerMutex());
  ApplicationLock applicationLock(application_->getMutex());
  const bool stepped = application_->step();
  // Released early so that a host waiting for the worker mutex is not held up by the copying
  // below. The application lock stays, so no command can replace the nodes before their outputs
  // are read.
  workerLock.unlock();
  if (!stepped) return false;

  auto events = std::make_unique<EventSet>();
  const std::vector<PipelineInterface*> nodes = application_->getPipelineInterfaces();
  if (!nodes.empty()) {
    PipelineInterface* first = nodes.front();
    if (std::shared_ptr<Image> image = first->getImage()) {
      // The event exists as soon as the node has an image; if the copy fails it carries a null
      // handle. The extrinsic and intrinsic data below follow the same rule.
      events->image = std::make_unique<Event<ImageWrapperInterface*>>(copyImageToHandle(image));
    }
    if (std::shared_ptr<ExtrinsicData> extrinsic = first->getExtrinsicData()) {
      // A copy is needed because the event is used after this lock is released, when the next step
      // may already be writing to the node's object.
      std::shared_ptr<ExtrinsicData> copy = detail::cloneObject(extrinsic, kSource);
      events->extrinsicData = std::make_unique<Event<ExtrinsicDataWrapperInterface*>>(
          copy ? new ExtrinsicDataWrapper<SharedPtrWrapping>(copy) : nullptr);
    }
    if (std::shared_ptr<IntrinsicDataPerspective> intrinsic = first->getIntrinsicData()) {
      std::shared_ptr<IntrinsicDataPerspective> copy = detail::cloneObject(intrinsic, kSource);
      events->intrinsicData = std::make_unique<Event<IntrinsicDataWrapperInterface*>>(
          copy ? new IntrinsicDataWrapper<SharedPtrWrapping>(copy) : nullptr);
    }
    for (PipelineInterface* node : nodes) {
      auto* depthDevice = dynamic_cast<DeviceDepthImageInterface*>(node);
      if (depthDevice == nullptr) continue;
      std::shared_ptr<CalibratedImage> calibrated = depthDevice->getCalibratedDepthImage();
      // A depth device without an image is passed over and the next one is tried. The break below
      // ends the search at the first usable one, so a frame has at most one calibrated image
      // event.
      if (!calibrated || !calibrated->getImage()) continue;
      events->calibratedImage = std::make_unique<Event<CalibratedImageWrapperInterface*>>(
          new CalibratedImageWrapper<SharedPtrWrapping>(detail::cloneObject(calibrated, kSource)));
      break;
    }
    const Json::Value state = composeTrackingState();
    if (!state.isNull()) events->trackingState = std::make_unique<Event<std::string>>(writeStyledJson(state));
    Json::Value performance(Json::objectValue);
    // The cast drops the fraction: an elapsed count of 16,700,000 is reported as 16.
    performance["processingTime"] = static_cast<Json::Int64>(frameTimer().getElapsed().count() / 1000000);
    events->performanceInfo = std::make_unique<Event<std::string>>(writeStyledJson(performance));

    createNodeOutputEvents<ExtrinsicDataWrapperInterface>(
        nodeExtrinsicDataListeners_, events->nodeExtrinsicData,
        [](const std::shared_ptr<DataBase>& output) -> ExtrinsicDataWrapperInterface* {
          auto data = std::dynamic_pointer_cast<ExtrinsicData>(output);
          if (!data) return nullptr;
          // The wrapper is a temporary that only serves to call clone; the event keeps the clone.
          // The similarity and intrinsic variants work alike.
          return ExtrinsicDataWrapper<WeakPtrWrapping>(data).clone();
        });
    createNodeOutputEvents<SimilarityTransformWrapperInterface>(
        nodeSimilarityTransformListeners_, events->nodeSimilarityTransforms,
        [](const std::shared_ptr<DataBase>& output) -> SimilarityTransformWrapperInterface* {
          auto data = std::dynamic_pointer_cast<SimilarityTransformDatabaseWrapper>(output);
          if (!data) return nullptr;
          return SimilarityTransformWrapper<WeakPtrWrapping>(data).clone();
        });
    createNodeOutputEvents<IntrinsicDataWrapperInterface>(
        nodeIntrinsicDataListeners_, events->nodeIntrinsicData,
        [](const std::shared_ptr<DataBase>& output) -> IntrinsicDataWrapperInterface* {
          auto data = std::dynamic_pointer_cast<IntrinsicDataPerspective>(output);
          if (!data) return nullptr;
          return IntrinsicDataWrapper<WeakPtrWrapping>(data).clone();
        });
    createNodeOutputEvents<ImageWrapperInterface>(
        nodeImageListeners_, events->nodeImages,
        [](const std::shared_ptr<DataBase>& output) -> ImageWrapperInterface* {
          // The unique_ptr frees the borrowing wrapper on leaving, so only its clone gets into the
          // event. The wrapper is null when the output is no image.
          std::unique_ptr<ImageWrapperInterface> borrowed(makeBorrowingImageWrapper(
              std::dynamic_pointer_cast<Image>(output)));
          return borrowed ? borrowed->clone() : nullptr;
        });
    createNodeTrackingStateEvents(*events);
  }
  // An empty set is queued too when there are no nodes. The queueing happens under the application
  // lock, so sets enter in the order of their steps.
  queueEvents(std::move(events));
  return true;
}

// --- Synchronous worker ----------------------------------------------------------

namespace {
// Only writes the warning; each caller then returns its own failure value.
void refuseAsync(const char* operation) {
  KRV_LOG(LOG_WARNING, kSource, "Worker::%s: This function only works for synchronous Worker instances\n", operation);
}
}  // namespace

bool Worker::runOnceSync() {
  if (!isSynchronous()) {
    refuseAsync("runOnceSync");
    return false;
  }
  // The drains execute nothing before a start: a host that pushes commands to
  // a synchronous worker and only pumps it would otherwise wait for answers
  // that come as cancellations at deletion. Said once per worker.
  if (!warnedNotStarted_ && !isRunning() && hasQueuedCommands()) {
    warnedNotStarted_ = true;
    KRV_LOG(LOG_WARNING, kSource,
            "Worker::runOnceSync: the worker has not been started: queued commands run only after "
            "kwWorker_Start\n");
  }
  // Commands run before the frame, and the running flag is read after them, so a queued
  // "runTracking" already takes effect in this call. JSON commands go before binary ones, whatever
  // the order in which the host pushed the two kinds.
  drainJsonCommands();
  drainJsonAndBinaryCommands();
  if (isTrackingRunning()) return runOnce();
  // Nothing to step counts as success; false comes from a refused asynchronous worker or a failed
  // runOnce.
  return true;
}

bool Worker::processJsonCommandSync(const char* text, kwJsonCommandCallback callback, void* clientData) {
  if (!isSynchronous()) {
    refuseAsync("processJsonCommandSync");
    return false;
  }
  if (text != nullptr) KRV_LOG(LOG_DEBUG, kSource, "Process JsonCommand synchronously: %s", text);
  // Parsing stands outside the try block, so an exception from it goes to the caller and not to
  // the callback.
  const JsonCommandDescription parsed = JsonCommandDescription::parse(text);
  Json::Value answer;
  std::optional<CommandError> error;
  try {
    answer = processJsonCommand(parsed);
  } catch (...) {
    // The exception becomes an error record, so failures in execution reach the host through the
    // callback just like answers do.
    error = errorFromException(std::current_exception(), parsed.name);
    answer = Json::Value();
  }
  if (error) {
    KRV_LOG(LOG_DEBUG, kSource, "Failed processing JsonCommand synchronously with error:\n%s",
            writeStyledJson(error->json).c_str());
  }
  if (callback != nullptr) {
    const OptionalJsonText errorJson = errorText(error);
    const OptionalJsonText answerJson(answer);
    // Called on this thread before the method returns. The texts belong to the two local objects,
    // so the host has to copy them if it needs them longer.
    callback(errorJson.c_str(), answerJson.c_str(), clientData);
  }
  // False means that the command was not supported; any other error still returns true and shows
  // only in the callback. The refusal of an asynchronous worker returns false as well, but without
  // a callback.
  return !(error && error->code == kwErrorCode_CommandNotSupported);
}

bool Worker::processJsonAndBinaryCommandSync(const char* text, const void* block, uint32_t size,
                                             kwJsonAndBinaryCommandCallback callback, void* clientData) {
  if (!isSynchronous()) {
    refuseAsync("processJsonAndBinaryCommandSync");
    return false;
  }
  if (text != nullptr) KRV_LOG(LOG_DEBUG, kSource, "Process JsonAndBinaryCommand synchronously: %s", text);
  const JsonCommandDescription parsed = JsonCommandDescription::parse(text);
  const JsonAndBinaryDataCommandDescription command = makeBinaryCommand(parsed, block, size);
  JsonAndBinaryData result;
  std::optional<CommandError> error;
  try {
    result = processJsonAndBinaryCommand(command, parsed.nodeName);
  } catch (...) {
    error = errorFromException(std::current_exception(), parsed.name);
  }
  if (error) {
    KRV_LOG(LOG_DEBUG, kSource, "Failed processing JsonAndBinaryCommand synchronously with error:\n%s",
            writeStyledJson(error->json).c_str());
  }
  // On an error the result was never filled in by a node, so its fields are not used and the host
  // gets a null block of size 0.
  char* resultBlock = error ? nullptr : result.data;
  const uint32_t resultSize = error ? 0 : result.dataSize;
  if (callback == nullptr) {
    // Without a callback nobody takes the block over, so it is freed here; delete[] on null does
    // nothing. Otherwise the pointer goes to the BinaryCommandAnswer and must not be freed here as
    // well.
    delete[] resultBlock;
  } else {
    BinaryCommandAnswer answer(callback, clientData, errorText(error),
                               error ? OptionalJsonText() : OptionalJsonText(result.json), resultBlock,
                               resultSize);
    answer.deliver();
  }
  return !(error && error->code == kwErrorCode_CommandNotSupported);
}

ImageWrapperInterface* Worker::getImageSync() {
  if (!isSynchronous()) {
    refuseAsync("getImageSync");
    return nullptr;
  }
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = application_->getPipelineInterfaces();
  if (nodes.empty()) {
    KRV_LOG(LOG_WARNING, kSource, "Worker::getImageSync: Tracker is NULL. You must create a tracker first.\n");
    return nullptr;
  }
  // The handle is made from the node's own image without cloneObject, unlike the image events, so
  // a later step may change what the host sees through it.
  return makeImageWrapper(nodes.front()->getImage());
}

std::shared_ptr<DataBase> Worker::getNodeOutputSync(const char* nodeName, const char* key) {
  // Failures are thrown here, not logged and returned, so null means that the getter itself gave
  // nothing. The returned shared_ptr keeps the object alive after the lock is released, but the
  // lock no longer protects its content.
  if (!isSynchronous())
    throw std::runtime_error("Worker::getNodeOutputSync: This function only works for synchronous Worker instances");
  const std::string name = textOrEmpty(nodeName);
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = selectNodes(name);
  if (nodes.empty()) throw GraphExceptions::NodeNotFoundException(name);
  const std::string outputKey = textOrEmpty(key);
  nodes.front()->checkGetter(outputKey);
  return nodes.front()->callGetter(outputKey);
}

template <typename T>
std::shared_ptr<T> Worker::getNodeOutputSyncAs(const char* nodeName, const char* key) {
  // An empty output and one of another class both become null in the cast and raise the same
  // exception, so callers receive a non-null pointer.
  std::shared_ptr<T> output = std::dynamic_pointer_cast<T>(getNodeOutputSync(nodeName, key));
  if (!output) {
    throw GraphExceptions::OutputEmptyException("Worker::getNodeOutputSync: Could not get output \"" +
                                                textOrEmpty(key) + "\" from node \"" + textOrEmpty(nodeName) +
                                                "\".");
  }
  return output;
}

ImageWrapperInterface* Worker::getNodeImageSync(const char* nodeName, const char* key) {
  return makeImageWrapper(getNodeOutputSyncAs<Image>(nodeName, key));
}

ExtrinsicDataWrapperInterface* Worker::getNodeExtrinsicDataSync(const char* nodeName, const char* key) {
  // The caller receives a handle made with new over the node's object, with no cloneObject in
  // between. The output is fetched first, so a failed lookup throws before a handle exists.
  return new ExtrinsicDataWrapper<SharedPtrWrapping>(getNodeOutputSyncAs<ExtrinsicData>(nodeName, key));
}

SimilarityTransformWrapperInterface* Worker::getNodeSimilarityTransformSync(const char* nodeName, const char* key) {
  return new SimilarityTransformWrapper<SharedPtrWrapping>(
      getNodeOutputSyncAs<SimilarityTransformDatabaseWrapper>(nodeName, key));
}

IntrinsicDataWrapperInterface* Worker::getNodeIntrinsicDataSync(const char* nodeName, const char* key) {
  return new IntrinsicDataWrapper<SharedPtrWrapping>(getNodeOutputSyncAs<IntrinsicDataPerspective>(nodeName, key));
}

bool Worker::setNodeInputSync(DataBaseWrapperInterface* handle, const char* nodeName, const char* key) {
  if (!isSynchronous()) {
    refuseAsync("setNodeInputSync");
    return false;
  }
  const std::string name = textOrEmpty(nodeName);
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = selectNodes(name);
  if (nodes.empty()) {
    KRV_LOG(LOG_WARNING, kSource,
            "Worker::setNodeInputSync: Node \"%s\" does not exist. You must pass a valid name for the node.\n",
            name.c_str());
    return false;
  }
  const std::string inputKey = textOrEmpty(key);
  // The key is checked before the setter is called, in the same order as checkGetter and
  // callGetter. The handle is dereferenced without a test, so it must not be null.
  nodes.front()->checkSetter(inputKey);
  if (!nodes.front()->callSetter(inputKey, handle->getDataBase())) {
    KRV_LOG(LOG_WARNING, kSource, "Worker::setNodeInputSync: Setting the input \"%s\" of node \"%s\" did not work.\n",
            inputKey.c_str(), name.c_str());
    return false;
  }
  return true;
}

std::string Worker::getNodeTrackingStateJsonSync(const char* nodeName) {
  if (!isSynchronous()) {
    refuseAsync("getNodeTrackingStateJsonSync");
    // A refused call and an unknown node both give an empty text, and only the log tells them
    // apart.
    return std::string();
  }
  const std::string name = textOrEmpty(nodeName);
  ApplicationLock lock(application_->getMutex());
  const std::vector<PipelineInterface*> nodes = selectNodes(name);
  if (nodes.empty()) {
    KRV_LOG(LOG_ERROR, kSource,
            "Worker::getNodeTrackingStateJsonSync: Node \"%s\" does not exist. You must pass a valid name for the "
            "node.\n",
            name.c_str());
    return std::string();
  }
  return writeStyledJson(nodes.front()->getTrackingStateJson());
}

}  // namespace kwSDK
}  // namespace KRV
