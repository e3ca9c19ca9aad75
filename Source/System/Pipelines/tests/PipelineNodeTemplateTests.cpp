#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DataBases/KRVDataBase.h"
#include "Pipelines/KRVPipelineNode.h"

using namespace KRV;
using namespace KRV::Pipeline;

namespace {

class PoseValue : public DataBase {};
class ImageValue : public DataBase {};

// A node whose ports are made from member functions by the port templates.
class MemberNode : public Node {
 public:
  MemberNode() {
    addGetter("image", makeGetter<MemberNode, ImageValue>(this, &MemberNode::image));
    addSetter("image", makeSetter<MemberNode, ImageValue>(this, &MemberNode::setImage));
    addIndexedGetters("view", makeIndexedGetter<MemberNode, ImageValue>(this, &MemberNode::view), 0, 2);
    addIndexedSetters("view", makeIndexedSetter<MemberNode, ImageValue>(this, &MemberNode::setView), 0, 2);
  }
  const std::string& getName() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }

  std::shared_ptr<ImageValue> image() { return image_; }
  void setImage(std::shared_ptr<ImageValue> value) { image_ = std::move(value); }
  std::shared_ptr<ImageValue> view(std::size_t i) { return views_[i]; }
  void setView(std::size_t i, std::shared_ptr<ImageValue> value) { views_[i] = std::move(value); }

  std::string name_ = "member";
  std::shared_ptr<ImageValue> image_;
  std::shared_ptr<ImageValue> views_[2];
};

TEST(PipelineNodeTemplates, PlainAndIndexedSetters) {
  MemberNode node;
  auto image = std::make_shared<ImageValue>();
  EXPECT_TRUE(node.callSetter("image", image));
  EXPECT_EQ(node.callGetter("image"), image);
  // An empty value is accepted and leaves the node as it is.
  EXPECT_TRUE(node.callSetter("image", nullptr));
  EXPECT_EQ(node.image_, image);
  // A value of another type is refused.
  EXPECT_FALSE(node.callSetter("image", std::make_shared<PoseValue>()));
  EXPECT_EQ(node.image_, image);

  // The indexed setter refuses an empty value.
  EXPECT_FALSE(node.callSetter("view_1", nullptr));
  EXPECT_FALSE(node.callSetter("view_1", std::make_shared<PoseValue>()));
  auto second = std::make_shared<ImageValue>();
  EXPECT_TRUE(node.callSetter("view_1", second));
  EXPECT_EQ(node.callGetter("view_1"), second);
  EXPECT_EQ(node.callGetter("view_0"), nullptr);  // an empty output is passed on as is
}

}  // namespace
