// The actions that fill, clear and prune the frame history, in a data set of
// their own; the built-in pipeline templates' settings of two of them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Actions/KRVClearSFHAction.h"
#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "Actions/KRVMarkerWorldToSFHAction.h"
#include "Actions/KRVSFHAddAdditionalDataAction.h"
#include "Actions/KRVSFHAddCameraAction.h"
#include "Actions/KRVSFHRemoveNonKeyFramesAction.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"
#include "TrackingFramework/Base/KRVWorld.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;
using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

namespace {

// The history's maps are searched by type id. Frames and entity features are filed under their
// SFHContainerItem type but relations under SFHInternalItem, so an id made with the wrong wrapper
// names a different type.
const int32_t kFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
const int32_t kRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();

// Clears the application singleton before and after the test, so the current frame starts at 0 in
// whatever order the tests run. step() moves it on by one. history() gives null until something
// has put "FrameHistory" into the data set.
struct Fixture {
  Fixture() : data(std::make_shared<DataSet>()), scope(data, nullptr) { AbstractApplication::the()->clear(); }
  ~Fixture() { AbstractApplication::the()->clear(); }
  void step() { AbstractApplication::the()->step(); }
  std::shared_ptr<SparseFrameHistory> history() { return data->get<SparseFrameHistory>("FrameHistory"); }
  // Must stay declared before scope, which is constructed from it.
  std::shared_ptr<DataSet> data;
  ActionScope scope;
};

// The coordinates are derived from the id so that a test can recognise a point: id 7 gives the
// image point (7, 14, 1) and the world point (7, 0, 1, 1).
std::shared_ptr<Container> correspondences(std::initializer_list<uint32_t> ids) {
  auto c = std::make_shared<Container>();
  for (uint32_t id : ids) {
    HomgPointsCovCorrespondency k;
    k.setID(id);
    k.set2DPoint(id, 2.0 * id, 1.0);
    k.set3DPoint(HomgPoint3d(id, 0, 1, 1));
    c->push_back(k);
  }
  return c;
}

// Gives -1 for a missing frame, to tell it from 0, a frame that exists but has no relations.
int relationsIn(SparseFrameHistory& h, int32_t frame) {
  auto f = h.findFrame(kFrames, frame);
  return f == h.framesEnd(kFrames) ? -1 : static_cast<int>(f->second.relationMap->size());
}

}  // namespace

TEST(CorrespondencyContainerToSFHAction, FillsTheCurrentFrame) {
  Fixture fx;
  fx.data->set("SFHCorrespondencyContainer", correspondences({7, 8, 9}));
  CorrespondencyContainerToSFHAction action;
  // No current frame yet: the history stays, empty.
  EXPECT_THROW(action.apply(fx.scope), InternalError);
  ASSERT_NE(fx.history(), nullptr);
  // Id 0 is the current frame after the fixture's clear, so the call that threw above now
  // succeeds.
  fx.history()->createFrame<SFHFrame>(0);
  EXPECT_TRUE(action.apply(fx.scope));
  SparseFrameHistory& h = *fx.history();
  for (int32_t id : {7, 8, 9}) {
    auto e = h.findEntityFeature(TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>(), id);
    ASSERT_NE(e, h.entityFeaturesEnd(kEntities)) << id;
    // The feature has been seen in one frame so far, so the first relation is the one just made.
    // Its image x equals the id because correspondences() built it that way.
    auto r = e->second.relationMap->begin(kRelations);
    EXPECT_EQ(r->second.relationFeature->MatchingState, 2);
    EXPECT_EQ(std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(r->second.relationFeature)->imagePoint.x(), id);
  }
  EXPECT_EQ(relationsIn(h, 0), 3);
  // The same three ids arrive again in frame 1. That frame gets three relations of its own, while
  // the entity features are found again rather than doubled, so their number stays 3.
  fx.step();
  h.createFrame<SFHFrame>(1);
  action.apply(fx.scope);
  EXPECT_EQ(relationsIn(h, 1), 3);
  EXPECT_EQ(h.getEntityFeatures().size(), 3u);
}

TEST(CorrespondencyContainerToSFHAction, OwnIdsFilterAndBadNames) {
  Fixture fx;
  fx.data->set("SFHCorrespondencyContainer", correspondences({40, 41, 42}));
  auto history = fx.data->getOrCreate<SparseFrameHistory>("FrameHistory");
  history->createFrame<SFHFrame>(0);
  history->createEntityFeature<SFHPointEntityFeature>(100);  // outside the class range: no shift
  CorrespondencyContainerToSFHAction action;
  // Switched off, the history numbers the features from 0 in container order: correspondence 41 is
  // found under 1, while its getFeatureId() still gives 41.
  action.getAttributes().setAttributeS("UseCorrespondencyID", "0");
  action.getAttributes().setAttributeS("EntityFeatureTypeName", "SFHHomgPointEntityFeature");
  action.apply(fx.scope);
  const int32_t cls = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
  for (int32_t id : {0, 1, 2}) {
    auto e = history->findEntityFeature(cls, id);
    ASSERT_NE(e, history->entityFeaturesEnd(cls)) << id;
    EXPECT_EQ(e->second.item->getFeatureId(), 40 + id) << "the feature's own id is the correspondence's";
  }

  // One capture spans the three failing runs below. Its text accumulates, so the checks search for
  // a part of it instead of comparing the whole.
  Testing::CapturedLog log;
  action.getAttributes().setAttributeS("CorrespondencyTypeName", "LineControlPointCorrespondency");
  action.apply(fx.scope);
  EXPECT_NE(log.lines.find("CorrespondencyContainerToSFHAction: no Correspondency of Type LineControlPointCorrespondency "
                           "found in CC\n"),
            std::string::npos);
  action.getAttributes().setAttributeS("CorrespondencyTypeName", "");
  // SFHFrame is an existing type but no entity feature, so this tests a wrong kind of type, not an
  // unknown name.
  action.getAttributes().setAttributeS("EntityFeatureTypeName", "SFHFrame");
  action.apply(fx.scope);
  EXPECT_NE(log.lines.find("could not create EntityFeature of type SFHFrame"), std::string::npos);
  // Put back to a valid name, so that the next failure can only come from the relation type.
  action.getAttributes().setAttributeS("EntityFeatureTypeName", "SFHHomgPointEntityFeature");
  action.getAttributes().setAttributeS("RelationFeatureTypeName", "SFHFrame");
  action.apply(fx.scope);
  EXPECT_NE(log.lines.find("could not create RelationFeature of type SFHFrame"), std::string::npos);
}

TEST(MarkerWorldToSFHAction, RecordsDetectedMarkers) {
  Fixture fx;
  MarkerWorldToSFHAction action;
  {
    Testing::CapturedLog log;
    // This message goes to standard output and not to the log, hence the second capture beside
    // CapturedLog.
    testing::internal::CaptureStdout();
    action.apply(fx.scope);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MarkerWorldToSFHAction::apply(): no input World with key: World\n");
    EXPECT_EQ(fx.history(), nullptr);
  }
  auto world = std::make_shared<World>();
  auto object = std::make_shared<TrackedObject>();
  world->set("object", object);
  for (int k : {1, 2, 3}) {
    auto marker = std::make_shared<Marker>();
    // The id is computed from the cells, so computeCodeId() has to follow setCell(). Equal cells
    // would give equal ids, and the markers would then share one entity feature.
    marker->setCell(1, k, 1);  // distinct ids
    marker->computeCodeId();
    marker->setDetected(true);
    marker->getSolutions().first.setValid(k != 3);  // the third is skipped
    object->set("m" + std::to_string(k), marker);
  }
  fx.data->set("World", world);
  // No frame is created beforehand: unlike CorrespondencyContainerToSFHAction, which throws
  // without a current frame, this action makes it.
  action.apply(fx.scope);
  SparseFrameHistory& h = *fx.history();
  EXPECT_EQ(h.getNbrFrames(), 1) << "the current frame is made";
  const int32_t markers = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
  // Three markers are detected, but only those with k = 1 and k = 2 have a valid first solution.
  EXPECT_EQ(h.getEntityFeatures().count(markers), 2);
  for (auto e = h.entityFeaturesBegin(markers); e != h.entityFeaturesEnd(markers); ++e) {
    EXPECT_TRUE(e->second.item->isKeyFeature());
    EXPECT_NE(std::dynamic_pointer_cast<SFHMarkerEntityFeature>(e->second.item)->getEntity(), nullptr);
    auto r = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(
        e->second.relationMap->begin(kRelations)->second.relationFeature);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->hasSolution1());
    EXPECT_EQ(r->getMarkerState(), 2) << "consistency flag clear";
  }
  // Seen again in the next frame, the two markers keep their entity features; only the frame count
  // grows.
  fx.step();
  action.apply(fx.scope);
  EXPECT_EQ(h.getNbrFrames(), 2);
  EXPECT_EQ(h.getEntityFeatures().count(markers), 2);
}

TEST(SFHCameraActions, StoreValidCamerasOnly) {
  Fixture fx;
  auto perspective = std::make_shared<CameraPerspective>();
  fx.data->set("Cam", perspective);
  SFHAddCameraAction add;
  add.setKey(1, "Cam");
  SFHAddAlternativeSolutionCameraAction alt;
  alt.setKey(1, "Cam");
  add.init(fx.scope);
  ASSERT_NE(fx.history(), nullptr) << "init makes the history";
  add.apply(fx.scope);
  EXPECT_EQ(fx.history()->getNbrFrames(), 0) << "an invalid camera changes nothing";
  // The camera is stored once the intrinsic data is calibrated and the extrinsic data is valid;
  // the apply above ran with neither set here.
  perspective->getCamera().getIntrinsicData().calibrated(true);
  perspective->getCamera().getExtrinsicData().setValid(true);
  perspective->getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(1, 2, 3));
  // There is no step between the two calls, so both write to frame 0: the first sets its camera,
  // the second its alternative solution.
  add.apply(fx.scope);
  alt.apply(fx.scope);
  auto f = fx.history()->findFrame(kFrames, 0);
  ASSERT_NE(f, fx.history()->framesEnd(kFrames));
  EXPECT_EQ(f->second.item->getCamera().getExtrinsicData().getTranslation().elements[2], 3.0);
  EXPECT_TRUE(f->second.item->hasAlternativeSolution());
  add.setKey(1, "Missing");
  // Caught by hand because the text is checked too. The type appears in its mangled form, where 3
  // and 17 are the lengths of KRV and CameraPerspective, so renaming either changes the expected
  // string.
  try {
    add.apply(fx.scope);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "\"Missing\" of type N3KRV17CameraPerspectiveE does not exists in DataSet");
  }
}

TEST(SFHAddAdditionalDataAction, AttachesCopiesUnderTheirNames) {
  Fixture fx;
  auto pose = std::make_shared<ExtrinsicData>();
  fx.data->set("Pose", pose);
  SFHAddAdditionalDataAction action;
  action.setKey(1, "Pose");
  // With no AdditionalDataKey set, the type name ExtrinsicData becomes the key. The second action
  // runs in the same frame under a name of its own, so frame 0 ends with two entries instead of
  // one overwritten.
  action.apply(fx.scope);
  SFHAddAdditionalDataAction named;
  named.setKey(1, "Pose");
  named.getAttributes().setAttributeS("AdditionalDataKey", "Second");
  named.apply(fx.scope);
  auto f = fx.history()->findFrame(kFrames, 0);
  ASSERT_NE(f, fx.history()->framesEnd(kFrames));
  ASSERT_EQ(f->second.additionalData->size(), 2u);
  EXPECT_NE(f->second.additionalData->at("ExtrinsicData"), pose) << "a copy";
  EXPECT_EQ(f->second.additionalData->count("Second"), 1u);
  action.setKey(1, "");
  EXPECT_THROW(action.apply(fx.scope), InternalError);
}

TEST(SFHPruningActions, ClearAndRemoveNonKeyFrames) {
  Fixture fx;
  ClearSFHAction clear;
  SFHRemoveNonKeyFramesAction prune;
  // Both actions require an existing history and do not create one, unlike the filling actions
  // above.
  EXPECT_THROW(clear.apply(fx.scope), InternalError);
  EXPECT_THROW(prune.apply(fx.scope), InternalError);
  auto h = fx.data->getOrCreate<SparseFrameHistory>("FrameHistory");
  prune.apply(fx.scope);  // no frames: nothing changes
  // Nine steps from 0 make frame 9 the current one, matching the last of the ten frames created
  // next. Only 2 and 5 are key frames.
  for (int i = 0; i < 9; ++i) fx.step();
  for (int32_t f = 0; f < 10; ++f) h->createFrame<SFHFrame>(f)->second.item->setKeyFrame(f == 2 || f == 5);
  auto key = h->createEntityFeature<SFHHomgPointEntityFeature>(50);
  key->second.item->setKeyFeature(true);
  auto other = h->createEntityFeature<SFHHomgPointEntityFeature>(51);
  // Feature 50, a key feature, is seen in both key frames. Feature 51 is seen in key frame 5 and
  // in frame 9, which is not a key frame.
  for (int32_t f : {2, 5}) h->createRelationFeature<SFHHomgPointRelationFeature>(h->findFrame(kFrames, f), key);
  for (int32_t f : {5, 9}) h->createRelationFeature<SFHHomgPointRelationFeature>(h->findFrame(kFrames, f), other);
  // Gives feature 50 a third relation, in frame 9, whose state 3 differs from the 2 that the
  // filling action sets.
  h->createRelationFeature<SFHHomgPointRelationFeature>(h->findFrame(kFrames, 9), key)
      .first->second.relationFeature->MatchingState = 3;
  prune.apply(fx.scope);
  // The ids are compared in iteration order, so the check also expects them ascending. Frame 9
  // must be gone although it is the current frame.
  std::vector<int32_t> frames;
  for (auto f = h->framesBegin(kFrames); f != h->framesEnd(kFrames); ++f) frames.push_back(f->first);
  EXPECT_EQ(frames, (std::vector<int32_t>{2, 5}));
  EXPECT_NE(h->findEntityFeature(kEntities, 50), h->entityFeaturesEnd(kEntities));
  // Being seen in the surviving frame 5 does not save feature 51, which is not a key feature.
  EXPECT_EQ(h->findEntityFeature(kEntities, 51), h->entityFeaturesEnd(kEntities));

  // Clearing empties the history object itself, so the pointer h taken before stays usable. The
  // two pools are checked as well, since they could still hold items after the maps are empty.
  clear.apply(fx.scope);
  EXPECT_EQ(h->getNbrFrames(), 0);
  EXPECT_TRUE(h->getFramePool().empty());
  EXPECT_TRUE(h->getEntityFeaturePool().empty());
}

// The built-in templates spell two settings that the actions do not have;
// the attribute reader ignores them, the others apply.
TEST(SFHActionTemplates, TemplateSettings) {
  // Ties the settings tested here to the shipped template: the element must occur in the file
  // character for character. A file that cannot be opened reads as empty text and fails the same
  // check.
  auto configOf = [](const std::string& file, const std::string& element) {
    std::ifstream in(std::string(KW_RESOURCE_DIR) + "/tracking-pipelines/" + file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(element), std::string::npos) << file;
    return element;
  };
  // Sends the element through the XML parser and the action's own attribute reader, so the names
  // are matched as they are spelled in the template.
  auto apply = [](Action& action, const std::string& element) {
    XMLSupport xml;
    std::istringstream in("<root>" + element + "</root>");
    xml.parse(in);
    action.getAttributes().readAttributes(xml);
  };
  // The template writes _sAdditionalDataKey, which is not the attribute's name, so
  // AdditionalDataKey keeps its default.
  SFHAddAdditionalDataAction data;
  apply(data, configOf("MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt",
                       "<ActionConfig _sAdditionalDataKey='SFH_CurrentImageRGB'/>"));
  EXPECT_EQ(data.getAttributes().getAttributeS("AdditionalDataKey"), "") << "images go under the type name";
  SFHRemoveNonKeyFramesAction prune;
  apply(prune, configOf("MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt",
                        "<ActionConfig EntityFeatureType='MarkerTempl'/>"));
  EXPECT_EQ(prune.getAttributes().getAttributeS("EntityFeatureType"), "MarkerTempl");
  // The class name given in the template leads to the container item type, whose registered name
  // is the class name with CItem appended.
  EXPECT_EQ(TypeIDResolver::getContainerItemTypeID("MarkerTempl"), TypeIDResolver::getTypeID("MarkerTemplCItem"));
  // PatternWidth is no attribute of this action, so the relation type stays at its default even
  // though the value looks like a type name.
  CorrespondencyContainerToSFHAction c;
  apply(c, configOf("MultiViewCubeCalibration_v1/MultiViewCubeCalibration.kwt",
                    "<ActionConfig PatternWidth='HomgPointCovRelationFeature'/>"));
  EXPECT_EQ(c.getAttributes().getAttributeS("RelationFeatureTypeName"), "SFHHomgPointRelationFeature");
}

TEST(SFHActionTypes, CreatedByName) {
  // Goes through the factory by string, so a name that is not registered, or whose type is not an
  // Action, fails here. The created object lives until the end of the full expression, which is
  // long enough for the comparison.
  for (const char* name : {"ClearSFHAction", "CorrespondencyContainerToSFHAction", "MarkerWorldToSFHAction",
                           "SFHAddAdditionalDataAction", "SFHAddAlternativeSolutionCameraAction", "SFHAddCameraAction",
                           "SFHRemoveNonKeyFramesAction"})
    EXPECT_NE(dynamic_cast<Action*>(TypeFactory::create("Action", name).get()), nullptr) << name;
}
