#pragma once

// The data edges between the nodes of a loaded tracker, their execution order
// in levels, and the run of one function over every node level by level,
// inline or on a thread pool. After each level the values the level's nodes
// offer on their outputs are handed to the inputs the edges name, on the
// calling thread, while no task runs. The pipeline setup owns one graph.
//
// The graph takes no lock: one thread drives it at a time.

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineNode.h"
#include "Pipelines/KRVThreadPool.h"

namespace KRV {
namespace Pipeline {

class KW_EXPORT Graph {
 public:
  struct Edge {
    std::string outputName;
    std::shared_ptr<Node> target;
    std::string inputName;
  };
  using NodePtr = std::shared_ptr<Node>;
  using EdgeMap = std::map<NodePtr, std::list<Edge>>;
  using Level = std::vector<NodePtr>;
  using Order = std::vector<Level>;
  using NodeFunction = std::function<void(const NodePtr&)>;

  /// Empty, with a single-threaded pool.
  Graph();
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  /// Replaces the pool when its type differs (the old one joins its workers).
  void setThreadPoolType(const Threading::ThreadPoolType& type);
  Threading::ThreadPoolBase& getThreadPool() { return *pool_; }

  /// Checks the output, then the input (404/403), then appends the edge.
  void addEdge(const NodePtr& source, const std::string& outputName, const NodePtr& target,
               const std::string& inputName);
  /// Empties edges and order; the pool stays.
  void clear();
  /// Level-wise topological order over `nodes` (their list order fixes the
  /// order inside a level). Throws CyclesInGraphException (405) when a node
  /// cannot be scheduled; the levels found so far stay.
  void computeOrder(const std::vector<NodePtr>& nodes);
  /// Runs `function` on every node, level by level; with `propagate`, copies
  /// each level's outputs along its edges after the level. A task's exception
  /// is rethrown; later levels then do not run.
  void execute(NodeFunction function, bool propagate);

  const EdgeMap& getEdges() const { return edges_; }
  const Order& getOrder() const { return order_; }

 private:
  void propagateLevel(const Level& level);

  EdgeMap edges_;
  Order order_;
  std::unique_ptr<Threading::ThreadPoolBase> pool_;
};

}  // namespace Pipeline
}  // namespace KRV
