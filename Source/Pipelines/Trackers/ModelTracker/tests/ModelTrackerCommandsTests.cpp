// The model tracker's JSON and JSON-plus-binary commands through their two
// entries, on a pipeline that holds the textured box (written in metres,
// loaded with metric 1000): every command's answer and effect, the command
// errors (701, 702, 703, 96, 98, 300) and the parameter errors, and the
// fall-through of names the tracker does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "Rendering/KRVExternalCallbackTable.h"
#include "PipelineTestData.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
using Testing::json;

// An empty param text is not parsed but becomes a null Json::Value, so a row sends "no parameter"
// with "". Other text must be valid JSON for json().
JsonCommandDescription makeCommand(const std::string& name, const std::string& param) {
  JsonCommandDescription command;
  command.name = name;
  command.param = param.empty() ? Json::Value() : json(param);
  return command;
}

// Works like makeCommand for the param. Only the data pointer is stored, so the caller's buffer
// has to outlive the command; the defaults describe a command without a binary part.
JsonAndBinaryDataCommandDescription makeBinaryCommand(const std::string& name, const std::string& param,
                                                      const void* data = nullptr, uint32_t size = 0) {
  JsonAndBinaryDataCommandDescription command;
  command.name = name;
  command.param = param.empty() ? Json::Value() : json(param);
  command.data = data;
  command.dataSize = size;
  return command;
}

/// Owns the buffer of a binary answer, as the host does after the call.
struct OwnedAnswer {
  explicit OwnedAnswer(JsonAndBinaryData answer) : value(std::move(answer)) {}
  // delete[] on a null pointer does nothing, so answers without a buffer can be wrapped as well.
  ~OwnedAnswer() { delete[] value.data; }
  // A copy would hold the same pointer and the buffer would be deleted twice, hence neither
  // copying nor assignment.
  OwnedAnswer(const OwnedAnswer&) = delete;
  OwnedAnswer& operator=(const OwnedAnswer&) = delete;
  JsonAndBinaryData value;
};

/// The command error a call throws; none when it throws nothing.
template <typename F>
std::optional<CommandException> commandError(F&& call) {
  // Only CommandException is turned into a result. An exception of an unrelated type leaves the
  // helper and fails the test that called it.
  try {
    call();
  } catch (const CommandException& e) {
    return e;
  }
  return std::nullopt;
}

// Serves both as the text of failure messages and as a form in which two JSON values can be
// compared, as translationOf does below.
std::string writeJson(const Json::Value& value) { return value.toStyledString(); }


// Gives each test a fresh configuration and a pipeline built from it. The tests send commands
// through run or runBinary, then read the effects directly from config, scene() or the pipeline.
class ModelTrackerCommandsTest : public PipelineTest::BoxModelTest {
 protected:
  ModelTrackerCommandsTest() : BoxModelTest("kw-mt-commands") {}

  // The configuration is complete before the pipeline is constructed from it. An issue reported
  // during construction is a fatal failure here, so the test body does not run on a half-loaded
  // scene.
  void SetUp() override {
    BoxModelTest::SetUp();
    config.metric = 1000.0f;
    config.models = {modelEntry("box", boxUri)};
    InitIssueList issues;
    pipeline = std::make_unique<ModelTrackerPipelineAsync>(config, std::make_shared<ModelCache>(), issues);
    ASSERT_TRUE(issues.empty());
  }

  // Hands over the fixture's own config, pipeline and extrinsic, so a command's changes can be
  // checked in those members afterwards. Exceptions pass to the caller.
  Json::Value run(const std::string& name, const std::string& param = "") {
    return ModelTrackerHelper::processJsonCommand(config, *pipeline, slamExtrinsic, makeCommand(name, param));
  }

  // Unlike run, this entry receives only the metric from the configuration. The answer may carry a
  // buffer the caller has to delete, so wrap it in OwnedAnswer unless the command is known to
  // return none.
  JsonAndBinaryData runBinary(const JsonAndBinaryDataCommandDescription& command, bool useExternalEdgeShader = false) {
    return ModelTrackerHelper::processJsonAndBinaryCommand(*pipeline, config.metric, useExternalEdgeShader, command);
  }

  ModelMap& scene() { return *pipeline->getPipeline().getScene(); }

  ModelTrackerConfig config;
  // Deliberately not the identity: with an identity extrinsic, a composed and an uncomposed object
  // pose would be equal and the setGlobalObjectPose row would prove nothing.
  EuclideanTransform slamExtrinsic = Box::pose(0.0, 0.5, 0.0, 0.1, 0.0, 0.0);
  std::unique_ptr<ModelTrackerPipelineAsync> pipeline;
};

// ---- the configuration commands ----

TEST_F(ModelTrackerCommandsTest, ConfigurationCommandsAnswerAndChangeTheConfiguration) {
  // The rotation is written x, y, z, w, so [0, 0, 0, 1] is the identity that a default Quaterniond
  // stands for in withInitPose.
  const std::string pose = R"({"t": [1.0, 2.0, 3.0], "r": [0.0, 0.0, 0.0, 1.0]})";
  const std::string otherPose = R"({"t": [4.0, 5.0, 6.0], "r": [0.0, 0.0, 1.0, 0.0]})";
  const auto withInitPose = [](ModelTrackerConfig& c) {
    c.initPose = EuclideanTransform(OXM::Math::Vector3d(1.0, 2.0, 3.0), OXM::Math::Quaterniond(), true);
  };
  // A missing pose becomes the text "none", so a comparison fails with a readable message instead
  // of dereferencing an empty optional. Both sides go through writeJson, which is why the expected
  // numbers are written 4.0 and not 4: the integer would be written differently.
  const auto translationOf = [](const std::optional<EuclideanTransform>& p) {
    return p ? writeJson(JsonUtils::poseToJson(*p)["t"]) : std::string("none");
  };
  struct Row {
    std::string name;
    std::string param;
    /// The expected answer; empty when `check` looks at it.
    std::string answer;
    // Runs on the default configuration just before the command, to set up a state the command has
    // to read or change.
    std::function<void(ModelTrackerConfig&)> prepare;
    std::function<void(const ModelTrackerConfig&, const Json::Value&)> check;
  };
  // The rows do not depend on each other. A prepare step makes the start differ from the expected
  // end: depth tracking is off by default, so the disable row first turns it on, or its check
  // would pass without the command. The symmetry row of order 4 must end with 4 transforms in all;
  // the one default identity may not remain as a fifth.
  const std::vector<Row> rows = {
      {"getInitPose", "", "null", {}, {}},
      {"getInitPose", "", pose, withInitPose, {}},
      {"setInitPose", otherPose, "null", {},
       [&](const ModelTrackerConfig& c, const Json::Value&) {
         EXPECT_EQ(translationOf(c.initPose), writeJson(json("[4.0, 5.0, 6.0]")));
         EXPECT_TRUE(c.initPose->isValid());
       }},
      // The deprecated rotation key still sets the pose and answers its issue.
      {"setInitPose", R"({"t": [4.0, 5.0, 6.0], "q": [0.0, 0.0, 0.0, 1.0]})", "", {},
       [&](const ModelTrackerConfig& c, const Json::Value& answer) {
         // A fatal assertion in a lambda leaves only the lambda. It keeps the lines below from
         // reading a first warning that is not there.
         ASSERT_EQ(answer["warnings"].size(), 1u) << writeJson(answer);
         EXPECT_EQ(answer["warnings"][0]["code"], 20);
         EXPECT_EQ(answer["warnings"][0]["info"], "q-r");
         EXPECT_EQ(translationOf(c.initPose), writeJson(json("[4.0, 5.0, 6.0]")));
       }},
      {"setInitPose", "null", "null", withInitPose,
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_FALSE(c.initPose); }},
      {"getRelativeInitPose", "", "null", withInitPose, {}},
      {"setRelativeInitPose", pose, "null", {},
       [&](const ModelTrackerConfig& c, const Json::Value&) {
         EXPECT_EQ(translationOf(c.relativeInitPose), writeJson(json("[1.0, 2.0, 3.0]")));
         // The relative pose has its own member; setting it must not create an absolute init pose.
         EXPECT_FALSE(c.initPose);
       }},
      {"getAdditionalInitPoses", "", "[]", {}, {}},
      {"setAdditionalInitPoses", "[" + pose + "," + otherPose + "]", "null", {},
       [&](const ModelTrackerConfig& c, const Json::Value&) {
         ASSERT_EQ(c.additionalInitPoses.size(), 2u);
         // Looking at the second element also shows that the order of the list is kept.
         EXPECT_EQ(translationOf(c.additionalInitPoses[1]), writeJson(json("[4.0, 5.0, 6.0]")));
       }},
      {"getAdditionalInitPoses", "", "[" + pose + "]",
       [](ModelTrackerConfig& c) {
         // The empty braces give the default rotation, which the expected answer spells as the
         // identity quaternion.
         c.additionalInitPoses = {EuclideanTransform(OXM::Math::Vector3d(1.0, 2.0, 3.0), {}, true)};
       },
       {}},
      {"set1DRotationConstraint", R"({"up_world": [0, 1, 0], "up_model": [0, 0, 1], "center_model": [0, 0, 0]})",
       "null", {}, [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_EQ(c.getConstraintTypeId(), 6); }},
      {"disableConstraints", "", "null",
       [](ModelTrackerConfig& c) { c.constraint = OneDRotationConstraint{}; },
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_EQ(c.getConstraintTypeId(), 5); }},
      {"setModelSymmetries", R"([{"type": "rotational", "point": [0, 0, 0], "direction": [0, 1, 0], "order": 4}])",
       "null", {},
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_EQ(c.modelSymmetries.size(), 4u); }},
      // A default configuration holds one identity invariant.
      {"getModelSymmetryInvariants", "", R"([{"t": [0.0, 0.0, 0.0], "r": [0.0, 0.0, 0.0, 1.0]}])", {}, {}},
      {"getModelSymmetryInvariants", "", "null", [](ModelTrackerConfig& c) { c.modelSymmetries.clear(); }, {}},
      {"enableDepthPoseEstimation", "", "null", {},
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_TRUE(c.useDepthTracking); }},
      {"disableDepthPoseEstimation", "", "null", [](ModelTrackerConfig& c) { c.useDepthTracking = true; },
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_FALSE(c.useDepthTracking); }},
      {"getNonDefaultAttributes", "", "{}", {}, {}},
      {"getNonDefaultAttributes", "", R"({"useDepthTracking": true})",
       [](ModelTrackerConfig& c) { c.useDepthTracking = true; }, {}},
      // Nested settings report only their changed members.
      {"getNonDefaultAttributes", "", R"({"autoInit": {"maxImageSize": 320}, "minInitQuality": 0.9})",
       [](ModelTrackerConfig& c) {
         c.autoInit.maxImageSize = 320;
         c.minInitQuality = 0.9;
       },
       {}},
      {"resetParameter", R"({"parameterName": "minInitQuality"})", "null",
       [](ModelTrackerConfig& c) { c.minInitQuality = 0.9; },
       [](const ModelTrackerConfig& c, const Json::Value&) { EXPECT_EQ(c.minInitQuality, 0.55); }},
      // The SLAM world pose of the object is composed with the extrinsic and
      // always stored as valid.
      {"setGlobalObjectPose", R"({"t": [0.0, 0.0, 0.5], "r": [0.0, 0.0, 0.0, 1.0], "valid": false})", "null", {},
       [&](const ModelTrackerConfig& c, const Json::Value&) {
         ASSERT_TRUE(c.initPose);
         EXPECT_TRUE(c.initPose->isValid());
         EuclideanTransform world(OXM::Math::Vector3d(0.0, 0.0, 0.5), OXM::Math::Quaterniond(), true);
         // The extrinsic stands on the left. Composition of transforms is not commutative, so
         // swapping the factors would in general give another position. Only the translation is
         // compared here.
         EXPECT_EQ(translationOf(c.initPose), translationOf(slamExtrinsic * world));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.param);
    // Undoes what the previous row did. It also drops the models and the metric from SetUp, which
    // the checks in this table do not need.
    config = ModelTrackerConfig();
    if (row.prepare) row.prepare(config);
    const Json::Value answer = run(row.name, row.param);
    // An empty string means "not compared", while the text "null" demands a null answer. The
    // comparison looks at the JSON type too, so 1 and 1.0 are different values.
    if (!row.answer.empty()) {
      EXPECT_EQ(answer, json(row.answer)) << writeJson(answer);
    }
    // A row without a check holds an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (row.check) row.check(config, answer);
  }
}

TEST_F(ModelTrackerCommandsTest, AReaderFailureLeavesTheConfigurationUnchanged) {
  // One entry is the mark of an untouched list: a cleared list would count 0 and an accepted one
  // 2.
  config.additionalInitPoses = {EuclideanTransform::identity()};
  // The first pose is well formed and the second has no "t", so the failure comes when part of the
  // input has already been read.
  EXPECT_THROW(run("setAdditionalInitPoses", R"([{"t": [1, 2, 3], "r": [0, 0, 0, 1]}, {"r": [0, 0, 0, 1]}])"),
               std::exception);
  EXPECT_EQ(config.additionalInitPoses.size(), 1u);
  // More init poses than the search may try in one frame; zero quaternions.
  {
    std::string many = "[";
    // The loop includes the limit itself and so writes one pose too many: with a limit of 1000, i
    // runs from 0 to 1000 and gives 1001 entries. The comma goes in front of every entry but the
    // first.
    for (std::size_t i = 0; i <= kMaxAdditionalInitPoses; ++i)
      many += std::string(i ? "," : "") + R"({"t": [1, 2, 3], "r": [0, 0, 0, 1]})";
    // A try block instead of EXPECT_THROW, because the exception's name and text are checked too.
    // ADD_FAILURE reports the case in which nothing is thrown.
    try {
      run("setAdditionalInitPoses", many + "]");
      ADD_FAILURE() << "accepted";
    } catch (const ParameterException& e) {
      EXPECT_EQ(e.name, "additionalInitPoses");
      EXPECT_STREQ(e.what(), "Parameter \"additionalInitPoses\" may hold at most 1000 poses, not 1001");
    }
  }
  // A quaternion of length zero cannot be normalised and describes no rotation, so it is refused
  // while loading.
  EXPECT_THROW(run("setInitPose", R"({"t": [1, 2, 3], "r": [0, 0, 0, 0]})"), LoadingException);
  EXPECT_THROW(run("setAdditionalInitPoses", R"([{"t": [1, 2, 3], "r": [0, 0, 0, 0]}])"), LoadingException);
  EXPECT_EQ(config.additionalInitPoses.size(), 1u);

  config.modelSymmetries = {EuclideanTransform::identity()};
  EXPECT_THROW(run("setModelSymmetries", R"([{"type": "mirror"}])"), std::exception);
  EXPECT_EQ(config.modelSymmetries.size(), 1u);

  // A value other than the default, so that a reset carried out in spite of the error would be
  // seen at the end of the test.
  config.useDepthTracking = true;
  EXPECT_THROW(run("resetParameter", R"({"parameterName": "noSuchAttribute"})"), AttributeNotSupportedException);
  // The strict reader's own failure passes unchanged.
  EXPECT_THROW(run("resetParameter", R"({"parameterName": 5})"), JsonUtils::JsonParsingWrongType);
  // The empty text arrives as a null value and fails in the same way as the wrongly typed name
  // above.
  EXPECT_THROW(run("resetParameter", ""), JsonUtils::JsonParsingWrongType);
  EXPECT_TRUE(config.useDepthTracking);
}

// ---- the pipeline commands ----

TEST_F(ModelTrackerCommandsTest, PipelineCommandsAnswerAndActOnThePipeline) {
  const std::string lines = uriOf("lines.binz");
  const std::string boxLines = uriOf("boxLines.binz");
  // The file has to carry the ID of the loaded box, since line models for a model that is not
  // loaded are refused. Reading it then brings the edge tracker's cache from 0 to 1.
  PipelineTest::writeLineModelFile(boxLines, scene().getModelIDs().at(0));
  struct Row {
    std::string name;
    std::string param;
    /// The expected answer; empty when `check` looks at it.
    std::string answer;
    std::function<void(const Json::Value&)> check;
  };
  // In order: each row sees what the rows before it did.
  const std::vector<Row> rows = {
      {"resetSoft", "", "null", {}},
      {"writeLineModelData", R"({"uri": ")" + lines + R"("})", "null",
       [&](const Json::Value&) { EXPECT_TRUE(std::filesystem::exists(dir / "lines.binz")); }},
      {"readLineModelData", R"({"uri": ")" + boxLines + R"("})", "null",
       [&](const Json::Value&) { EXPECT_EQ(pipeline->getPipeline().getEdgeTracker().getCacheSize(), 1); }},
      {"resetHypotheses", "", "null",
       [&](const Json::Value&) { EXPECT_EQ(pipeline->getPipeline().getEdgeTracker().getCacheSize(), 0); }},
      {"setModelPropertiesForAll", R"({"enabled": true})", "null", {}},
      {"setMultipleModelProperties", R"({"models": [{"name": "box", "occluder": false}]})", "null", {}},
      // The readers' issues are the answer.
      {"setModelProperties", R"({"name": "box", "transform": {"q": [0, 0, 0, 1]}})", "",
       [](const Json::Value& answer) {
         ASSERT_EQ(answer["warnings"].size(), 1u) << writeJson(answer);
         EXPECT_EQ(answer["warnings"][0]["code"], 20);
       }},
      {"getModelProperties", "", "",
       [](const Json::Value& answer) {
         // The member list is compared as a whole, so this also shows that an answer without
         // issues has no "warnings" member at all.
         ASSERT_EQ(answer.getMemberNames(), std::vector<std::string>{"info"}) << writeJson(answer);
         ASSERT_EQ(answer["info"].size(), 1u);
         EXPECT_EQ(answer["info"][0]["name"], "box");
       }},
      {"addModel", R"({"name": "second", "uri": ")" + boxUri + R"("})", R"({"addedModel": "second"})",
       [&](const Json::Value&) { EXPECT_EQ(scene().size(), 2u); }},
      // Without a name the pipeline names the model; warnings come along.
      {"addModel", R"({"uri": ")" + boxUri + R"(", "transform": {"q": [0, 0, 0, 1]}})", "",
       [&](const Json::Value& answer) {
         // getMemberNames returns the keys sorted, so the expected names must stand in
         // alphabetical order.
         EXPECT_EQ(answer.getMemberNames(), (std::vector<std::string>{"addedModel", "warnings"}))
             << writeJson(answer);
         ASSERT_TRUE(answer["addedModel"].isString());
         // The generated name is not known beforehand. It is taken from the answer and looked up
         // in the scene, which shows that the answer names a model that really exists.
         EXPECT_NO_THROW(scene().findOrThrow(answer["addedModel"].asString()));
         EXPECT_EQ(scene().size(), 3u);
       }},
      {"removeModel", R"({"modelName": "notLoaded"})", "null",
       [&](const Json::Value&) { EXPECT_EQ(scene().size(), 3u); }},
      {"removeModel", R"({"modelName": "second"})", "null",
       [&](const Json::Value&) { EXPECT_EQ(scene().size(), 2u); }},
      {"getAttribute", R"({"att": "minInitQuality"})", R"({"value": "0.550000", "param": "getAttribute"})", {}},
      {"setAttribute", R"({"att": "minInitQuality", "val": "0.7"})", "null",
       [&](const Json::Value&) { EXPECT_EQ(config.minInitQuality, 0.7); }},
      {"resetHard", "", "null", {}},
      {"removeAllModels", "", "null", [&](const Json::Value&) { EXPECT_TRUE(scene().empty()); }},
  };
  // Nothing is reset between rows. The scene grows from 1 model to 2 and 3, stays at 3 when an
  // unknown name is removed, drops to 2 and ends empty. Moving or inserting a row that changes the
  // scene shifts the counts after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.param);
    const Json::Value answer = run(row.name, row.param);
    if (!row.answer.empty()) {
      EXPECT_EQ(answer, json(row.answer)) << writeJson(answer);
    }
    if (row.check) row.check(answer);
  }
}

TEST_F(ModelTrackerCommandsTest, CommandErrorsCarryTheirCodesAndTexts) {
  struct Row {
    std::string name;
    std::string param;
    int code;
    // For an unknown command this is the name of the function that gave up; for a failed read,
    // write or model load it is the URI.
    std::string info;
    /// The message, or its beginning when `prefix`.
    std::string message;
    bool prefix;
  };
  // A file cannot hold a folder.
  const std::string unwritable = "file:" + (dir / "box" / "box.obj" / "lines.binz").string();
  const std::string missing = uriOf("missing.binz");
  const std::string missingModel = uriOf("missing.obj");
  const std::vector<Row> rows = {
      {"noSuchCommand", "", 701, "processJsonCommand", "", false},
      // Names are compared exactly.
      {"resetsoft", "", 701, "processJsonCommand", "", false},
      {"GetInitPose", "", 701, "processJsonCommand", "", false},
      // A binary command is no JSON command.
      {"getInitData", "", 701, "processJsonCommand", "", false},
      {"writeLineModelData", R"({"uri": ")" + unwritable + R"("})", 96, unwritable, "", true},
      {"readLineModelData", R"({"uri": ")" + missing + R"("})", 98, missing, "", true},
      {"addModel", R"({"name": "x", "uri": ")" + missingModel + R"("})", 300, missingModel, "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.param);
    const std::optional<CommandException> error = commandError([&] { run(row.name, row.param); });
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(error);
    EXPECT_EQ(int(error->code), row.code);
    EXPECT_EQ(error->info, row.info);
    if (row.prefix) {
      EXPECT_EQ(error->message.substr(0, row.message.size()), row.message);
      // The rows for 96, 98 and 300 pin no wording; they only require that some text is present.
      if (row.code != 701) {
        EXPECT_FALSE(error->message.empty());
      }
    } else {
      EXPECT_EQ(error->message, row.message);
    }
  }
  // The failed model load added nothing.
  EXPECT_EQ(scene().size(), 1u);

  // Each group gives up under its own name; the entries try the next one.
  const JsonCommandDescription unknown = makeCommand("setGlobalObjectPose2", "");
  // Both unknown names are known ones with a character added, so a lookup that matched only the
  // beginning of a name would be noticed.
  const JsonAndBinaryDataCommandDescription unknownBinary = makeBinaryCommand("getInitData2", "");
  // Pairs the expected info with the call. The binary overloads report the same names as their
  // JSON counterparts, so two names appear twice and the info alone does not tell the overloads
  // apart.
  const std::vector<std::pair<std::string, std::function<void()>>> groups = {
      {"processJsonCommandConfigAndSLAM",
       [&] { ModelTrackerHelper::processJsonCommandConfigAndSLAM(config, slamExtrinsic, unknown); }},
      {"processJsonCommandConfig", [&] { ModelTrackerHelper::processJsonCommandConfig(config, unknown); }},
      {"processJsonCommandPipeline", [&] { ModelTrackerHelper::processJsonCommandPipeline(*pipeline, 1.0f, unknown); }},
      {"processJsonCommandConfigAndPipeline",
       [&] { ModelTrackerHelper::processJsonCommandConfigAndPipeline(config, *pipeline, unknown); }},
      {"processJsonCommandPipeline",
       [&] { ModelTrackerHelper::processJsonCommandPipeline(*pipeline, 1.0f, unknownBinary); }},
      {"processJsonCommandConfig", [&] { ModelTrackerHelper::processJsonCommandConfig(*pipeline, unknownBinary); }},
  };
  for (const auto& [info, call] : groups) {
    const std::optional<CommandException> error = commandError(call);
    ASSERT_TRUE(error) << info;
    EXPECT_EQ(int(error->code), 701);
    EXPECT_EQ(error->info, info);
  }

  // Line models of a model that is not loaded are refused with the cache's
  // own code, not as a failed read.
  const std::string otherLines = uriOf("otherLines.binz");
  // The box is the only loaded model, so its ID plus one belongs to none.
  PipelineTest::writeLineModelFile(otherLines, scene().getModelIDs().at(0) + 1);
  try {
    run("readLineModelData", R"({"uri": ")" + otherLines + R"("})");
    ADD_FAILURE() << "accepted";
  } catch (const IssueException& e) {
    EXPECT_EQ(int(e.code), 99);
    EXPECT_EQ(e.info, otherLines);
  }
  // The refused file must not leave a line model in the cache.
  EXPECT_EQ(pipeline->getPipeline().getEdgeTracker().getCacheSize(), 0);
}

TEST_F(ModelTrackerCommandsTest, ParameterErrorsNameTheKeyBeforeAnythingChanges) {
  struct Row {
    std::string name;
    std::string param;
    std::string key;
    // Empty when the row does not fix the expected type.
    std::string expectedType;
  };
  // If the parameter as a whole is no object, the reported key is "param"; otherwise it is the key
  // itself, whether missing, as in "{}", or of the wrong type. Some rows also ask for "enabled":
  // false, so that an early, partial application would show on the box.
  const std::vector<Row> rows = {
      {"setModelProperties", R"("box")", "param", "Object"},
      {"setModelPropertiesForAll", "[1]", "param", "Object"},
      {"setMultipleModelProperties", "5", "param", "Object"},
      {"addModel", "", "param", "Object"},
      {"setMultipleModelProperties", R"({"models": [{"name": 5, "enabled": false}]})", "name", "String"},
      {"setModelProperties", R"({"name": ["box"], "enabled": false})", "name", "String"},
      {"setMultipleModelProperties", R"({"models": "box"})", "models", ""},
      {"setMultipleModelProperties", R"({"models": [5]})", "models", ""},
      {"writeLineModelData", "{}", "uri", "String"},
      {"setWorkSpacesFromFile", R"({"uri": {}})", "uri", "String"},
      {"removeModel", R"({"modelName": {}})", "modelName", "String"},
      {"getAttribute", "{}", "att", "String"},
      {"setAttribute", R"({"att": "minInitQuality"})", "val", "String"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + row.param);
    try {
      run(row.name, row.param);
      ADD_FAILURE() << "accepted";
    } catch (const ParameterException& e) {
      EXPECT_EQ(e.name, row.key);
      if (!row.expectedType.empty()) {
        EXPECT_EQ(e.expectedType, row.expectedType);
      }
    }
    ASSERT_EQ(scene().size(), 1u);
    // The box starts enabled, so a false here would mean that a refused command had changed it
    // before its parameters were fully read.
    EXPECT_TRUE(scene().findOrThrow("box").enabled);
  }
  // The named model must be loaded; the scene's own error says so.
  EXPECT_THROW(run("setModelProperties", R"({"name": "other", "enabled": false})"), ModelNotFoundException);
  EXPECT_THROW(run("getAttribute", R"({"att": "noSuchAttribute"})"), AttributeNotSupportedException);
}

// ---- the JSON-plus-binary commands ----

TEST_F(ModelTrackerCommandsTest, InitDataGoesOutAsATerminatedBufferAndComesBack) {
  const OwnedAnswer empty(runBinary(makeBinaryCommand("getInitData", "")));
  EXPECT_TRUE(empty.value.json.isNull());
  ASSERT_NE(empty.value.data, nullptr);  // a buffer even for no templates
  EXPECT_GT(empty.value.dataSize, 0u);
  // The terminator is not counted in dataSize: the data fills indices 0 to dataSize - 1 and the
  // zero stands at dataSize, so the buffer is at least one byte longer than its stated size.
  EXPECT_EQ(empty.value.data[empty.value.dataSize], '\0');

  const std::string learned = PipelineTest::learnedInitData();
  const OwnedAnswer set(runBinary(makeBinaryCommand("setInitData", "", learned.data(), uint32_t(learned.size()))));
  EXPECT_TRUE(set.value.json.isNull());
  EXPECT_EQ(set.value.data, nullptr);
  const int loaded = pipeline->getPipeline().getReinitialization().getNumberOfLoadedTemplates();
  // With zero templates the comparison after the round trip would hold without anything having
  // been loaded.
  EXPECT_GT(loaded, 0);

  const OwnedAnswer got(runBinary(makeBinaryCommand("getInitData", "")));
  ASSERT_NE(got.value.data, nullptr);
  EXPECT_EQ(got.value.data[got.value.dataSize], '\0');
  // Removes the loaded templates first, so the final count can only come from the bytes sent back.
  pipeline->resetInitData();
  // Sends dataSize bytes, without the terminator. The answer need not be owned, as setInitData
  // returns no buffer.
  runBinary(makeBinaryCommand("setInitData", "", got.value.data, got.value.dataSize));
  EXPECT_EQ(pipeline->getPipeline().getReinitialization().getNumberOfLoadedTemplates(), loaded);

  // Bytes that are no init data are refused.
  const std::string garbage = "no init data";
  EXPECT_THROW(runBinary(makeBinaryCommand("setInitData", "", garbage.data(), uint32_t(garbage.size()))),
               std::exception);
}

TEST_F(ModelTrackerCommandsTest, ModelDataCommandsServeAndTakeModelsWithTheirGeometry) {
  const OwnedAnswer box(runBinary(makeBinaryCommand("getModelData", R"({"modelName": "box"})")));
  EXPECT_EQ(box.value.json["name"], "box") << writeJson(box.value.json);
  EXPECT_TRUE(box.value.json["shape"].isObject());
  ASSERT_NE(box.value.data, nullptr);

  // The served model goes back in under another name, its geometry from memory.
  Json::Value param(Json::objectValue);
  param["models"] = Json::Value(Json::arrayValue);
  Json::Value model = box.value.json;
  model["name"] = "copy";
  // Without a URI there is no file to load from, so the geometry has to come from the binary part.
  model.removeMember("uri");
  param["models"].append(model);
  // The buffer still belongs to box, which deletes it at the end of the test. The param is
  // assigned afterwards because it already is a Json::Value and needs no parsing.
  JsonAndBinaryDataCommandDescription add = makeBinaryCommand("addModelData", "", box.value.data, box.value.dataSize);
  add.param = param;
  const OwnedAnswer added(runBinary(add));
  EXPECT_EQ(added.value.json, json(R"({"addedModels": [{"name": "copy"}]})")) << writeJson(added.value.json);
  EXPECT_EQ(added.value.data, nullptr);
  EXPECT_EQ(scene().size(), 2u);

  const OwnedAnswer all(runBinary(makeBinaryCommand("getAllModelData", "")));
  EXPECT_EQ(all.value.json["models"].size(), 2u);
  // No quality grid is configured: null and no buffer.
  const OwnedAnswer grid(runBinary(makeBinaryCommand("getQualityGrid", "")));
  EXPECT_TRUE(grid.value.json.isNull());
  EXPECT_EQ(grid.value.data, nullptr);

  EXPECT_THROW(runBinary(makeBinaryCommand("getModelData", R"({"modelName": "other"})")), ModelNotFoundException);
  const std::optional<CommandException> unknown =
      commandError([&] { runBinary(makeBinaryCommand("getmodeldata", R"({"modelName": "box"})")); });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(int(unknown->code), 701);
  // The binary entry reports an unknown name under the same info as the JSON entry.
  EXPECT_EQ(unknown->info, "processJsonCommand");
}

// Serves as a registrable callback and as an address that is not a handle. It reports failure
// without touching its arguments.
int32_t noBoundingBox(float*, void*) { return ExternalRendering::kFailure; }

TEST_F(ModelTrackerCommandsTest, ProviderCommandsTakeOnlyRegisteredHandles) {
  ExternalRendering::BoundingBoxCallback boxRecord;
  boxRecord.function = &noBoundingBox;
  const ExternalRendering::CallbackHandle boxHandle = ExternalRendering::registerCallback(boxRecord);
  // Zero is kept for "no handle"; the providers below return it as long as none is set.
  ASSERT_NE(boxHandle, 0u);
  const auto& boxProvider = pipeline->getPipeline().getBoundingBoxProvider();
  const auto& imageProvider = pipeline->getPipeline().getImageProvider();

  // Returns the command error, or none on success. The answer is wrapped so that a buffer would be
  // released on the successful path too.
  const auto send = [&](const std::string& name, const void* data, uint32_t size, bool enabled) {
    return commandError([&] { OwnedAnswer answer(runBinary(makeBinaryCommand(name, "", data, size), enabled)); });
  };
  const std::string setBox = "externalEdgeShader.setBoundingBoxProvider";
  const std::string setImage = "externalEdgeShader.setImageProvider";
  // The address of a host function is no handle.
  const auto address = reinterpret_cast<uint64_t>(&noBoundingBox);
  const uint64_t zero = 0;
  struct Row {
    std::string name;
    const void* data;
    uint32_t size;
    bool enabled;
    int code;
    std::string info;
    std::string message;
  };
  // The handle is passed as its 8 raw bytes. A valid handle is still refused when only 4 bytes are
  // announced, and so is a zero or a handle registered for another kind of callback.
  const std::vector<Row> rows = {
      // Without the external edge shader the commands are not the tracker's.
      {setBox, &boxHandle, 8, false, 701, "processJsonCommand", ""},
      {setBox, nullptr, 0, true, 702, "", "Called command without binary part."},
      {setImage, nullptr, 0, true, 702, "", "Called command without binary part."},
      {setBox, &address, 8, true, 703, "data :: provider handle", ""},
      {setImage, &address, 8, true, 703, "data :: provider handle", ""},
      {setBox, &zero, 8, true, 703, "data :: provider handle", ""},
      {setBox, &boxHandle, 4, true, 703, "data :: provider handle", ""},
      // A bounding-box callback is no image callback.
      {setImage, &boxHandle, 8, true, 703, "data :: provider handle", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " " + std::to_string(row.size) + (row.enabled ? " enabled" : ""));
    const std::optional<CommandException> error = send(row.name, row.data, row.size, row.enabled);
    ASSERT_TRUE(error);
    EXPECT_EQ(int(error->code), row.code);
    EXPECT_EQ(error->info, row.info);
    if (!row.message.empty()) {
      EXPECT_EQ(error->message, row.message);
    }
    // Checked after every row: a refused command may set neither provider, not even the one it was
    // not meant for.
    EXPECT_EQ(boxProvider->getHandle(), 0u);
    EXPECT_EQ(imageProvider->getHandle(), 0u);
  }

  // The very handle refused above is accepted once the size, the command and the edge shader
  // setting all fit.
  EXPECT_FALSE(send(setBox, &boxHandle, 8, true));
  EXPECT_EQ(boxProvider->getHandle(), boxHandle);
  EXPECT_EQ(imageProvider->getHandle(), 0u);
  // The handle was registered through a free function, not through the fixture, so the test takes
  // it out itself. Removed also confirms that setting the provider left the registration in place.
  EXPECT_EQ(ExternalRendering::unregisterCallback(boxHandle), ExternalRendering::UnregisterResult::Removed);
}

}  // namespace
}  // namespace KRV
