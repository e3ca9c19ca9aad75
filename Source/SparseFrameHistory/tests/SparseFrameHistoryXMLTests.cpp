// The history's XML record: layout, round trips (marker features included),
// attached images as PNG files under "working-dir:", and elements that are
// skipped with a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVXMLSupport.h"
#include "SFHTestSupport.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSSetup/KRVVFSSetup.h"

using namespace KRV;

namespace {

// Three ids select the list a lookup searches: frames and entity features are addressed by their
// container item form, links by their internal item form.
const int32_t kXMLFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kXMLEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
const int32_t kXMLRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();

// Whatever the writer prints is captured and dropped. GoogleTest allows only one stdout capture at
// a time, so neither this helper nor readDocument may be called while a test is capturing stdout
// itself.
std::string document(const SparseFrameHistory& h) {
  testing::internal::CaptureStdout();
  const std::string text = Testing::writeElement(h, "SparseFrameHistory");
  testing::internal::GetCapturedStdout();
  return text;
}

void readDocument(SparseFrameHistory& h, const std::string& text) {
  testing::internal::CaptureStdout();
  Testing::readElement(h, text, "SparseFrameHistory");
  testing::internal::GetCapturedStdout();
}

// Gives each test its own scratch folder, reachable as "working-dir:", and a cleared application.
// The clearing matters for the frame counter: the offset expected in EmptyHistoryLayout is right
// only if counting starts at zero.
class SparseFrameHistoryXML : public Testing::ScratchFolderTest {
 protected:
  SparseFrameHistoryXML() : ScratchFolderTest("sfh_xml_") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    AbstractApplication::the()->clear();
    context = getVFSContext();
    // Registered as temporary so that removeTemporarySchemes() in TearDown takes it away again;
    // otherwise the scheme would go on pointing at this test's folder.
    context->registerScheme("working-dir",
                            std::make_shared<VFS::RelativeURLScheme>(context, "file:" + dir.string() + "/"),
                            VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
  }
  void TearDown() override {
    // Undoes SetUp in reverse order: the scheme goes first, the base class that supplied the
    // folder last.
    context->removeTemporarySchemes();
    AbstractApplication::the()->clear();
    ScratchFolderTest::TearDown();
  }
  std::shared_ptr<VFS::Context> context;
};

}  // namespace

TEST_F(SparseFrameHistoryXML, EmptyHistoryLayout) {
  SparseFrameHistory h;
  h.setNbrCameras(2);
  SFHTesting::WrittenElement e(h, "SparseFrameHistory");
  ASSERT_TRUE(e.entered);
  EXPECT_EQ(e.attribute("nCameras"), "2");
  EXPECT_EQ(e.attribute("CurrentFrameID"), "0");
  EXPECT_EQ(e.attribute("writeFrameTypes"), "SFHFrame");
  EXPECT_EQ(e.children(), (std::vector<std::string>{"Frames", "EntityFeatures", "RelationFeatures"}));
  SparseFrameHistory back;
  // Five steps bring the counter to 5 while the document still says CurrentFrameID 0, so the read
  // has to produce 0 - 5 = -5.
  for (int i = 0; i < 5; ++i) AbstractApplication::the()->step();
  readDocument(back, e.text);
  EXPECT_EQ(back.getNbrCameras(), 2u);
  EXPECT_EQ(back.getFrameIDOffset(), -5) << "the stored id minus the counter";
}

TEST_F(SparseFrameHistoryXML, RoundTripWithMarkerFeatures) {
  SparseFrameHistory h;
  auto frame = h.createFrame<SFHFrame>(4);
  frame->second.item->setKeyFrame(true);
  auto point = h.createEntityFeature<SFHHomgPointCovEntityFeature>(3);
  auto marker = h.createEntityFeature<SFHMarkerEntityFeature>(9);
  marker->second.item->setKeyFeature(true);
  // The two links get different states, 2 for the point and 1 for the marker, so a mix-up of the
  // links would show in the check on the marker's link below.
  h.createRelationFeature<SFHHomgPointCovRelationFeature>(frame, point).first->second.relationFeature->MatchingState = 2;
  h.createRelationFeature<SFHMarkerRelationFeature>(frame, marker).first->second.relationFeature->MatchingState = 1;
  const std::string text = document(h);

  SparseFrameHistory back;
  back.createFrame<SFHFrame>(99);  // replaced by the read
  readDocument(back, text);
  EXPECT_EQ(back.getNbrFrames(), 1);
  auto f = back.findFrame(kXMLFrames, 4);
  ASSERT_NE(f, back.framesEnd(kXMLFrames));
  EXPECT_TRUE(f->second.item->isKeyFrame());
  // Both links hang on the one frame: the point's and the marker's.
  EXPECT_EQ(f->second.relationMap->size(), 2u);
  // The marker is looked up with the id of its own container form instead of kXMLEntities, which
  // proves that reading restores the concrete type.
  const int32_t markers = TypeIDResolver::resolveID<SFHContainerItem<SFHMarkerEntityFeature>>();
  auto m = back.findEntityFeature(markers, 9);
  ASSERT_NE(m, back.entityFeaturesEnd(markers)) << "filed under its own form";
  EXPECT_TRUE(m->second.item->isKeyFeature());
  ASSERT_EQ(m->second.relationMap->size(), 1u);
  EXPECT_EQ(m->second.relationMap->begin(kXMLRelations)->second.relationFeature->MatchingState, 1);
  // Writing the restored history must give the same text again, which also covers written values
  // that the checks above don't look at, such as the point feature's.
  EXPECT_EQ(document(back), text);
}

TEST_F(SparseFrameHistoryXML, AttachedImagesAsPngFiles) {
  SparseFrameHistory h;
  auto frame = h.createFrame<SFHFrame>(7);
  ImageFLOAT f;
  f.allocate(10, 3);
  // The values run from -1.0 to 1.9, so clamping to 0..1 or rounding to grey levels on the way
  // through the PNG would be noticed by the exact comparison below.
  for (int i = 0; i < 30; ++i) static_cast<float*>(f.getData())[i] = 0.1f * static_cast<float>(i) - 1.0f;
  ImageGREY a;
  // The grey images differ in size (4x4 and 6x2), so the width of 6 checked at the end tells "b"
  // from "a".
  a.allocate(4, 4);
  ImageGREY b;
  b.allocate(6, 2);
  frame->second.addData("float", f);
  frame->second.addData("a", a);
  frame->second.addData("b", b);
  // Writing the document also writes the image files, so the existence checks have to come after
  // it. The path is made of the image type and the frame id padded to eight digits: frame 7 gives
  // image00000007.png, and the second grey image of that frame gets the suffix _1.
  const std::string text = document(h);
  EXPECT_TRUE(std::filesystem::exists(dir / "ImageFLOAT" / "image00000007.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ImageGREY" / "image00000007.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "ImageGREY" / "image00000007_1.png")) << "a second file, not an overwrite";

  SparseFrameHistory back;
  readDocument(back, text);
  const SFHAdditionalData& data = *back.findFrame(kXMLFrames, 7)->second.additionalData;
  ASSERT_EQ(data.size(), 3u);
  // A cast to a reference throws std::bad_cast on the wrong image type, so the test fails here
  // before any pixel is read through a wrong pointer.
  auto& bf = dynamic_cast<ImageFLOAT&>(*data.at("float"));
  ASSERT_EQ(bf.getWidth(), 10u);
  ASSERT_EQ(bf.getHeight(), 3u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(static_cast<float*>(bf.getData())[i], static_cast<float*>(f.getData())[i]);
  EXPECT_EQ(dynamic_cast<ImageGREY&>(*data.at("b")).getWidth(), 6u);
}

TEST_F(SparseFrameHistoryXML, UnusableElementsAreSkippedWithAWarning) {
  // A grey PNG whose width is no multiple of 4, named as a float image.
  ImageGREY odd;
  // Ten one-byte pixels per row don't divide into four-byte floats (10 = 2 * 4 + 2), so this file
  // can't be loaded as an ImageFLOAT.
  odd.allocate(10, 3);
  ASSERT_TRUE(odd.saveFile("working-dir:odd.png"));
  // Good and unusable elements alternate. Skipped are the frame without an ID, the action among
  // the frames, the image with the unfit file, the image with an unknown scheme and the link to
  // frame 8, which doesn't exist. Frame 1, feature 3 and the link between them must survive.
  const std::string text =
      "<root><SparseFrameHistory CurrentFrameID='0'><Frames>"
      "<SFHFrame Category='Undefined' ID='1'/>"
      "<SFHFrame Category='Undefined'/>"
      "<ClearSFHAction Category='Action' ID='2'/>"
      "<AdditionalData ID='1'><ImageFLOAT Category='DataBase' key='k' href='working-dir:odd.png'/>"
      "<ImageGREY Category='DataBase' key='g' href='no-such-scheme:x.png'/></AdditionalData>"
      "</Frames><EntityFeatures>"
      "<SFHHomgPointEntityFeature ID='3'/>"
      "</EntityFeatures><RelationFeatures>"
      "<SFHHomgPointRelationFeature FrameID='8' FeatureID='3' FrameTypeName='SFHFrameCItem' "
      "FeatureTypeName='SFHHomgPointEntityFeatureCItem'/>"
      "<SFHHomgPointRelationFeature FrameID='1' FeatureID='3' FrameTypeName='SFHFrameCItem' "
      "FeatureTypeName='SFHHomgPointEntityFeatureCItem'/>"
      "</RelationFeatures></SparseFrameHistory></root>";
  SparseFrameHistory h;
  readDocument(h, text);
  EXPECT_EQ(h.getNbrFrames(), 1);
  // The AdditionalData element itself finds its frame, but both of its images fail, so no entry
  // may be left behind for the keys "k" and "g".
  EXPECT_TRUE(h.findFrame(kXMLFrames, 1)->second.additionalData->empty());
  EXPECT_EQ(h.findEntityFeature(kXMLEntities, 3)->second.relationMap->size(), 1u) << "only the link to frame 1";
  const std::string log = logText();
  // The search asks for one matching line per name and doesn't count them. "SFHFrame" stands for
  // the frame without an ID, since frame 1 is read normally.
  for (const char* skipped :
       {"\"SFHFrame\"", "\"ClearSFHAction\"", "\"ImageFLOAT\"", "\"ImageGREY\"", "\"SFHHomgPointRelationFeature\""})
    EXPECT_NE(log.find(std::string("SparseFrameHistory::read unknown member ") + skipped), std::string::npos)
        << skipped;
}

// The reader expects Frames, EntityFeatures and RelationFeatures in that order. Swapping the last
// two gives one message for each of the two positions, while the frame read before them is kept.
TEST_F(SparseFrameHistoryXML, SectionsOutOfOrder) {
  const std::string text =
      "<root><SparseFrameHistory><Frames><SFHFrame ID='1'/></Frames><RelationFeatures/><EntityFeatures/>"
      "</SparseFrameHistory></root>";
  SparseFrameHistory h;
  readDocument(h, text);
  EXPECT_EQ(h.getNbrFrames(), 1);
  const std::string log = logText();
  EXPECT_NE(log.find("SparseFrameHistory::read expected \"EntityFeatures\" and got \"RelationFeatures\"!!!!!"),
            std::string::npos);
  EXPECT_NE(log.find("SparseFrameHistory::read expected \"RelationFeatures\" and got \"EntityFeatures\"!!!!!"),
            std::string::npos);
}
