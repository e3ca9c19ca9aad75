#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ActionTestSupport.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

class TypeA : public PlainAction {};
class TypeB : public PlainAction {};
class TimerProbe : public ProbeAction {};

struct GraphFixture : ::testing::Test {
  void SetUp() override {
    registerTestTypes();
    TypeFactory::registerType(makeTypeDescriptor<TypeA>("A", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<TypeB>("B", "Action"));
    TypeFactory::registerType(makeTypeDescriptor<TimerProbe>("FrameTimerAction", "Action"));
  }
  template <typename T>
  static std::shared_ptr<T> make(const std::string& name) {
    auto a = std::make_shared<T>();
    a->setName(name);
    return a;
  }
  static std::string dataFlow(const ActionPipe& pipe) {
    std::ostringstream out;
    pipe.writeDataFlowGraph(out);
    return out.str();
  }
  static std::string controlFlow(const ActionPipe& pipe) {
    std::ostringstream out;
    pipe.writeControlFlowGraph(out);
    return out.str();
  }
};

TEST_F(GraphFixture, DataFlowOfAnEmptyPipe) {
  ActionPipe pipe;
  EXPECT_EQ(dataFlow(pipe), "\ndigraph test123 {\n\tsize=\"11,9\";rotate=90;\n\nsubgraph {\n\tname=\"ActionPipe\";\n}\n}\n\n");
}

TEST_F(GraphFixture, DataFlowEdgesFromTheFirstUserOfAKey) {
  ActionPipe pipe;
  pipe.add(make<ProbeAction>("detect"));
  pipe.add(make<ProbeAction>("my_Action_-_this_base_class_should_NOT_appear"));
  pipe.add(make<TimerProbe>("timer"));  // not drawn, counter unchanged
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

TEST_F(GraphFixture, ControlFlowOfAPlainPipe) {
  ActionPipe pipe;
  pipe.add(make<TypeA>("a"));
  pipe.add(nullptr);
  pipe.add(make<TimerProbe>("t"));
  pipe.add(make<TypeB>("b"));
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

TEST_F(GraphFixture, FileForms) {
  ActionPipe pipe;
  pipe.add(make<TypeA>("a"));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kwActionPipeGraphTest";
  std::filesystem::create_directories(dir);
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
