// The metrics file: a fixed, hand-written layout (four-space indents, " : "
// between key and value, reals in fixed notation with six decimals). Every
// quoted text is escaped as JSON requires, and backslashes in string values
// become forward slashes first, so Windows paths read as paths.

#include "base/Metrics.h"
#include "base/JsonText.h"
#include "base/MetricsNode.h"

#include <fstream>
#include <ostream>

namespace tsn {
namespace {

void writeQuoted(std::ostream& out, const std::string& text) { writeJsonString(out, text); }

void writeNodes(std::ostream& out, const std::vector<MetricsNode>& nodes, int depth);

void writeNode(std::ostream& out, const MetricsNode& node, int depth) {
  const std::string indent(4 * depth, ' ');
  const std::string field = indent + "    ";
  out << indent << "{\n" << field;
  writeQuoted(out, "type");
  out << " : ";
  writeQuoted(out, node.name);
  for (const auto& [key, value] : node.reals) {
    out << ",\n" << field;
    writeQuoted(out, key);
    out << " : " << std::fixed << value;
  }
  for (const auto& [key, value] : node.counts) {
    out << ",\n" << field;
    writeQuoted(out, key);
    out << " : " << static_cast<long long>(value);
  }
  for (const auto& [key, value] : node.strings) {
    std::string slashed = value;
    for (char& c : slashed) {
      if (c == '\\') {
        c = '/';
      }
    }
    out << ",\n" << field;
    writeQuoted(out, key);
    out << " : ";
    writeQuoted(out, slashed);
  }
  if (!node.children.empty()) {
    out << ",\n" << field;
    writeQuoted(out, "children");
    out << " : [\n";
    writeNodes(out, node.children, depth + 1);
    out << "\n" << field << "]";
  }
  out << "\n" << indent << "}";
}

void writeNodes(std::ostream& out, const std::vector<MetricsNode>& nodes, int depth) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) {
      out << ",\n";
    }
    writeNode(out, nodes[i], depth);
  }
}

} // namespace

void MetricsList::writeJson(const MetricsList& list, const std::string& path, const std::string& id) {
  if (!list.nodes) {
    return;
  }
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) {
    return;
  }
  out.precision(6);
  out << "{\n    ";
  writeQuoted(out, "ID");
  out << " : ";
  writeQuoted(out, id);
  out << ",\n    ";
  writeQuoted(out, "results");
  out << " : [\n";
  writeNodes(out, list.nodes->nodes, 1);
  out << "\n    ]\n}\n";
}

} // namespace tsn
