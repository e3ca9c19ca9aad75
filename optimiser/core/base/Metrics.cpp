/*
 * Implements the handle operations for metrics nodes and for the list of top-level nodes. Each
 * handle owns its heap record alone, and data passes between handles by deep copy, so changing or
 * destroying one leaves the others as they were. A handle starts empty and needs create or copy
 * before the setters, addChild or append have an effect.
 */
#include "base/Metrics.h"

#include "base/MetricsNode.h"

namespace tsn {

void Metrics::create(Metrics& out) {
  delete out.node;
  out.node = new MetricsNode;
}

void Metrics::destroy(Metrics& handle) {
  delete handle.node;
  handle.node = nullptr;
}

void Metrics::copy(Metrics& out, const Metrics& source) {
  // Copied before the old node is deleted, so copying a handle onto itself works. An empty source
  // still gives out a fresh, blank node.
  MetricsNode* copied = source.node ? new MetricsNode(*source.node) : new MetricsNode;
  delete out.node;
  out.node = copied;
}

void Metrics::assign(Metrics& target, const Metrics& source) {
  if (!source.node || !target.node || source.node == target.node) {
    return;
  }
  *target.node = MetricsNode(*source.node);
}

void Metrics::setName(Metrics& handle, const char* name) {
  if (handle.node) {
    handle.node->name = name ? name : "";
  }
}

// A repeated key replaces the earlier value; reals, counts and strings have separate maps, so one
// key can stand in each.
void Metrics::setReal(Metrics& handle, const std::string& key, double value) {
  if (handle.node) {
    handle.node->reals[key] = value;
  }
}

void Metrics::setCount(Metrics& handle, const std::string& key, std::uint64_t value) {
  if (handle.node) {
    handle.node->counts[key] = value;
  }
}

void Metrics::setString(Metrics& handle, const std::string& key, const char* value) {
  if (handle.node) {
    handle.node->strings[key] = value ? value : "";
  }
}

void Metrics::addChild(Metrics& parent, const Metrics& child) {
  if (parent.node && child.node) {
    parent.node->children.push_back(*child.node);
  }
}

void MetricsList::create(MetricsList& out) {
  delete out.nodes;
  out.nodes = new MetricsNodeList;
}

void MetricsList::destroy(MetricsList& handle) {
  delete handle.nodes;
  handle.nodes = nullptr;
}

void MetricsList::copy(MetricsList& out, const MetricsList& source) {
  MetricsNodeList* copied = source.nodes ? new MetricsNodeList(*source.nodes) : new MetricsNodeList;
  delete out.nodes;
  out.nodes = copied;
}

// Unlike copy, this never allocates a list for an empty target.
void MetricsList::assign(MetricsList& target, const MetricsList& source) {
  if (!source.nodes || !target.nodes || source.nodes == target.nodes) {
    return;
  }
  *target.nodes = MetricsNodeList(*source.nodes);
}

void MetricsList::append(MetricsList& list, const Metrics& node) {
  if (list.nodes && node.node) {
    list.nodes->nodes.push_back(*node.node);
  }
}

} // namespace tsn
