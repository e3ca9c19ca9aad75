#pragma once
// The metrics tree of a run: nodes with a name, reals, counts, texts and child
// nodes, and the run's list of top-level nodes, written as one JSON file.
//
// Both types are handles: a single owning pointer that may be empty. Every
// operation is a static function taking handles, and every setter does nothing
// on an empty handle, so an operation given no metrics records nothing.

#include <cstdint>
#include <string>

namespace tsn {

struct MetricsNode;
struct MetricsNodeList;

class Metrics {
public:
  Metrics() = default;
  ~Metrics() { destroy(*this); } // an owning handle frees its node
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  bool empty() const { return node == nullptr; }

  static void create(Metrics& out);
  static void destroy(Metrics& handle);
  static void copy(Metrics& out, const Metrics& source);
  // The target must hold a node; nothing when the source is empty or the same.
  static void assign(Metrics& target, const Metrics& source);
  static void setName(Metrics& handle, const char* name);
  static void setReal(Metrics& handle, const std::string& key, double value);
  static void setCount(Metrics& handle, const std::string& key, std::uint64_t value);
  static void setString(Metrics& handle, const std::string& key, const char* value);
  // Appends a deep copy of the child; the caller keeps its own child node.
  static void addChild(Metrics& parent, const Metrics& child);

  MetricsNode* node = nullptr;
};

class MetricsList {
public:
  MetricsList() = default;
  ~MetricsList() { destroy(*this); }
  MetricsList(const MetricsList&) = delete;
  MetricsList& operator=(const MetricsList&) = delete;

  bool empty() const { return nodes == nullptr; }

  static void create(MetricsList& out);
  static void destroy(MetricsList& handle);
  static void copy(MetricsList& out, const MetricsList& source);
  static void assign(MetricsList& target, const MetricsList& source);
  // Appends a deep copy of the node; nothing when either handle is empty.
  static void append(MetricsList& list, const Metrics& node);
  // Writes the list as JSON to the file (replacing it). Nothing happens for an
  // empty list handle or a file that cannot be opened.
  static void writeJson(const MetricsList& list, const std::string& path, const std::string& id);

  MetricsNodeList* nodes = nullptr;
};

} // namespace tsn
