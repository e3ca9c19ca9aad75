#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Base/KRVException.h"
#include "DOTReinitTestFrames.h"
#include "DOTTracker/KRVInitDataModel.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

using DOTReinitTest::framesAt;
using DOTReinitTest::waitingSettings;

constexpr const char* kLegacyWarning =
    "DOTReinitializer::readDOTs Probably a legacy data format is used by InitData. An attempt will be made to load "
    "the legacy data format.\n";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

/// Learns one template per offset and waits for it.
void learnAt(DOTReinitializer& reinit, const std::vector<double>& offsets) {
  reinit.learn(waitingSettings(), framesAt(offsets), SimilarityTransform::identity(), nullptr);
}

/// Whether every candidate of the results matched a template of `container`.
bool matchedOnly(const std::vector<std::shared_ptr<DOTHypothesesContainer>>& results,
                 const DOTTemplateContainer& container) {
  bool any = false;
  for (const auto& hypotheses : results)
    for (const DotCandidateContainer& level : *hypotheses)
      for (const DotCandidateList& list : level)
        for (const DotCandidate& candidate : list) {
          any = true;
          bool found = false;
          for (const auto& entry : container.getTemplateList()) found |= entry.get() == candidate.templateEntry;
          if (!found) return false;
        }
  return any;
}

TEST(DOTReinitializer, LearningSkipsCoveredPoses) {
  DOTReinitializer reinit;
  learnAt(reinit, {0.0, 0.1, 0.2});
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 3);
  EXPECT_EQ(reinit.getNumberOfLoadedTemplates(), 0);
  // The same poses again: covered, no task; waiting does not ask a taken task again.
  learnAt(reinit, {0.0, 0.1, 0.2});
  learnAt(reinit, {0.0});
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 3);

  // The learning pose is the frame pose composed with the model transform.
  const SimilarityTransform shift(OXM::Math::QuaternionT<double>(), OXM::Math::VectorF<double, 3>(0.1, 0, 0), 1.0,
                                  true);
  reinit.learn(waitingSettings(), framesAt({0.1}), shift, nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 3);  // 0.1 + 0.1 is covered by 0.2
  reinit.learn(waitingSettings(), framesAt({0.2}), shift, nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 4);
}

TEST(DOTReinitializer, CoverageByLearnedAndLoadedTemplates) {
  DOTReinitializer reinit;
  learnAt(reinit, {0.0});
  reinit.mergeLearnedTemplates();
  learnAt(reinit, {0.3});
  ASSERT_EQ(reinit.getNumberOfLoadedTemplates(), 1);
  ASSERT_EQ(reinit.getNumberOfLearnedTemplates(), 1);
  struct Case {
    double x;
    double distance;
    float divisor;
    double angle;
    bool covered;
  };
  // distance / divisor is the distance limit: 10 / 1000 = 1 cm.
  for (const Case& c : {Case{0.005, 10.0, 1000.0f, 5.0, true}, Case{0.305, 10.0, 1000.0f, 5.0, true},
                        Case{0.005, 10.0, 10000.0f, 5.0, false}, Case{0.15, 10.0, 1000.0f, 5.0, false},
                        Case{0.0, 10.0, 1000.0f, 5.0, true}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(reinit.isPoseCovered(DOTReinitTest::poseAt(c.x), DOTLearningSettings{c.distance, c.angle, c.divisor, true}),
              c.covered);
  }
  // A turn of 5.7 degrees (its camera centre moves by 5 cm, well within 1 m) is
  // covered by an angle limit of 6 degrees, not by one of 5.
  EuclideanTransform turned = DOTReinitTest::poseAt(0.0);
  turned.setRotation(OXM::Math::QuaternionT<double>(std::cos(0.05), 0.0, std::sin(0.05), 0.0));
  EXPECT_FALSE(reinit.isPoseCovered(turned, DOTLearningSettings{1000.0, 5.0, 1000.0f, true}));
  EXPECT_TRUE(reinit.isPoseCovered(turned, DOTLearningSettings{1000.0, 6.0, 1000.0f, true}));
}

TEST(DOTReinitializer, NonWaitingLearningRunsOneTaskAtATime) {
  DOTReinitializer reinit;
  DOTLearningSettings settings = waitingSettings();
  settings.wait = false;
  {
    // While the learned container is held, the task started first cannot
    // finish: the second call returns without looking at its frames.
    DataBase::ScopedWriteLock hold(*reinit.getLearnedTemplates());
    reinit.learn(settings, framesAt({0.0}), SimilarityTransform::identity(), nullptr);
    reinit.learn(settings, framesAt({0.5}), SimilarityTransform::identity(), nullptr);
  }
  // Waiting without frames waits for the stored task.
  reinit.learn(waitingSettings(), {}, SimilarityTransform::identity(), nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 1);
  EXPECT_FALSE(reinit.isPoseCovered(DOTReinitTest::poseAt(0.5), waitingSettings()));
  // Once the task has ended, a new one starts.
  reinit.learn(settings, framesAt({0.5}), SimilarityTransform::identity(), nullptr);
  reinit.learn(waitingSettings(), {}, SimilarityTransform::identity(), nullptr);
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 2);
}

TEST(DOTReinitializer, WaitingLearningRethrowsTheTaskError) {
  DOTReinitializer reinit;
  auto deep = std::make_shared<ImageGREY16>();
  deep->allocate(Resolution(640, 480));
  EXPECT_THROW(reinit.learn(waitingSettings(), framesAt({0.0}, deep), SimilarityTransform::identity(), nullptr),
               InternalError);
  // The error was taken: later calls learn again.
  learnAt(reinit, {0.0});
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 1);
}

TEST(DOTReinitializer, MatchingAlternatesWhenBothContainersHoldTwoTemplates) {
  DOTReinitializer reinit;
  const auto frames = framesAt({0.0});
  const DOTTracker::DOTTrackerParameters parameters;
  // One template in each: nothing is matched.
  learnAt(reinit, {0.0});
  reinit.mergeLearnedTemplates();
  learnAt(reinit, {0.1});
  EXPECT_TRUE(reinit.detectPoses(frames, parameters).empty());

  // Only the learned container holds two: it is used every time.
  learnAt(reinit, {0.2});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(matchedOnly(reinit.detectPerFrame(frames, parameters), *reinit.getLearnedTemplates())) << i;

  // Both hold two: loaded, learned, loaded, learned.
  DOTReinitializer both;
  learnAt(both, {0.0, 0.1});
  both.mergeLearnedTemplates();
  learnAt(both, {0.2, 0.3});
  EXPECT_FALSE(both.getLoadedTemplates()->isClustered());
  for (int i = 0; i < 4; ++i) {
    const auto& expected = i % 2 == 0 ? both.getLoadedTemplates() : both.getLearnedTemplates();
    EXPECT_TRUE(matchedOnly(both.detectPerFrame(frames, parameters), *expected)) << i;
  }
  // The loaded container was clustered before its first match.
  EXPECT_TRUE(both.getLoadedTemplates()->isClustered());

  // The scored poses carry their frame index.
  const auto poses = both.detectPoses(framesAt({0.0, 0.0}), parameters);
  ASSERT_FALSE(poses.empty());
  for (const ScoredPose& p : poses) {
    EXPECT_TRUE(p.frameIndex == 0 || p.frameIndex == 1);
    EXPECT_TRUE(p.pose.isValid());
  }
}

class DOTReinitializerFiles : public Testing::ScratchFolderTest {
 protected:
  DOTReinitializerFiles() : ScratchFolderTest("kw-dot-reinit") {}
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }
};

TEST_F(DOTReinitializerFiles, InitDataRoundTripsMergeFirst) {
  for (const char* name : {"init.binz", "init.bin"}) {
    SCOPED_TRACE(name);
    DOTReinitializer writer;
    learnAt(writer, {0.0, 0.1});
    writer.mergeLearnedTemplates();
    learnAt(writer, {0.2});
    writer.writeDOTs(uri(name));
    EXPECT_EQ(writer.getNumberOfLearnedTemplates(), 0);
    EXPECT_EQ(writer.getNumberOfLoadedTemplates(), 3);

    DOTReinitializer reader;
    reader.readDOTs(uri(name));
    EXPECT_EQ(reader.getNumberOfLoadedTemplates(), 3);
    EXPECT_EQ(reader.getNumberOfLearnedTemplates(), 0);
  }
  EXPECT_EQ(occurrences(logText(), "legacy"), 0u);

  DOTReinitializer writer;
  learnAt(writer, {0.0, 0.1, 0.2, 0.3});
  const std::string bytes = writer.writeDOTsToData();
  EXPECT_EQ(writer.getNumberOfLoadedTemplates(), 4);
  // Always compressed: the bytes inflate to the container's record.
  DOTTemplateContainer direct;
  BinarySerializerUtils::deserialize(direct, bytes, false);
  EXPECT_EQ(direct.getNumberOfTemplates(), 4u);
  DOTReinitializer reader;
  reader.readDOTsFromData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(reader.getNumberOfLoadedTemplates(), 4);
  const auto poses = reader.getLoadedTemplates()->getTemplatePoses();
  EXPECT_DOUBLE_EQ(poses[3].getTranslation()[0], 0.3);
}

TEST_F(DOTReinitializerFiles, LegacyInitDataLoadsThroughItsContainerEntry) {
  // The older form: an init-data model whose "DOTDataModel0" entry holds the templates.
  DOTReinitializer learner;
  learnAt(learner, {0.0, 0.1, 0.2});
  InitDataModel legacy;
  auto model = std::make_shared<DOTDataModel>();
  model->getContainer()->copyDOTData(*learner.getLearnedTemplates());
  legacy.set("DOTDataModel0", model);
  BinarySerializerUtils::writeToFile(uri("legacy.binz"), legacy);

  DOTReinitializer reader;
  learnAt(reader, {0.5});
  reader.mergeLearnedTemplates();
  reader.readDOTs(uri("legacy.binz"));
  EXPECT_EQ(reader.getNumberOfLoadedTemplates(), 3);  // replaces what was loaded
  EXPECT_EQ(occurrences(logText(), kLegacyWarning), 1u) << logText();

  // Without the entry: the key's error.
  InitDataModel other;
  other.set("DOTDataModel1", std::make_shared<DOTDataModel>());
  BinarySerializerUtils::writeToFile(uri("other.bin"), other);
  const std::string expected = "\"DOTDataModel0.DOTContainer\" of type " +
                               std::string(typeid(DOTTemplateContainer).name()) + " does not exists in DataSet";
  EXPECT_EQ(Testing::messageOf([&] { reader.readDOTs(uri("other.bin")); }), expected);
  // A missing file is not a legacy file.
  EXPECT_THROW(reader.readDOTs(uri("missing.bin")), BinarySerializerUtils::FileNotFoundException);
  EXPECT_EQ(occurrences(logText(), kLegacyWarning), 2u);
}

TEST(DOTReinitializer, BadInitDataBytesAreErrors) {
  DOTReinitializer reinit;
  const std::string garbage = "not compressed at all";
  EXPECT_THROW(reinit.readDOTsFromData(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()),
               BinarySerializerError);
  EXPECT_THROW(reinit.readDOTsFromData(nullptr, 0), BinarySerializerError);
  EXPECT_THROW(reinit.readDOTsFromData(nullptr, 5), InternalError);
  EXPECT_EQ(reinit.getNumberOfLoadedTemplates(), 0);
}

TEST(DOTReinitializer, ClearingEmptiesOneContainer) {
  DOTReinitializer reinit;
  learnAt(reinit, {0.0, 0.1});
  reinit.mergeLearnedTemplates();
  learnAt(reinit, {0.2});
  reinit.clearLearnedTemplates();
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 0);
  EXPECT_EQ(reinit.getNumberOfLoadedTemplates(), 2);
  reinit.clearLoadedTemplates();
  EXPECT_EQ(reinit.getNumberOfLoadedTemplates(), 0);
  // Cleared poses are no longer covered.
  learnAt(reinit, {0.0});
  EXPECT_EQ(reinit.getNumberOfLearnedTemplates(), 1);
}

}  // namespace
}  // namespace KRV
