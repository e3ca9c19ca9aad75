// Graphviz DOT exports of an action pipe: the data flow between actions that
// name the same data-set key, and the control flow (one chain per pipe, with
// the branches of conditional actions).
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"

namespace KRV {
namespace {

struct GraphState {
  int counter = 0;
  std::map<std::string, std::vector<std::string>> edges;  // ordered: edge lines in key order
};

std::string nodeId(int value) { return "_" + std::to_string(value) + "_"; }
std::string endId(int value) { return "_" + std::to_string(value) + "_end"; }

const ActionPipe* asPipe(const Action* action) { return dynamic_cast<const ActionPipe*>(action); }

void dataFlowBlock(const ActionPipe& pipe, GraphState& state, std::ostream& out) {
  out << "\n"
      << "subgraph {\n"
      << "\tname=\"" << pipe.getTypeName() << "\";\n";
  for (uint64_t i = 0; i < pipe.size(); ++i) {
    const Action* member = pipe.at(i).get();
    if (!member) continue;
    if (const ActionPipe* nested = asPipe(member)) {
      dataFlowBlock(*nested, state, out);
      continue;
    }
    if (member->getTypeName().find("TimerAction") != std::string::npos) continue;
    const std::string id = nodeId(state.counter);
    const std::string label = member->getName().find("Action_-_this_base_class_should_NOT_appear") != std::string::npos
                                  ? std::string("base_class")
                                  : member->getName();
    for (const Action::KeyEntry& key : member->getKeys()) state.edges[key.key].push_back(id);
    out << "\t" << id << "[label=\"" << label << "\"" << ",shape = box]" << " ;\n";
    ++state.counter;
  }
  out << "}\n";
}

bool isNonEmptyPipe(const Action* action) {
  const ActionPipe* pipe = asPipe(action);
  return pipe && pipe->size() > 0;
}

void controlFlowBlock(const ActionPipe& pipe, GraphState& state, std::ostream& out) {
  const std::string type = pipe.getTypeName();
  out << "\n"
      << "subgraph {\n"
      << "\tname=\"" << type << "\";\n"
      << "\tlabel=\"" << type << "\";\n"
      << "\tcolor=\"blue\";\n"
      << "\n";
  const std::string start = nodeId(state.counter++);
  out << "\t" << start << " ->\n";

  if (type == "IfAction" && pipe.size() > 0) {
    // Entry, condition node, one map edge per drawn branch, both branch ends
    // leading to the merge node.
    const int k = state.counter;
    const std::string condition = nodeId(k);
    const std::string merge = endId(k);
    out << "\t" << condition << ";\n";
    ++state.counter;
    std::string remembered;
    if (isNonEmptyPipe(pipe.at(0).get())) {
      state.edges[condition].push_back(nodeId(k + 1));
      controlFlowBlock(*asPipe(pipe.at(0).get()), state, out);
      remembered += "\t_" + std::to_string(k + 1) + "_end -> " + merge + ";\n";
    }
    const int falseStart = state.counter;
    if (pipe.size() > 1) {
      if (isNonEmptyPipe(pipe.at(1).get())) {
        state.edges[condition].push_back(nodeId(falseStart));
        controlFlowBlock(*asPipe(pipe.at(1).get()), state, out);
      }
      remembered += "\t_" + std::to_string(falseStart) + "_end ->" + merge + ";\n";
    }
    out << remembered << "\t" << merge << " ->\n";
  } else {
    for (uint64_t i = 0; i < pipe.size(); ++i) {
      const Action* member = pipe.at(i).get();
      if (!member) continue;
      if (isNonEmptyPipe(member)) {
        const int k = state.counter;
        const std::string placeholder = nodeId(k);
        out << "\t" << placeholder << ";\n";
        ++state.counter;
        state.edges[placeholder].push_back(nodeId(k + 1));
        controlFlowBlock(*asPipe(member), state, out);
        out << "\t" << endId(k + 1) << " ->\n";
        continue;
      }
      const std::string memberType = member->getTypeName();
      if (memberType.find("TimerAction") != std::string::npos) continue;
      out << "\t" << memberType << state.counter << " -> \n";
      ++state.counter;
    }
  }
  out << "\t" << start << "end;\n"
      << "}\n";
}

template <typename Export>
void writeFile(const std::string& path, Export exportTo) {
  std::ostringstream text;
  exportTo(text);
  std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file) return;
  file << text.str();
}

}  // namespace

void ActionPipe::writeDataFlowGraph(std::ostream& out) const {
  GraphState state;
  out << "\n"
      << "digraph test123 {\n"
      << "\tsize=\"11,9\";"
      << "rotate=90;\n";
  dataFlowBlock(*this, state, out);
  for (const auto& [key, ids] : state.edges)
    for (std::size_t i = 1; i < ids.size(); ++i) out << "\t" << ids[0] << " -> " << ids[i] << " ;\n";
  out << "}\n"
      << "\n";
}

void ActionPipe::writeControlFlowGraph(std::ostream& out) const {
  GraphState state;
  out << "\n"
      << "digraph test123 {\n"
      << "\tsize=\"20,80\";\n";
  controlFlowBlock(*this, state, out);
  for (const auto& [key, ids] : state.edges)
    for (const std::string& id : ids) out << "\t" << key << " -> " << id << " ;\n";
  out << "}\n"
      << "\n";
}

void ActionPipe::writeDataFlowGraph(const std::string& path) const {
  writeFile(path, [this](std::ostream& out) { writeDataFlowGraph(out); });
}

void ActionPipe::writeControlFlowGraph(const std::string& path) const {
  writeFile(path, [this](std::ostream& out) { writeControlFlowGraph(out); });
}

}  // namespace KRV
