/*
 * Renders action pipes as Graphviz text and compares the output with literal strings, so a changed
 * space or edge order fails too. The fixture registers the type names and turns each export into a
 * string. The last test compares the file form with the stream form instead of a literal.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ActionTestSupport.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

TEST_F(GraphExportFixture, DataFlowOfAnEmptyPipe) {
  ActionPipe pipe;
  EXPECT_EQ(dataFlow(pipe), "\ndigraph test123 {\n\tsize=\"11,9\";rotate=90;\n\nsubgraph {\n\tname=\"ActionPipe\";\n}\n}\n\n");
}

// Slots 0 and 1 default to image and camera. Nodes 0 and 1 use both and so get two edges; third
// renames slot 1 to "other" and shares only image with node 0. Edges start at the first user of a
// key, so none runs from 1 to 2, and "other" has a single user and gives none.
TEST_F(GraphExportFixture, DataFlowEdgesFromTheFirstUserOfAKey) {
  ActionPipe pipe;
  pipe.add(make<ProbeAction>("detect"));
  pipe.add(make<ProbeAction>("my_Action_-_this_base_class_should_NOT_appear"));
  pipe.add(make<GraphTimerProbe>("timer"));  // not drawn, counter unchanged
  auto nested = std::make_shared<ActionPipe>();
  auto third = make<ProbeAction>("third");
  third->setKey(1, "other");
  nested->add(third);
  pipe.add(nested);
  EXPECT_EQ(dataFlow(pipe),
            "\ndigraph test123 {\n\tsize=\"11,9\";rotate=90;\n"
            "\nsubgraph {\n\tname=\"ActionPipe\";\n"
            "\t_0_[label=\"detect\",shape = box] ;\n"
            "\t_1_[label=\"base_class\",shape = box] ;\n"
            "\nsubgraph {\n\tname=\"ActionPipe\";\n"
            "\t_2_[label=\"third\",shape = box] ;\n"
            "}\n"
            "}\n"
            "\t_0_ -> _1_ ;\n"   // camera
            "\t_0_ -> _1_ ;\n"   // image
            "\t_0_ -> _2_ ;\n"   // image
            "}\n\n");
}

// The nodes join the registered type name to a running number, A1 and B2, and do not show the
// action names a and b. The null entry and the timer take no number.
TEST_F(GraphExportFixture, ControlFlowOfAPlainPipe) {
  ActionPipe pipe;
  pipe.add(make<GraphTypeA>("a"));
  pipe.add(nullptr);
  pipe.add(make<GraphTimerProbe>("t"));
  pipe.add(make<GraphTypeB>("b"));
  EXPECT_EQ(controlFlow(pipe),
            "\ndigraph test123 {\n\tsize=\"20,80\";\n"
            "\nsubgraph {\n\tname=\"ActionPipe\";\n\tlabel=\"ActionPipe\";\n\tcolor=\"blue\";\n\n"
            "\t_0_ ->\n"
            "\tA1 -> \n"
            "\tB2 -> \n"
            "\t_0_end;\n"
            "}\n"
            "}\n\n");
}

TEST_F(GraphExportFixture, FileForms) {
  ActionPipe pipe;
  pipe.add(make<GraphTypeA>("a"));
  // A private folder: runs of the tests from other trees write their own.
  std::string pattern = (std::filesystem::temp_directory_path() / "kwActionPipeGraphTest-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name only after
  // this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string file = (dir / "flow.dot").string();
  pipe.writeControlFlowGraph(file);
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), controlFlow(pipe));
  pipe.writeDataFlowGraph((dir / "missing" / "x.dot").string());  // no folder: nothing, no message
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  std::filesystem::remove_all(dir);
}

}  // namespace
