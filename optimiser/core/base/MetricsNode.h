#pragma once
// The data behind the metrics handles.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tsn {

struct MetricsNode {
  std::string name;
  std::map<std::string, double> reals;
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, std::string> strings;
  std::vector<MetricsNode> children;
};

struct MetricsNodeList {
  std::vector<MetricsNode> nodes;
};

} // namespace tsn
