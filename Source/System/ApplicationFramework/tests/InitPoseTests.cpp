#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <json/json.h>
#include <unistd.h>

#include "Base/KRVException.h"
#include "ApplicationFramework/KRVInitPose.h"

using namespace KRV;

namespace {

Json::Value json(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

std::string loadingMessage(const Json::Value& value) {
  InitIssueList issues;
  try {
    parseInitPose(value, issues);
  } catch (const LoadingException& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(InitPose, PoseObjectAndDeprecatedQ) {
  InitIssueList issues;
  EuclideanTransform pose = parseInitPose(json(R"({"t":[1,2,3],"r":[0,0,0,1]})"), issues);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[0], 1.0);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[2], 3.0);
  EXPECT_TRUE(issues.empty());
  EuclideanTransform withQ = parseInitPose(json(R"({"t":[1,2,3],"q":[0,0,0,1]})"), issues);
  EXPECT_TRUE(withQ == pose);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "q-r");
}

TEST(InitPose, MatrixInOpenGLConvention) {
  InitIssueList issues;
  EuclideanTransform pose = parseInitPose(json("[1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1]"), issues);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[0], 1.0);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[1], -2.0);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[2], -3.0);
  auto r = pose.getRotationMatrix();
  EXPECT_NEAR(r(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(r(1, 1), -1.0, 1e-12);
  EXPECT_NEAR(r(2, 2), -1.0, 1e-12);
  EXPECT_TRUE(pose.isValid());
  // Short arrays read missing entries as 0; booleans and null convert.
  EuclideanTransform shortPose = parseInitPose(json("[true,0,0,0, 0,1,0,0, 0,0,1,0, 4]"), issues);
  EXPECT_DOUBLE_EQ(shortPose.getTranslation()[0], 4.0);
  EXPECT_THROW(parseInitPose(json(R"(["a"])"), issues), Json::LogicError);
}

TEST(InitPose, Errors) {
  EXPECT_EQ(loadingMessage(json(R"({"type":"x","t":[0,0,0],"r":[0,0,0,1]})")), "Unknown init pose type x");
  for (const char* text : {"\"s\"", "3", "true", "null"})
    EXPECT_EQ(loadingMessage(json(text)), "'initPose' must be an object or an array") << text;
  EXPECT_EQ(loadingMessage(json(R"({"uri":"file:/nonexistent/kw/pose.json"})")),
            "Could not get content of file file:/nonexistent/kw/pose.json");
  const auto dir = std::filesystem::temp_directory_path() / ("kw_initpose_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.json") << "{not json";
  std::ofstream(dir / "good.json") << R"({"t":[5,6,7],"r":[0,0,0,1]})";
  const std::string bad = loadingMessage(json("{\"uri\":\"file:" + (dir / "bad.json").string() + "\"}"));
  EXPECT_EQ(bad.rfind("'initPose' parameter has wrong format: ", 0), 0u) << bad;
  InitIssueList issues;
  EuclideanTransform fromFile = parseInitPose(json("{\"uri\":\"file:" + (dir / "good.json").string() + "\"}"), issues);
  EXPECT_DOUBLE_EQ(fromFile.getTranslation()[1], 6.0);
  std::filesystem::remove_all(dir);
  // "type" and "uri" are read as texts: objects are parameter errors, numbers convert.
  EXPECT_THROW(parseInitPose(json(R"({"type":{"a":1}})"), issues), ParameterException);
  EXPECT_THROW(parseInitPose(json(R"({"uri":{"a":1}})"), issues), ParameterException);
  EXPECT_EQ(loadingMessage(json(R"({"type":3})")), "Unknown init pose type 3");
  // A relative reference without a project folder is a format error.
  EXPECT_EQ(loadingMessage(json(R"({"uri":"pose.json"})")).rfind("'initPose' parameter has wrong format: ", 0), 0u);
}

TEST(InitPose, TextsThatAreNoNumbersAreFormatErrors) {
  // The lenient number conversion of a text throws the standard library's
  // errors, which are no runtime errors; they are format errors all the same.
  for (const char* text : {R"({"t":[0,0,"x"],"r":[0,0,0,1]})", R"({"t":[0,0,0],"r":[0,"",0,1]})",
                           R"({"t":[0,0,"1e999999"],"r":[0,0,0,1]})"})
    EXPECT_EQ(loadingMessage(json(text)).rfind("'initPose' parameter has wrong format: ", 0), 0u) << text;
}

TEST(InitPose, ListsAndRoundTrip) {
  InitIssueList issues;
  EXPECT_TRUE(parseInitPoses(json("[]"), issues).empty());
  EXPECT_TRUE(parseInitPoses(Json::Value(), issues).empty());
  auto poses = parseInitPoses(
      json(R"([{"t":[1,0,0],"r":[0,0,0,1]},{"t":[2,0,0],"r":[0,0,0,1]},{"t":[3,0,0],"r":[0,0,0,1]}])"), issues);
  ASSERT_EQ(poses.size(), 3u);
  EXPECT_DOUBLE_EQ(poses[2].getTranslation()[0], 3.0);
  EuclideanTransform pose = parseInitPose(json(R"({"t":[1,2,3],"r":[0.5,0.5,0.5,0.5]})"), issues);
  EuclideanTransform again = parseInitPose(initPoseToJson(pose), issues);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(again.getTranslation()[i], pose.getTranslation()[i], 1e-12);
  EXPECT_NEAR(again.getRotation().w, pose.getRotation().w, 1e-12);
}

}  // namespace
