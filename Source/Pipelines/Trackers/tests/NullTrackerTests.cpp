/*
 * Builds one node by type name through the factory and drives that same instance through loading,
 * commands, attributes and tracking getters, so state set by an earlier step carries into later
 * ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Trackers/KRVNullTracker_v1.h"

namespace KRV {
namespace {

TEST(NullTracker, AnswersPingAndNothingElse) {
  std::unique_ptr<PipelineInterface> node = TypeFactory::createPipelineInterface("NullTracker_v1");
  // Catches both a null node and one of another type; the assertion is fatal because everything
  // below dereferences the pointer.
  ASSERT_NE(dynamic_cast<NullTracker_v1*>(node.get()), nullptr);
  Json::Value configuration;
  configuration["parameters"]["anything"] = Json::Value(Json::arrayValue);
  EXPECT_TRUE(node->load(configuration).empty());
  EXPECT_TRUE(node->load(Json::Value()).empty());
  EXPECT_TRUE(node->init());
  EXPECT_TRUE(node->apply());

  JsonCommandDescription ping;
  ping.name = "ping";
  ping.param = 42;
  const Json::Value answer = node->processJsonCommand(ping);
  EXPECT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer["value"].asString(), "pong");
  // Command names are case-sensitive: "Ping" throws instead of returning an empty answer.
  ping.name = "Ping";
  EXPECT_THROW(node->processJsonCommand(ping), CommandNotSupported);
  JsonCommandDescription enable;
  enable.name = "setEnabled";
  enable.param = false;
  EXPECT_TRUE(node->processJsonCommand(enable).isNull());
  EXPECT_FALSE(node->isEnabled());
  // Undoes the disabling command, so the remaining checks run on an enabled node.
  node->setEnabled(true);

  std::string value;
  EXPECT_TRUE(node->getAttribute("ping", &value));
  EXPECT_EQ(value, "pong");
  EXPECT_FALSE(node->getAttribute("pong", &value));
  InitIssueList issues;
  EXPECT_TRUE(node->setAttribute("ping", "anything", issues));
  EXPECT_FALSE(node->setAttribute("Ping", "x", issues));
  // The rejected "Ping" is reported by the return value alone; no issue is added.
  EXPECT_TRUE(issues.empty());

  const Json::Value state = node->getTrackingStateJson();
  // A null Json::Value also has size 0, so the type is checked separately.
  EXPECT_TRUE(state.isObject());
  EXPECT_EQ(state.size(), 0u);
  EXPECT_EQ(node->getImage(), nullptr);
  EXPECT_EQ(node->getExtrinsicData(), nullptr);
  EXPECT_EQ(node->getIntrinsicData(), nullptr);
  EXPECT_TRUE(node->getGetterNames().empty());
  EXPECT_TRUE(node->getSetterNames().empty());
}

}  // namespace
}  // namespace KRV
