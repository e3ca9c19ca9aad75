// Building a model-tracker pipeline from its configuration: the models
// loaded through the shared model cache (the textured box, 100 x 80 x 50 mm,
// written in metres), the size check, the configured init data and line
// models with their missing-file warnings, the recorder folder; and the
// storage of init data and line models.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorExternal.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "PipelineTestData.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV {
namespace {

namespace fs = std::filesystem;
using PipelineTest::learnedInitData;
using PipelineTest::writeLineModelFile;

// Counts matches that do not overlap, as the search resumes behind each hit: "aa" occurs twice in
// "aaaa", at 0 and 2. The part must not be empty, because the search would then never advance.
size_t countOccurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ModelTrackerPipelineTest : public PipelineTest::BoxModelTest {
 protected:
  ModelTrackerPipelineTest() : BoxModelTest("kw-mt-pipeline") {}

  // Counts templates that came from init data; learned ones have a counter of their own.
  int loadedTemplates(ModelTrackerPipeline& pipeline) {
    return pipeline.getReinitialization().getNumberOfLoadedTemplates();
  }

  // Shared by the pipelines of one test. Tests that build several rely on the box keeping its
  // model ID from one to the next.
  std::shared_ptr<ModelCache> cache = std::make_shared<ModelCache>();
  InitIssueList issues;
};

TEST_F(ModelTrackerPipelineTest, ConfigurationWithoutModelsBuildsAnEmptySceneWithoutIssues) {
  ModelTrackerConfig config;
  config.metric = 1.0f;  // would make any model implausibly small
  ModelTrackerPipeline pipeline(config, cache, issues);
  EXPECT_TRUE(pipeline.getScene()->empty());
  // An empty scene has no extents to judge, so even this metric raises no issue.
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(loadedTemplates(pipeline), 0);
  EXPECT_EQ(pipeline.getEdgeTracker().getCacheSize(), 0);
  // Every pipeline has an auto-init manager, with or without an "autoInit" section.
  EXPECT_TRUE(pipeline.getReinitialization().hasAutoInitManager());
}

TEST_F(ModelTrackerPipelineTest, ModelSizeIsCheckedInMillimetresOfTheMetric) {
  struct Case {
    float metric;
    bool implausible;
  };
  // The box is 0.1 x 0.08 x 0.05 model units: 90 mm per unit gives a largest
  // side of 9 mm, 900 mm per unit one of 90 mm.
  for (const Case& c : {Case{90.0f, true}, Case{900.0f, false}}) {
    SCOPED_TRACE(c.metric);
    // A list for each case, so the issue of the first metric cannot spill into the second, which
    // expects none.
    InitIssueList caseIssues;
    ModelTrackerConfig config;
    config.metric = c.metric;
    config.models = {modelEntry("box", boxUri)};
    ModelTrackerPipeline pipeline(config, cache, caseIssues);
    // An implausible size does not keep the model out of the scene: both cases end with one model.
    EXPECT_EQ(pipeline.getScene()->size(), 1u);
    EXPECT_EQ(pipeline.getScene()->getModelIDs().size(), 1u);
    if (!c.implausible) {
      EXPECT_TRUE(caseIssues.empty());
      continue;
    }
    ASSERT_EQ(caseIssues.issues().size(), 1u);
    const InitIssue& issue = caseIssues.issues()[0];
    EXPECT_EQ(issue.getCode(), 302);
    // Each side is model units times metric: 0.1 * 90 = 9.00, 0.08 * 90 = 7.20 and 0.05 * 90 =
    // 4.50, printed with two decimals.
    EXPECT_EQ(issue.getInfo(), "9.00 mm x 7.20 mm x 4.50 mm");
    EXPECT_EQ(issue.getMessage(),
              "Implausible bounding box dimensions: 9.00 mm x 7.20 mm x 4.50 mm. Please check the `metric` parameter.");
  }
}

TEST_F(ModelTrackerPipelineTest, AModelThatCannotBeLoadedFailsTheLoadWithCode301) {
  const std::string missing = uriOf("missing.obj");
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  // The missing file comes before a good one, so the test shows that the load stops with an error
  // and does not skip the bad entry.
  config.models = {modelEntry("first", missing), modelEntry("box", boxUri)};
  try {
    ModelTrackerPipeline pipeline(config, cache, issues);
    FAIL() << "the load went on";
  } catch (const IssueException& e) {
    EXPECT_EQ(static_cast<int>(e.code), 301);
    EXPECT_EQ(e.info, missing);
    const std::string prefix = "Could not load file " + missing + " : ";
    // The reason after the prefix is not fixed by this test; it only has to be there. The ASSERT
    // also keeps the prefix comparison from running on a message that is too short.
    ASSERT_GT(e.message.size(), prefix.size()) << e.message;  // a reason follows
    EXPECT_EQ(e.message.substr(0, prefix.size()), prefix);
  }
}

TEST_F(ModelTrackerPipelineTest, AModelNameUsedTwicePassesItsOwnError) {
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  // The clash is in the name. Loading the same file under two different names is allowed.
  config.models = {modelEntry("box", boxUri), modelEntry("box", boxUri)};
  EXPECT_THROW(ModelTrackerPipeline(config, cache, issues), DuplicateModelNameException);
}

TEST_F(ModelTrackerPipelineTest, MissingConfiguredFilesAreWarningsAndTheLoadSucceeds) {
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  config.models = {modelEntry("box", boxUri)};
  config.initDataURI = uriOf("noInitData.binz");
  config.lineModelDataURI = uriOf("noLineModels.binz");
  ModelTrackerPipeline pipeline(config, cache, issues);
  // Missing init data or line models appear in the log alone, so a caller who looks only at the
  // issue list does not learn of them.
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(loadedTemplates(pipeline), 0);
  const std::string log = logText();
  // One warning per file: the first missing file must not keep the second from being tried.
  EXPECT_EQ(countOccurrences(log, "ModelTracker_v1::load: "), 2u) << log;
  EXPECT_NE(log.find("ModelTracker_v1::load: Could not read file " + config.initDataURI), std::string::npos) << log;
  EXPECT_NE(log.find("ModelTracker_v1::load: Could not read file " + config.lineModelDataURI), std::string::npos)
      << log;
}

TEST_F(ModelTrackerPipelineTest, MissingLineModelCompanionIsAWarningAfterTheTemplatesWereRead) {
  const std::string initData = learnedInitData();
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  config.models = {modelEntry("box", boxUri)};
  {
    ModelTrackerPipeline writer(config, cache, issues);
    // The writer gets real templates, so that the reader can show they survive the missing
    // companion.
    writer.setInitData(reinterpret_cast<const uint8_t*>(initData.data()), initData.size());
    writer.writeInitData(uriOf("x.binz"), config);  // without persistence: no companion
  }
  ASSERT_TRUE(fs::exists(dir / "x.binz"));
  ASSERT_FALSE(fs::exists(dir / "x_lineModels.binz"));

  // Turned on only after writing, so the reader looks for a companion that the writer did not
  // make.
  config.lineModelPersistence = true;
  // The companion's name is derived from this one by putting "_lineModels" before the extension:
  // x.binz leads to x_lineModels.binz.
  config.initDataURI = uriOf("x.binz");
  ModelTrackerPipeline pipeline(config, cache, issues);
  // The templates stay loaded although the companion read fails afterwards; the pipeline merely
  // starts without line models.
  EXPECT_GT(loadedTemplates(pipeline), 0);
  EXPECT_EQ(pipeline.getEdgeTracker().getCacheSize(), 0);
  const std::string log = logText();
  EXPECT_EQ(countOccurrences(log, "ModelTracker_v1::load: "), 1u) << log;
  EXPECT_NE(log.find("ModelTracker_v1::load: Could not read file " + uriOf("x_lineModels.binz")), std::string::npos)
      << log;
}

TEST_F(ModelTrackerPipelineTest, InitDataRoundTripsThroughFilesAndBlobs) {
  const std::string initData = learnedInitData();
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  config.models = {modelEntry("box", boxUri)};
  ModelTrackerPipeline source(config, cache, issues);
  source.setInitData(reinterpret_cast<const uint8_t*>(initData.data()), initData.size());
  const int templates = loadedTemplates(source);
  ASSERT_GT(templates, 0);

  // A name without ".binz" is stamped; the stamped name is only logged, at DEBUG.
  const int level = Log::the().getLogLevel();
  // Log::the() is one object for the whole process, so the level is raised just for this call and
  // then put back.
  Log::the().setLogLevel(LOG_DEBUG);
  source.writeInitData(uriOf("initData_"), config);
  Log::the().setLogLevel(level);
  std::vector<fs::path> written;
  // writeInitData does not hand back the stamped name, so the folder is searched for the prefix.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("initData_", 0) == 0) written.push_back(entry.path());
  ASSERT_EQ(written.size(), 1u);
  const std::string name = written[0].filename().string();
  // The stamp takes 15 characters between prefix and extension: 9 + 15 + 5 = 29 in all.
  EXPECT_EQ(name.size(), std::string("initData_").size() + 15 + std::string(".binz").size()) << name;
  EXPECT_NE(logText().find(name), std::string::npos);

  {
    ModelTrackerPipeline fromFile(config, cache, issues);
    fromFile.readInitData("file:" + written[0].string(), config);
    EXPECT_EQ(loadedTemplates(fromFile), templates);
    // Dropping init data leaves no loaded template behind, however many the file held.
    fromFile.resetInitData();
    EXPECT_EQ(loadedTemplates(fromFile), 0);
  }
  {
    // The blob is taken from the source pipeline and not from the file, so the in-memory road is
    // checked independently of the disk.
    const std::string blob = source.getInitData();
    ModelTrackerPipeline fromBlob(config, cache, issues);
    fromBlob.setInitData(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
    EXPECT_EQ(loadedTemplates(fromBlob), templates);
  }
  {
    // Set last on purpose: a pipeline built with this configuration loads the file while it is
    // constructed, which would blur the two checks above.
    config.initDataURI = "file:" + written[0].string();
    ModelTrackerPipeline loaded(config, cache, issues);
    EXPECT_EQ(loadedTemplates(loaded), templates);
  }
  const std::string notZlib = "not zlib data";
  // Only the refusal of data that does not decompress is checked, not the type of the exception.
  EXPECT_ANY_THROW(source.setInitData(reinterpret_cast<const uint8_t*>(notZlib.data()), notZlib.size()));
}

TEST_F(ModelTrackerPipelineTest, PersistedLineModelsAreWrittenBeforeTheInitData) {
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  config.models = {modelEntry("box", boxUri)};
  config.lineModelPersistence = true;
  ModelTrackerPipeline pipeline(config, cache, issues);

  // This pipeline holds neither templates nor line models, and both files are still written.
  pipeline.writeInitData(uriOf("x.binz"), config);
  EXPECT_TRUE(fs::exists(dir / "x.binz"));
  EXPECT_TRUE(fs::exists(dir / "x_lineModels.binz"));
  // The companion reads back against the scene's models.
  EXPECT_NO_THROW(pipeline.readInitData(uriOf("x.binz"), config));

  // A companion that cannot be written stops the write before the init data.
  fs::create_directories(dir / "y_lineModels.binz");
  // The directory that already bears the companion's name makes writing a file there fail.
  EXPECT_ANY_THROW(pipeline.writeInitData(uriOf("y.binz"), config));
  // Since the companion goes first, a failed write leaves no init data file that lacks its line
  // models. Swapping the two writes would break this.
  EXPECT_FALSE(fs::exists(dir / "y.binz"));

  // The line-model data is written to exactly the name given.
  pipeline.writeLineModelData(uriOf("lines.data"));
  // Unlike init data, line-model data gets neither a stamp nor an extension added to its name.
  EXPECT_TRUE(fs::exists(dir / "lines.data"));
  EXPECT_NO_THROW(pipeline.readLineModelData(uriOf("lines.data")));
  // A direct read throws for a missing file; the same gap in a configured file is only a warning
  // at load.
  EXPECT_THROW(pipeline.readLineModelData(uriOf("none.data")), BinarySerializerUtils::FileNotFoundException);
}

TEST_F(ModelTrackerPipelineTest, ConfiguredLineModelsMustBelongToTheScene) {
  ModelTrackerConfig config;
  config.metric = 1000.0f;
  config.models = {modelEntry("box", boxUri)};
  // The temporary pipeline is gone after this statement and only the number is kept. Later
  // pipelines have to give the box the same ID, or the file written next would not fit them.
  const uint32_t boxID = ModelTrackerPipeline(config, cache, issues).getScene()->getModelIDs().at(0);
  writeLineModelFile(uriOf("box.lines"), boxID);
  // The scene holds a single model, so the next number belongs to none of its models.
  writeLineModelFile(uriOf("other.lines"), boxID + 1);

  config.lineModelDataURI = uriOf("box.lines");
  EXPECT_EQ(ModelTrackerPipeline(config, cache, issues).getEdgeTracker().getCacheSize(), 1);

  config.lineModelDataURI = uriOf("other.lines");
  try {
    ModelTrackerPipeline pipeline(config, cache, issues);
    FAIL() << "line models of another model were loaded";
  } catch (const IssueException& e) {
    // Line models of the wrong model stop the load, while a missing file lets it go on.
    EXPECT_EQ(e.message, "ModelIDs in " + config.lineModelDataURI + " do not match with currently loaded scene.");
  }

  // Persisted with the init data, they come back with it.
  config.lineModelDataURI.clear();
  // The direct line-model URI has been cleared, so the line model found at the end can only have
  // come through the companion file.
  config.lineModelPersistence = true;
  {
    writeLineModelFile(uriOf("seed.lines"), boxID);
    ModelTrackerPipeline writer(config, cache, issues);
    // Puts one line model into the writer, so that the companion holds something to bring back.
    writer.readLineModelData(uriOf("seed.lines"));
    writer.writeInitData(uriOf("withLines.binz"), config);
  }
  config.initDataURI = uriOf("withLines.binz");
  EXPECT_EQ(ModelTrackerPipeline(config, cache, issues).getEdgeTracker().getCacheSize(), 1);
  // An empty search result means that neither the init data nor its companion was reported
  // missing.
  EXPECT_EQ(logText().find("ModelTracker_v1::load: "), std::string::npos) << logText();
}

TEST_F(ModelTrackerPipelineTest, EveryCacheGetsACreatorOfItsOwn) {
  for (const bool external : {false, true}) {
    SCOPED_TRACE(external);
    ModelTrackerConfig config;
    config.useExternalEdgeShader = external;
    ModelTrackerPipeline pipeline(config, cache, issues);
    const auto first = makeCorrespondencyCreator(pipeline, config);
    const auto second = makeCorrespondencyCreator(pipeline, config);
    ASSERT_TRUE(first && second);
    // Two calls must give two objects, so that caches do not share one creator and its state.
    EXPECT_NE(first.get(), second.get());
    // dynamic_cast gives null for another type, which turns into false. Checking both types shows
    // that the flag selects exactly one of them.
    const bool isExternal = dynamic_cast<EdgeAndDepthTracking::CorrespondencyCreatorExternal*>(first.get());
    const bool isRendering = dynamic_cast<EdgeAndDepthTracking::CorrespondencyCreatorRendering*>(first.get());
    EXPECT_EQ(isExternal, external);
    EXPECT_EQ(isRendering, !external);
    // Until the host registers its providers they have no callback.
    EXPECT_EQ(pipeline.getImageProvider()->getHandle(), 0u);
    EXPECT_EQ(pipeline.getBoundingBoxProvider()->getHandle(), 0u);
  }
}

TEST_F(ModelTrackerPipelineTest, RecorderStartsOnlyWhenAskedAndTakesTheFirstFreeFolder) {
  ModelTrackerConfig config;
  {
    ModelTrackerPipelineAsync notRecording(config, cache, issues);
    EXPECT_EQ(notRecording.getRecorder(), nullptr);
  }
  // The plain name is already taken by an existing folder, so the recorder has to choose a
  // numbered one.
  fs::create_directories(dir / "rec");
  config.imageRecorder.recordOnStartup = true;
  config.imageRecorder.recordToNewDir = true;
  config.imageRecorder.recordFolder = "file:" + (dir / "rec").string();
  config.imageRecorder.recordImageType = "png";
  {
    ModelTrackerPipelineAsync recording(config, cache, issues);
    ASSERT_NE(recording.getRecorder(), nullptr);
    ColorDepthImagePair frame;
    frame.image.allocate(4, 2);
    recording.getRecorder()->writeFrames({frame});
    // Waits for the image to reach the disk before its path is checked.
    recording.getRecorder()->waitUntilWritten();
  }
  // The first free name is the folder name with _0 appended.
  EXPECT_TRUE(fs::exists(dir / "rec_0" / "image_00000.png"));
  EXPECT_FALSE(fs::exists(dir / "rec_1"));
  // The existing folder stays untouched, so an earlier recording there would not be overwritten or
  // mixed with the new one.
  EXPECT_TRUE(fs::is_empty(dir / "rec"));
}

}  // namespace
}  // namespace KRV
