// The actions that gather markers: the aligned markers of a world into one
// tracked object, and the correspondences of detected inlier markers into one
// container.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVCollectAlignedMarkersAction.h"
#include "Marker/KRVEntriesOfType.h"
#include "Marker/KRVMarkersToCorrespondenciesAction.h"
#include "MarkerScene.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

// The returned pointer is the one stored in the object, so tests can compare identity and change
// the marker later on.
std::shared_ptr<Marker> markerIn(TrackedObject& object, const std::string& key, Marker::AlignmentStateId state) {
  auto marker = makeMarker(0.05);
  marker->setAlignmentState(state);
  object.set(key, marker);
  return marker;
}

// A world with two tracked objects that both use the key "Marker", so that collecting them has to
// resolve a clash. Three of the four markers qualify; "Local" does not.
struct CollectScene {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::shared_ptr<World> world = std::make_shared<World>();
  std::shared_ptr<TrackedObject> a = std::make_shared<TrackedObject>();
  std::shared_ptr<TrackedObject> b = std::make_shared<TrackedObject>();
  std::shared_ptr<Marker> aligned, local, bundled, init;
  CollectAlignedMarkersAction action;

  CollectScene() {
    data->set("World", world);
    world->set("A", a);
    world->set("B", b);
    // An entry that is no tracked object; the action has to pass over it.
    world->set("Image", std::make_shared<ImageGREY>());
    aligned = markerIn(*a, "Marker", Marker::ALIGNED);
    local = markerIn(*a, "Local", Marker::LOCAL);
    bundled = markerIn(*b, "Marker", Marker::BUNDLED);
    init = markerIn(*b, "Init", Marker::LOCAL);
    // Its state is LOCAL, so this flag alone is what gets the marker collected.
    init->setUseForInit(true);
  }
  bool run() { return action.apply(ActionScope(data, nullptr)); }
  // The scene sets no keys, so this is the action's default output path.
  std::shared_ptr<TrackedObject> output() { return data->get<TrackedObject>("World_Aligned.TrackedObject"); }
};

}  // namespace

// Checks which markers are taken, under which names, and that the output refers to the same
// objects as the input.
TEST(CollectAlignedMarkers, CollectsSharedAlignedMarkers) {
  CollectScene s;
  ASSERT_TRUE(s.run());
  // Without "World_Aligned" a new world holds the new tracked object.
  ASSERT_TRUE(s.data->get<World>("World_Aligned"));
  const auto out = s.output();
  ASSERT_TRUE(out);
  const auto collected = entriesOfType<Marker>(*out);
  ASSERT_EQ(collected.size(), 3u);
  EXPECT_EQ(out->get<Marker>("Marker"), s.aligned);
  // "Marker" is already taken by the first object's marker, so the second one gets a numbered
  // name.
  EXPECT_EQ(out->get<Marker>("Marker_0"), s.bundled);
  EXPECT_EQ(out->get<Marker>("Init"), s.init);
  // Collecting a marker used for initialisation also changes the marker itself, from LOCAL to
  // FIXED.
  EXPECT_EQ(s.init->getAlignmentState().get(), "FIXED");
  // The same objects: a pose change shows in both places.
  s.aligned->getSRt().setT(OXM::Math::VectorF<double, 3>(1, 2, 3));
  EXPECT_EQ(out->get<Marker>("Marker")->getSRt().getT()[1], 2.0);

  // A second run gives the same output.
  ASSERT_TRUE(s.run());
  // Still 3 and not 6: markers from the earlier run are replaced, and the one that is FIXED by now
  // is collected again.
  EXPECT_EQ(entriesOfType<Marker>(*s.output()).size(), 3u);
  EXPECT_EQ(s.output(), out);
}

// The output object exists beforehand here. The run has to remove old markers and the old
// alternative pose while leaving the object's own pose and correspondence entries in place.
TEST(CollectAlignedMarkers, OutputKeepsItsOwnEntriesAndLosesTheOldAlternative) {
  CollectScene s;
  auto aligned = std::make_shared<World>();
  auto out = std::make_shared<TrackedObject>();
  aligned->set("TrackedObject", out);
  s.data->set("World_Aligned", aligned);
  // Both pointers are kept from before the run, so the later comparisons prove that the entries
  // are the same objects and not equal replacements.
  const auto pose = out->getExtrinsicData();
  const auto correspondences = out->get<DataBase>("Correspondences");
  // An earlier frame with one marker left an alternative pose.
  out->setExtrinsicDataAlternative(std::make_shared<ExtrinsicData>());
  out->set("Stale", makeMarker(0.05));
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.output(), out);
  EXPECT_EQ(out->get<ExtrinsicData>("ExtrinsicData"), pose);
  EXPECT_EQ(out->get<DataBase>("Correspondences"), correspondences);
  // The entry and the answer of hasAlternativeSolution are checked separately, as both have to
  // forget the earlier frame.
  EXPECT_FALSE(out->get<DataBase>("ExtrinsicDataAlternative"));
  EXPECT_FALSE(out->hasAlternativeSolution());
  EXPECT_FALSE(out->get<Marker>("Stale"));
  EXPECT_EQ(entriesOfType<Marker>(*out).size(), 3u);
}

// Each block builds its own scene, since the action changes the data set. In all three apply
// returns true, so a missing input shows only in the messages and in what is stored.
TEST(CollectAlignedMarkers, MissingWorldAndParents) {
  {
    CollectScene s;
    s.data->erase("World");
    CapturedLog log;
    // The message goes to standard output as well as to the log, and the two texts differ in their
    // final full stop.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.run());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CollectAlignedMarkersAction::apply(): no input World with key: World\n");
    EXPECT_EQ(log.lines, "WARNING: CollectAlignedMarkersAction::apply(): no input World with key: World.\n");
    EXPECT_FALSE(s.data->get<DataBase>("World_Aligned"));
  }
  {
    // Three dotted names, the first missing: nothing is stored.
    CollectScene s;
    s.action.setKey(1, "Top.Middle.Object");
    CapturedLog log;
    ASSERT_TRUE(s.run());
    EXPECT_NE(log.lines.find(
                  "WARNING: CollectAlignedMarkersAction::apply(): Parent Dataset Top does not exist. Create it first!\n"),
              std::string::npos)
        << log.lines;
    EXPECT_FALSE(s.data->get<DataBase>("Top"));
  }
  {
    // Only the nested one missing: a new world there, the tracked object inside.
    CollectScene s;
    s.action.setKey(1, "Top.Middle.Object");
    // With the outermost data set present, the action fills in the rest of the path itself.
    s.data->set("Top", std::make_shared<DataSet>());
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.data->get<World>("Top.Middle"));
    ASSERT_TRUE(s.data->get<TrackedObject>("Top.Middle.Object"));
    EXPECT_EQ(entriesOfType<Marker>(*s.data->get<TrackedObject>("Top.Middle.Object")).size(), 3u);
  }
}

namespace {

// Two usable markers and one that is detected but no inlier. The second is stored before the
// first, under a later key, so the output order shows that markers are visited by key and not by
// insertion.
struct CorrespondenceScene {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::shared_ptr<TrackedObject> object = std::make_shared<TrackedObject>();
  MarkersToCorrespondenciesAction action;
  std::shared_ptr<Marker> first, second, outlier;

  CorrespondenceScene() {
    data->set("TrackedObject", object);
    const EuclideanTransform pose = viewPose(0.8, 0.2, 0.0, 0.0);
    first = makeMarker(0.05, placedAt(-0.15, 0, 0));
    second = makeMarker(0.05, placedAt(0.15, 0, 0));
    outlier = makeMarker(0.05, placedAt(0, 0.15, 0));
    for (auto* m : {&first, &second, &outlier}) observe(**m, camera640(), pose);
    outlier->setInlier(false);
    object->set("b_second", second);
    object->set("a_first", first);
    object->set("c_outlier", outlier);
    // Made valid so that the action's reset of the pose can be seen.
    object->getExtrinsicData()->setValid(true);
    // Creates the output container; without it apply would throw.
    action.init(ActionScope(data, nullptr));
  }
  bool run() { return action.apply(ActionScope(data, nullptr)); }
  std::shared_ptr<Container> output() { return data->get<Container>("MarkerCorrespondencies"); }
};

}  // namespace

TEST(MarkersToCorrespondencies, CopiesDetectedInlierMarkers) {
  CorrespondenceScene s;
  ASSERT_TRUE(s.output());
  (*s.first->getCorrespondences())[0].setState(2);
  (*s.first->getCorrespondences())[0].setFix(false, true, false);
  ASSERT_TRUE(s.run());
  const auto out = s.output();
  // Two markers with four corners each; the outlier's four are missing.
  ASSERT_EQ(out->size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& source = (*s.first->getCorrespondences())[i];
    EXPECT_EQ((*out)[i].getID(), source.getID());
    EXPECT_EQ((*out)[i].get2DPoint().x(), source.get2DPoint().x());
    EXPECT_EQ((*out)[i].get3DPoint().x(), source.get3DPoint().x());
    EXPECT_EQ((*out)[i + 4].getID(), (*s.second->getCorrespondences())[i].getID());
  }
  // The state and fix flags set before the run arrive too, so whole correspondences are copied and
  // not just their points.
  EXPECT_EQ((*out)[0].getState(), 2u);
  EXPECT_FALSE((*out)[0].getFixX());
  EXPECT_FALSE(s.object->getExtrinsicData()->isValid());
  // A run refills: nothing accumulates.
  ASSERT_TRUE(s.run());
  // Would be 16 if the container were not emptied first.
  EXPECT_EQ(s.output()->size(), 8u);
}

// Covers the pose left valid when the attribute is off, the time stamp with and without a squares
// entry, and the rebuilding of outdated correspondences.
TEST(MarkersToCorrespondencies, PoseTimeStampAndFreshModelPoints) {
  CorrespondenceScene s;
  s.action.getAttributes().setAttributeS("InvalidatePose", "0");
  s.output()->setTimeStamp(5.0);
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.object->getExtrinsicData()->isValid());
  EXPECT_EQ(s.output()->getTimeStamp(), 5.0);  // no squares entry

  auto squares = std::make_shared<DataBase>();
  squares->setTimeStamp(42.0);
  s.data->set("MarkerSquares", squares);
  // A marker moved since its correspondences were built contributes the new model points.
  s.first->getSRt().setT(OXM::Math::VectorF<double, 3>(1.0, 0, 0));
  // The flag is what makes apply rebuild the model points after the transform was changed through
  // getSRt.
  s.first->setCorrespondencesDirty();
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.output()->getTimeStamp(), 42.0);
  // The new translation replaces the old -0.15, so the first corner lies at 1.0 - 0.05 = 0.95
  // instead of -0.20.
  EXPECT_DOUBLE_EQ((*s.output())[0].get3DPoint().x(), 1.0 - 0.05);
}

// The two missing inputs are treated differently: without the tracked object the run is skipped in
// silence, without the container it throws.
TEST(MarkersToCorrespondencies, MissingInputs) {
  CorrespondenceScene s;
  ASSERT_TRUE(s.run());
  // No tracked object: silent, and the earlier content stays.
  s.data->erase("TrackedObject");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(s.run());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.output()->size(), 8u);
  // The container removed after init: the throwing lookup.
  s.data->set("TrackedObject", s.object);
  // The tracked object has to be back for this step, because apply returns before looking up the
  // container when there is none.
  s.data->erase("MarkerCorrespondencies");
  try {
    s.run();
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    // rfind at position 0 tests for a prefix, which leaves open the type name that follows.
    EXPECT_EQ(std::string(e.what()).rfind("\"MarkerCorrespondencies\" of type ", 0), 0u) << e.what();
  }
}
