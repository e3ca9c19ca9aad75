/*
 * Feeds JSON to the init pose parser and checks the resulting transform, the collected issues or
 * the error. A pose can be an object with translation and quaternion, a 16-number matrix in OpenGL
 * convention, or a `uri` naming a file that holds the pose. `json()` builds the input and
 * `loadingMessage()` reduces a failed parse to its text, so most error cases are plain string
 * comparisons. Warnings go to the issue list passed in, and errors are thrown. The last test reads
 * lists and sends a pose through `initPoseToJson` and back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <json/json.h>
#include <unistd.h>

#include "Base/KRVException.h"
#include "ApplicationFramework/KRVInitPose.h"

using namespace KRV;

namespace {

// Text that does not parse fails the test but still returns a value. Some tests pass a bare `3`,
// `true` or `null`, so the reader has to accept a root that is neither object nor array.
Json::Value json(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
  return value;
}

// Catches LoadingException alone. Any other exception type leaves this function and fails the
// test, so comparing the message checks the type as well.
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
  // The old key "q" gives the same pose as "r" but adds one issue with code 20. The list was empty
  // after the first call, so that entry can only come from this one.
  EuclideanTransform withQ = parseInitPose(json(R"({"t":[1,2,3],"q":[0,0,0,1]})"), issues);
  EXPECT_TRUE(withQ == pose);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "q-r");
}

TEST(InitPose, MatrixInOpenGLConvention) {
  InitIssueList issues;
  // The matrix is read column by column, with the translation in elements 12 to 14. Going from
  // OpenGL's camera axes to those of the pose negates the y and z rows: (1, 2, 3) becomes (1, -2,
  // -3), and the identity becomes diag(1, -1, -1), which is still a rotation with determinant +1.
  EuclideanTransform pose = parseInitPose(json("[1,0,0,0, 0,1,0,0, 0,0,1,0, 1,2,3,1]"), issues);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[0], 1.0);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[1], -2.0);
  EXPECT_DOUBLE_EQ(pose.getTranslation()[2], -3.0);
  auto r = pose.getRotationMatrix();
  EXPECT_NEAR(r(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(r(1, 1), -1.0, 1e-12);
  EXPECT_NEAR(r(2, 2), -1.0, 1e-12);
  EXPECT_TRUE(pose.isValid());
  // Booleans and null convert.
  EuclideanTransform converted = parseInitPose(json("[true,0,0,0, 0,1,0,0, 0,0,1,null, 4,0,0,1]"), issues);
  EXPECT_DOUBLE_EQ(converted.getTranslation()[0], 4.0);
  // A text among 16 elements surfaces as the JSON library's own LogicError and not as a
  // LoadingException, which is why `loadingMessage()` cannot be used here.
  EXPECT_THROW(parseInitPose(json(R"(["a",0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1])"), issues), Json::LogicError);
}

// OpenCV's [R|t] of a model turned a quarter turn about the camera's z
// axis, 10 mm right, 20 mm down and 500 mm ahead, written in both forms as
// the tracking keys' reference page shows it: both give R and t.
TEST(InitPose, WorkedExampleFromOpenCVRt) {
  InitIssueList issues;
  // The quaternion is in x, y, z, w order. A quarter turn about z has sin 45° = cos 45° =
  // 0.70710678 in z and w.
  const EuclideanTransform fromQuaternion =
      parseInitPose(json(R"({"t": [10, 20, 500], "r": [0, 0, 0.70710678, 0.70710678]})"), issues);
  // Each group of four is a column. Negating y and z turns (0, -1, 0) into (0, 1, 0), leaves (-1,
  // 0, 0), and turns (0, 0, -1) into (0, 0, 1), which are the columns of `R` below. The last group
  // (10, -20, -500) becomes `t`.
  const EuclideanTransform fromMatrix =
      parseInitPose(json("[0, -1, 0, 0,   -1, 0, 0, 0,   0, 0, -1, 0,   10, -20, -500, 1]"), issues);
  EXPECT_TRUE(issues.empty());
  const double R[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  const double t[3] = {10, 20, 500};
  for (const EuclideanTransform* pose : {&fromQuaternion, &fromMatrix}) {
    const auto rotation = pose->getRotationMatrix();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pose->getTranslation()[i], t[i], 1e-4) << i;
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(rotation(i, j), R[i][j], 1e-6) << i << "," << j;
    }
  }
}

TEST(InitPose, NonRotationsAreRefused) {
  const std::string format = "'initPose' parameter has wrong format: ";
  // A null `message` stands for the quaternion cases, which are checked by searching for the
  // shared sentence about the norm instead of comparing the full text.
  struct Case {
    const char* text;
    const char* message;
  };
  const char* const notRotation = "the upper-left 3x3 block of the matrix is not a rotation";
  // The element count is checked before any element is converted, so `["a"]` reports 1 number and
  // no conversion error. 1e39 is finite as a double but above the float maximum of about 3.4e38.
  // Four components of 1e308 have the norm 2e308, above the double maximum of about 1.8e308, and
  // four of 1e-320 have the norm 2e-320, below the smallest normal double.
  const Case cases[] = {
      // Short matrices would leave rotation entries at 0.
      {"[1,0,0,0, 0,1,0,0, 0,0,1,0, 4]", "a matrix needs 16 numbers, got 13"},
      {R"(["a"])", "a matrix needs 16 numbers, got 1"},
      {"[]", "a matrix needs 16 numbers, got 0"},
      // Scaled, sheared, mirrored, singular; an element beyond float range.
      {"[2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1]", notRotation},
      {"[1,0,0,0, 0.5,1,0,0, 0,0,1,0, 0,0,0,1]", notRotation},
      {"[-1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]", notRotation},
      {"[0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,1]", notRotation},
      {"[1e39,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]", "a matrix element is not finite"},
      // Quaternions whose norm is zero, overflows or is denormal.
      {R"({"t":[0,0,0],"r":[0,0,0,0]})", nullptr},
      {R"({"t":[0,0,0],"r":[1e-320,1e-320,1e-320,1e-320]})", nullptr},
      {R"({"t":[0,0,0],"r":[1e308,1e308,1e308,1e308]})", nullptr},
      {R"({"t":[0,0,0],"q":[0,0,0,0]})", nullptr},
  };
  for (const Case& c : cases) {
    const std::string message = loadingMessage(json(c.text));
    if (c.message)
      EXPECT_EQ(message, format + c.message) << c.text;
    else
      EXPECT_NE(message.find("must be a rotation quaternion: its norm must be finite and neither zero nor denormal"),
                std::string::npos)
          << c.text << ": " << message;
  }
  // Sound norms, however large or small, are normalised; a float-precision
  // rotation matrix passes.
  InitIssueList issues;
  // The norm 1e300 is finite although its square overflows, and the square of 1e-300 underflows to
  // 0. Computing the norm as a plain root of summed squares would therefore refuse both of these
  // valid inputs.
  for (const char* text : {R"({"t":[0,0,0],"r":[0,0,0,1e300]})", R"({"t":[0,0,0],"r":[0,0,0,1e-300]})",
                           R"({"t":[0,0,0],"r":[0,0,0,7]})"}) {
    const EuclideanTransform pose = parseInitPose(json(text), issues);
    EXPECT_DOUBLE_EQ(pose.getRotation().w, 1.0) << text;
    EXPECT_EQ(pose.getRotation().x, 0.0) << text;
  }
  // With eight digits the columns are not exactly of unit length, so the rotation check needs a
  // tolerance. The resulting quaternion must still be normalised to 1e-12. The z translation -5
  // becomes 5 through the change of axes.
  const EuclideanTransform turned =
      parseInitPose(json("[0.70710678,0.70710678,0,0, -0.70710678,0.70710678,0,0, 0,0,1,0, 0,0,-5,1]"), issues);
  EXPECT_NEAR(turned.getRotation().norm(), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(turned.getTranslation()[2], 5.0);
}

TEST(InitPose, Errors) {
  // An unknown type is refused even though valid "t" and "r" are present.
  EXPECT_EQ(loadingMessage(json(R"({"type":"x","t":[0,0,0],"r":[0,0,0,1]})")), "Unknown init pose type x");
  // Null is an error for a single pose, unlike for `parseInitPoses`, where it means an empty list.
  for (const char* text : {"\"s\"", "3", "true", "null"})
    EXPECT_EQ(loadingMessage(json(text)), "'initPose' must be an object or an array") << text;
  EXPECT_EQ(loadingMessage(json(R"({"uri":"file:/nonexistent/kw/pose.json"})")),
            "Could not get content of file file:/nonexistent/kw/pose.json");
  // The process id in the folder name keeps test runs at the same time from sharing files.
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
  // The type of the exception differs from the cases above, so it is checked directly and not
  // through `loadingMessage()`.
  EXPECT_THROW(parseInitPose(json(R"({"uri":{"a":1}})"), issues), ParameterException);
  EXPECT_EQ(loadingMessage(json(R"({"type":3})")), "Unknown init pose type 3");
  // A relative reference without a project folder is a format error.
  EXPECT_EQ(loadingMessage(json(R"({"uri":"pose.json"})")).rfind("'initPose' parameter has wrong format: ", 0), 0u);
}

// "x" and "" contain no number and "1e999999" is outside the range of a double, so both kinds of
// conversion failure are covered, in "t" as well as in "r".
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
  // Three different x translations show that the list keeps its order.
  auto poses = parseInitPoses(
      json(R"([{"t":[1,0,0],"r":[0,0,0,1]},{"t":[2,0,0],"r":[0,0,0,1]},{"t":[3,0,0],"r":[0,0,0,1]}])"), issues);
  ASSERT_EQ(poses.size(), 3u);
  EXPECT_DOUBLE_EQ(poses[2].getTranslation()[0], 3.0);
  // Four components of 0.5 already have norm 1, so normalising changes nothing and the values can
  // be compared directly after the round trip.
  EuclideanTransform pose = parseInitPose(json(R"({"t":[1,2,3],"r":[0.5,0.5,0.5,0.5]})"), issues);
  EuclideanTransform again = parseInitPose(initPoseToJson(pose), issues);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(again.getTranslation()[i], pose.getTranslation()[i], 1e-12);
  EXPECT_NEAR(again.getRotation().w, pose.getRotation().w, 1e-12);
}

}  // namespace
