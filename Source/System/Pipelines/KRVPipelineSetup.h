#pragma once

// The run-time form of a loaded tracker configuration: device and tracker
// nodes by name and the graph that connects them. The importer fills it
// (setThreadPoolType, addDevice..., addTracker..., isValid, loadGraph or
// autoConnect, init); the application applies it once per frame, looks nodes
// up by name and clears it when tracking stops.
//
// No lock of its own: the caller serialises access. init and apply may run
// one level's nodes concurrently on the graph's pool.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVGraph.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT PipelineSetup {
 public:
  using NodeMap = std::map<std::string, std::shared_ptr<PipelineInterface>>;

  PipelineSetup();
  ~PipelineSetup();

  void setThreadPoolType(Threading::ThreadPoolType type);
  /// Throw DuplicateDeviceNameException (407) / DuplicateTrackerNameException
  /// (408) for a name already in that table.
  void addDevice(const std::shared_ptr<PipelineInterface>& device);
  void addTracker(const std::shared_ptr<PipelineInterface>& tracker);
  /// Every entry holds a node.
  bool isValid() const;
  /// Edges from a "graph" object {"target.input": "source.output", ...}, then the order.
  void loadGraph(const Json::Value& graph);
  /// Edges from every device output to every tracker input of the same
  /// auto-connect key, then the order.
  void autoConnect();
  /// Initialises every node, level by level (UnsuccessfulInit on failure).
  void init();
  /// Applies every enabled node, level by level (UnsuccessfulApply on failure).
  void apply();
  /// Devices first, then trackers; NodeNotFoundException (401) when neither has it.
  std::shared_ptr<PipelineInterface> getPipelineInterface(const std::string& name) const;
  /// Trackers in name order, then devices in name order.
  std::vector<std::shared_ptr<PipelineInterface>> getPipelineInterfaces() const;
  const NodeMap& getDevices() const { return devices_; }
  const NodeMap& getTrackers() const { return trackers_; }
  const Pipeline::Graph& getGraph() const { return graph_; }
  /// Releases every node and empties the graph; never throws.
  void clear();

 private:
  std::vector<Pipeline::Graph::NodePtr> nodeList() const;
  std::shared_ptr<PipelineInterface> find(const std::string& name) const;

  NodeMap devices_;
  NodeMap trackers_;
  Pipeline::Graph graph_;
};

}  // namespace KRV
