/*
 * Sorts nodes into levels by their edges and runs a function over one level at a time, handing
 * values along the edges in between. addEdge fills the edge map, computeOrder derives the levels
 * from it, and execute walks those levels. The order is not updated by addEdge, so computeOrder
 * has to run again after edges change and before execute.
 */
#include "Pipelines/KRVGraph.h"

#include <set>
#include <unordered_map>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace Pipeline {
namespace {
constexpr const char* kSource = "Source/System/Pipelines/Graph/KRVGraph";
}  // namespace

Graph::Graph() : pool_(Threading::createThreadPool(Threading::SingleThreaded)) {}

// Pool first (joining its workers), then the order and the edges.
Graph::~Graph() { pool_.reset(); }

void Graph::setThreadPoolType(const Threading::ThreadPoolType& type) {
  // Every type other than MultiThreaded counts as SingleThreaded.
  const Threading::ThreadPoolType wanted =
      type == Threading::MultiThreaded ? Threading::MultiThreaded : Threading::SingleThreaded;
  if (pool_->getType() == wanted) return;
  std::unique_ptr<Threading::ThreadPoolBase> previous = std::move(pool_);
  pool_ = Threading::createThreadPool(wanted);
  previous.reset();
}

void Graph::addEdge(const NodePtr& source, const std::string& outputName, const NodePtr& target,
                    const std::string& inputName) {
  // Both checks come before the map is touched, so a rejected edge leaves the graph unchanged.
  source->checkGetter(outputName);
  target->checkSetter(inputName);
  edges_[source].push_back(Edge{outputName, target, inputName});
}

void Graph::clear() {
  edges_.clear();
  order_.clear();
}

void Graph::computeOrder(const std::vector<NodePtr>& nodes) {
  order_.clear();

  // Both relations are sets: parallel edges between two nodes count once.
  std::unordered_map<const Node*, std::set<const Node*>> dependencies;
  // dependencies holds the sources a node still waits for and shrinks as levels form; dependents
  // is the reverse and is only read once built.
  std::unordered_map<const Node*, std::set<const Node*>> dependents;
  for (const auto& [source, edges] : edges_) {
    for (const Edge& edge : edges) {
      dependencies[edge.target.get()].insert(source.get());
      dependents[source.get()].insert(edge.target.get());
    }
  }

  for (const NodePtr& node : nodes) {
    const auto deps = dependencies.find(node.get());
    const auto outs = dependents.find(node.get());
    if ((deps == dependencies.end() || deps->second.empty()) && (outs == dependents.end() || outs->second.empty()))
      KRV_LOG(LOG_DEBUG, kSource, "Graph::computeOrder: Node %s is not connected to any other node\n",
              node->getName().c_str());
  }

  std::set<const Node*> scheduled;
  std::vector<const Node*> fresh;
  // For the edges A to B, A to C and B to C the levels are {A}, {B}, {C}: scheduling A frees B,
  // but C still waits for B.
  for (;;) {
    Level level;
    fresh.clear();
    // First pass: everything whose dependencies are all scheduled in earlier levels.
    for (const NodePtr& node : nodes) {
      // This also drops a node listed twice, which is scheduled once.
      if (scheduled.count(node.get())) continue;
      const auto deps = dependencies.find(node.get());
      if (deps != dependencies.end() && !deps->second.empty()) continue;
      scheduled.insert(node.get());
      level.push_back(node);
      fresh.push_back(node.get());
    }
    // An empty level means that all nodes are placed or that each remaining one still waits for a
    // source; the check after the loop tells the two apart.
    if (level.empty()) break;
    // Second pass: only now release the dependents, so that a node never
    // shares a level with one of its sources.
    for (const Node* node : fresh) {
      const auto outs = dependents.find(node);
      if (outs == dependents.end()) continue;
      for (const Node* dependent : outs->second) {
        const auto deps = dependencies.find(dependent);
        if (deps != dependencies.end()) deps->second.erase(node);
      }
    }
    order_.push_back(std::move(level));
  }

  // Besides true cycles, this catches a node with an edge to itself and a node whose source is not
  // in `nodes`, since neither is ever released.
  for (const NodePtr& node : nodes)
    if (!scheduled.count(node.get())) throw GraphExceptions::CyclesInGraphException();
}

void Graph::execute(NodeFunction function, bool propagate) {
  const NodeFunction& run = function;
  for (const Level& level : order_) {
    try {
      // The task holds references to `run` and to an element of order_, so neither may change
      // until wait() has returned.
      for (const NodePtr& node : level) pool_->submit([&run, &node] { run(node); });
    } catch (...) {
      // Tasks already queued refer to `run` and `level`: let them finish first.
      try {
        // A further exception while draining is dropped, so that the caller gets the first one.
        pool_->wait();
      } catch (...) {
      }
      throw;
    }
    // An exception leaving here skips the propagation, so the outputs of a failed level are not
    // handed on.
    pool_->wait();
    if (propagate) propagateLevel(level);
  }
}

void Graph::propagateLevel(const Level& level) {
  for (const NodePtr& node : level) {
    const auto it = edges_.find(node);
    if (it == edges_.end()) continue;
    for (const Edge& edge : it->second) {
      // Edges are served in the order they were added. A refused value stops the propagation at
      // once, and inputs already set keep their new values.
      if (!edge.target->callSetter(edge.inputName, node->callGetter(edge.outputName)))
        throw GraphExceptions::EdgePropagationException(edge.target->getName(), edge.inputName, node->getName(),
                                                        edge.outputName);
    }
  }
}

}  // namespace Pipeline
}  // namespace KRV
