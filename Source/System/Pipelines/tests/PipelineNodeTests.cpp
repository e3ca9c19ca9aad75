/*
 * Exercises the port registry of a pipeline node: getters and setters are registered under a name,
 * then listed, called and removed by it. Indexed ports are expanded into one named port for each
 * index, and one shared callback receives that index. The remaining tests cover the exceptions for
 * unknown names and the behaviour of ports without a function.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Pipelines/KRVPipelineNode.h"

using namespace KRV;
using namespace KRV::Pipeline;

namespace {

// The using declarations make the registration calls public here, so the tests can change ports
// from outside.
class PortNode : public Node {
 public:
  explicit PortNode(std::string name) : name_(std::move(name)) {}
  const std::string& getName() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }
  using Node::addGetter;
  using Node::addIndexedGetters;
  using Node::addIndexedSetters;
  using Node::addSetter;
  using Node::removeGetter;
  using Node::removeIndexedGetters;
  using Node::removeIndexedSetters;
  using Node::removeSetter;

 private:
  std::string name_;
};

// Captures the counter by reference, so it has to outlive the calls through the node.
Node::Getter constantGetter(int& calls) {
  return [&calls]() {
    ++calls;
    return std::shared_ptr<DataBase>();
  };
}

TEST(PipelineNode, AddingANameTwiceKeepsTheSecondPort) {
  PortNode n("n");
  int first = 0, second = 0;
  n.addGetter("image", constantGetter(first));
  n.addGetter("image", constantGetter(second));
  EXPECT_EQ(n.getGetterNames(), std::vector<std::string>{"image"});
  n.callGetter("image");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  n.removeGetter("image");
  n.removeGetter("image");  // unknown names are ignored
  EXPECT_FALSE(n.hasGetter("image"));
}

TEST(PipelineNode, IndexedPorts) {
  PortNode n("n");
  std::vector<std::size_t> seen;
  n.addIndexedGetters(
      "image",
      [&](std::size_t i) {
        seen.push_back(i);
        return std::shared_ptr<DataBase>();
      },
      0, 3);
  // The range is half open: 0, 3 gives the indices 0, 1 and 2.
  EXPECT_EQ(n.getGetterNames(), (std::vector<std::string>{"image_0", "image_1", "image_2"}));
  n.callGetter("image_1");
  EXPECT_EQ(seen, std::vector<std::size_t>{1});
  // Begin equal to end registers nothing.
  n.addIndexedGetters("x", [](std::size_t) { return std::shared_ptr<DataBase>(); }, 2, 2);
  EXPECT_FALSE(n.hasGetter("x_2"));
  n.removeIndexedGetters("image", 1, 3);
  EXPECT_EQ(n.getGetterNames(), std::vector<std::string>{"image_0"});

  std::vector<std::size_t> setSeen;
  n.addIndexedSetters(
      "imageLineModel",
      [&](std::size_t i, std::shared_ptr<DataBase>) {
        setSeen.push_back(i);
        // The callback's result is what callSetter returns; it sees the port's own number, 10 or
        // 11, not an offset from the start.
        return i != 11;
      },
      10, 12);
  EXPECT_TRUE(n.callSetter("imageLineModel_10", nullptr));
  EXPECT_FALSE(n.callSetter("imageLineModel_11", nullptr));
  EXPECT_EQ(setSeen, (std::vector<std::size_t>{10, 11}));
  n.removeIndexedSetters("never", 0, 5);  // nothing registered: no effect
  EXPECT_EQ(n.getSetterNames().size(), 2u);
}

TEST(PipelineNode, UnknownPortsListTheSortedPortNames) {
  PortNode n("camera");
  int calls = 0;
  for (const char* name : {"intrinsic", "image", "deviceInfo", "Image", "imageDisplay2"})
    n.addGetter(name, constantGetter(calls));
  EXPECT_EQ(n.getGetterNames(),
            (std::vector<std::string>{"Image", "deviceInfo", "image", "imageDisplay2", "intrinsic"}));
  n.removeGetter("Image");
  n.removeGetter("imageDisplay2");
  try {
    n.callGetter("imageDisplay");
    FAIL();
  } catch (const GraphExceptions::OutputNotFoundException& e) {
    EXPECT_EQ(e.code, 404);
    EXPECT_EQ(e.message, "GraphExceptions::OutputNotFoundException");
    // The info holds the node, the requested port and the sorted names that do exist.
    EXPECT_EQ(e.info, "camera :: imageDisplay :: deviceInfo,image,intrinsic");
    EXPECT_STREQ(e.what(),
                 "404(camera :: imageDisplay :: deviceInfo,image,intrinsic): GraphExceptions::OutputNotFoundException");
  }
  try {
    n.callSetter("image", nullptr);
    FAIL();
  } catch (const GraphExceptions::InputNotFoundException& e) {
    EXPECT_EQ(e.code, 403);
    // Without setters the list is empty, but the separator stays.
    EXPECT_EQ(e.info, "camera :: image :: ");
  }
  EXPECT_NO_THROW(n.checkGetter("image"));
  EXPECT_THROW(n.checkSetter("image"), GraphExceptions::KeyNotFoundException);
}

TEST(PipelineNode, EmptyPortFunctionThrowsBadFunctionCall) {
  PortNode n("n");
  n.addGetter("g", Node::Getter());
  n.addSetter("s", Node::Setter());
  // An empty function can be registered; the exception comes with the call.
  EXPECT_THROW(n.callGetter("g"), std::bad_function_call);
  EXPECT_THROW(n.callSetter("s", nullptr), std::bad_function_call);
}

}  // namespace
