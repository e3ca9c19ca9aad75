/*
 * Holds devices and trackers in two tables keyed by name and runs them through one graph. Nodes
 * have to be added before loadGraph or autoConnect, because both resolve edges against the tables
 * and then order the nodes present at that moment. init and apply hand the graph a function per
 * node and turn a false answer into an exception that names the node.
 */
#include "Pipelines/KRVPipelineSetup.h"

#include <json/writer.h>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Pipelines/KRVPipelineSetup";

// Cuts a graph path at every "."; a "." at the very end adds no part, an empty
// part between dots counts.
std::vector<std::string> cutPath(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Ending at text.size() is what drops a trailing dot: "a.b" and "a.b." both give two parts,
  // while "a..b" gives three with an empty one in the middle.
  while (start < text.size()) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

// The JSON library's text of a member value ("true" for a boolean); values
// that have no text form (arrays, objects) are given in compact JSON.
std::string valueText(const Json::Value& value) {
  if (value.isConvertibleTo(Json::stringValue)) return value.asString();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

}  // namespace

PipelineSetup::PipelineSetup() = default;
PipelineSetup::~PipelineSetup() = default;

void PipelineSetup::setThreadPoolType(Threading::ThreadPoolType type) { graph_.setThreadPoolType(type); }

void PipelineSetup::addDevice(const std::shared_ptr<PipelineInterface>& device) {
  // The name is read once as the key; a later setName on the node does not move its entry.
  const std::string& name = device->getName();
  if (devices_.count(name)) throw GraphExceptions::DuplicateDeviceNameException(name);
  devices_[name] = device;
}

void PipelineSetup::addTracker(const std::shared_ptr<PipelineInterface>& tracker) {
  const std::string& name = tracker->getName();
  if (trackers_.count(name)) throw GraphExceptions::DuplicateTrackerNameException(name);
  trackers_[name] = tracker;
}

bool PipelineSetup::isValid() const {
  for (const auto& entry : devices_)
    if (!entry.second) return false;
  for (const auto& entry : trackers_)
    if (!entry.second) return false;
  return true;
}

// Duplicates are checked within each table only, so a device and a tracker may share a name. The
// device then hides the tracker, also for the paths in loadGraph.
std::shared_ptr<PipelineInterface> PipelineSetup::find(const std::string& name) const {
  const auto device = devices_.find(name);
  if (device != devices_.end()) return device->second;
  const auto tracker = trackers_.find(name);
  if (tracker != trackers_.end()) return tracker->second;
  return nullptr;
}

std::shared_ptr<PipelineInterface> PipelineSetup::getPipelineInterface(const std::string& name) const {
  std::shared_ptr<PipelineInterface> node = find(name);
  if (!node) throw GraphExceptions::NodeNotFoundException(name);
  return node;
}

std::vector<std::shared_ptr<PipelineInterface>> PipelineSetup::getPipelineInterfaces() const {
  std::vector<std::shared_ptr<PipelineInterface>> nodes;
  for (const auto& entry : trackers_) nodes.push_back(entry.second);
  for (const auto& entry : devices_) nodes.push_back(entry.second);
  return nodes;
}

// Includes nodes without any edge, so that computeOrder receives them too. Devices come first
// here, unlike in getPipelineInterfaces.
std::vector<Pipeline::Graph::NodePtr> PipelineSetup::nodeList() const {
  std::vector<Pipeline::Graph::NodePtr> nodes;
  for (const auto& entry : devices_) nodes.push_back(entry.second);
  for (const auto& entry : trackers_) nodes.push_back(entry.second);
  return nodes;
}

void PipelineSetup::loadGraph(const Json::Value& graph) {
  // The old edges go before the new ones are checked. If a path or node name below throws, the
  // edges added so far remain and computeOrder has not run for them.
  graph_.clear();
  // Null passes as a graph without edges: the loop finds no members and the order is still
  // computed for all nodes.
  if (!graph.isNull() && !graph.isObject()) throw GraphExceptions::InvalidDataPathException(valueText(graph));
  for (const std::string& key : graph.getMemberNames()) {
    const std::vector<std::string> target = cutPath(key);
    // The key names the receiving side: for "tracker.image": "camera.image", target is {tracker,
    // image} and source is {camera, image}. Exactly two parts are required, so a node whose name
    // contains a dot cannot be addressed.
    if (target.size() != 2) throw GraphExceptions::InvalidDataPathException(key);
    const std::string value = valueText(graph[key]);
    const std::vector<std::string> source = cutPath(value);
    // A null member value becomes empty text, which cuts into zero parts and is rejected here.
    if (source.size() != 2) throw GraphExceptions::InvalidDataPathException(value);
    const std::shared_ptr<PipelineInterface> sourceNode = getPipelineInterface(source[0]);
    const std::shared_ptr<PipelineInterface> targetNode = getPipelineInterface(target[0]);
    graph_.addEdge(sourceNode, source[1], targetNode, target[1]);
  }
  graph_.computeOrder(nodeList());
}

void PipelineSetup::autoConnect() {
  graph_.clear();
  for (const std::string& key : Pipeline::AutoConnect::allKeys())
    for (const auto& device : devices_)
      for (const auto& tracker : trackers_)
        if (device.second->hasGetter(key) && tracker.second->hasSetter(key))
          graph_.addEdge(device.second, key, tracker.second, key);
  graph_.computeOrder(nodeList());
}

void PipelineSetup::init() {
  graph_.execute(
      [](const Pipeline::Graph::NodePtr& node) {
        // The downcast holds because nodeList, loadGraph and autoConnect pass only
        // PipelineInterface nodes to the graph. isEnabled is not asked here: a disabled node is
        // initialised too and can be applied once it is enabled.
        auto& pipelineInterface = static_cast<PipelineInterface&>(*node);
        if (!pipelineInterface.init()) throw GraphExceptions::UnsuccessfulInit(pipelineInterface.getName());
      },
      true);
}

void PipelineSetup::apply() {
  graph_.execute(
      [](const Pipeline::Graph::NodePtr& node) {
        auto& pipelineInterface = static_cast<PipelineInterface&>(*node);
        // A plain return counts as success, so a disabled node does not raise UnsuccessfulApply.
        if (!pipelineInterface.isEnabled()) return;
        if (!pipelineInterface.apply()) throw GraphExceptions::UnsuccessfulApply(pipelineInterface.getName());
      },
      true);
}

void PipelineSetup::clear() {
  try {
    // Drops only the references held here; a node that a caller obtained through a lookup lives on
    // until that caller releases it.
    devices_.clear();
    trackers_.clear();
    graph_.clear();
  } catch (const RuntimeException& e) {
    KRV_LOG(LOG_ERROR, kSource, "%s",
            string_format("PipelineSetup::clear: Problem in PipelineSetup::clear: %s", e.what()).c_str());
  } catch (...) {
    // clear never lets an exception escape; node destructors should not throw.
  }
}

}  // namespace KRV
