/*
 * Exports the control flow of an IfAction as graph text and compares it with the expected output.
 * The first part pins the complete text for two pipe branches, while the later ones look for
 * single edges when the second entry is absent or is not a pipe.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ActionTestSupport.h"
#include "Actions/KRVIfAction.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

TEST_F(GraphExportFixture, ControlFlowOfAConditionalAction) {
  ActionPipe pipe;
  auto branch = std::make_shared<IfAction>();
  auto yes = std::make_shared<ActionPipe>();
  yes->add(make<GraphTypeA>("a"));
  auto no = std::make_shared<ActionPipe>();
  no->add(make<GraphTypeB>("b"));
  branch->add(yes);
  branch->add(no);
  pipe.add(branch);
  const std::string header = "\nsubgraph {\n\tname=\"ActionPipe\";\n\tlabel=\"ActionPipe\";\n\tcolor=\"blue\";\n\n";
  // Numbers follow the drawing order through all levels: the outer pipe takes 0 and 1, the
  // IfAction 2 and 3, the branch pipes 4 and 6, and their members 5 and 7.
  EXPECT_EQ(controlFlow(pipe),
            "\ndigraph test123 {\n\tsize=\"20,80\";\n" + header +
                "\t_0_ ->\n"
                "\t_1_;\n"
                "\nsubgraph {\n\tname=\"IfAction\";\n\tlabel=\"IfAction\";\n\tcolor=\"blue\";\n\n"
                "\t_2_ ->\n"
                "\t_3_;\n" +
                header + "\t_4_ ->\n\tA5 -> \n\t_4_end;\n}\n" + header +
                "\t_6_ ->\n\tB7 -> \n\t_6_end;\n}\n"
                "\t_4_end -> _3_end;\n"
                "\t_6_end ->_3_end;\n"
                "\t_3_end ->\n"
                "\t_2_end;\n}\n"
                "\t_2_end ->\n"
                "\t_0_end;\n}\n"
                "\t_1_ -> _2_ ;\n"
                "\t_3_ -> _4_ ;\n"
                "\t_3_ -> _6_ ;\n"
                "}\n\n");

  // One entry: no second end edge. An entry 1 that is no pipe: the edge is still written.
  auto single = std::make_shared<IfAction>();
  single->add(yes);
  // The edge from the second branch has no blank after its arrow, unlike the first, so this
  // pattern finds only the second one.
  EXPECT_EQ(controlFlow(*single).find("_end ->_"), std::string::npos);
  auto plainSecond = std::make_shared<IfAction>();
  plainSecond->add(yes);
  plainSecond->add(make<GraphTypeB>("b"));
  const std::string text = controlFlow(*plainSecond);
  EXPECT_NE(text.find("\t_4_end ->_1_end;\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("B4"), std::string::npos);  // entry 1 is not drawn
}

}  // namespace
