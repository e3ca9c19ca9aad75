// Object models, tracked objects and the world: defaults, alternative
// solutions, XML with shared object models and unexpected children, loading.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestXml.h"
#include "TrackingFramework/Base/KRVObjectModel.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

std::string worldXml(const World& world) { return Testing::writeElement(world, "World"); }

}  // namespace

// A new object already holds its pose and its correspondences, and the XML leaves the
// correspondences out. The second half follows an alternative pose through being set, swapped and
// removed.
TEST(TrackedObject, DefaultsAndAlternative) {
  TrackedObject t;
  EXPECT_TRUE(t.isEnabled());
  EXPECT_FALSE(t.hasAlternativeSolution());
  EXPECT_EQ(t.size(), 2u);
  EXPECT_TRUE(t.get<ExtrinsicData>("ExtrinsicData"));
  EXPECT_TRUE(t.get<DataBase>("Correspondences"));
  // The attribute's text for "no alternative" is recorded instead of spelled out, so the later
  // check only needs the text to change.
  const std::string without = t.getAttributes().getAttributeS("hasAlternativeSolution");
  const std::string xml = Testing::writeElement(t, "TrackedObject");
  EXPECT_NE(xml.find("<ExtrinsicData"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Correspondences"), std::string::npos) << xml;
  EXPECT_NE(xml.find("enabled='1'"), std::string::npos) << xml;

  auto alternative = std::make_shared<ExtrinsicData>();
  t.setExtrinsicDataAlternative(alternative);
  EXPECT_TRUE(t.hasAlternativeSolution());
  EXPECT_NE(t.getAttributes().getAttributeS("hasAlternativeSolution"), without);
  // Like the correspondences, the alternative pose exists only in memory and does not reach the
  // XML.
  EXPECT_EQ(Testing::writeElement(t, "TrackedObject").find("ExtrinsicDataAlternative"), std::string::npos);
  // Holding the old pose lets the test compare identity: the swap must exchange the two objects
  // themselves, not copy values between them.
  const auto before = t.getExtrinsicData();
  t.swapAlternativeSolution();
  EXPECT_EQ(t.getExtrinsicData(), alternative);
  EXPECT_EQ(t.get<ExtrinsicData>("ExtrinsicDataAlternative"), before);
  // After the swap the alternative slot holds the former main pose, so that is the one removed
  // here.
  t.removeAlternativeSolution();
  EXPECT_FALSE(t.hasAlternativeSolution());
  EXPECT_FALSE(t.get<DataBase>("ExtrinsicDataAlternative"));
}

// Both tracked objects point to one model. The XML must mark the sharing with a cross-reference
// id, and reading must give both objects the same instance again, not two equal copies.
TEST(World, SharedObjectModelsStaySharedThroughXml) {
  World world;
  auto model = std::make_shared<ObjectModel>();
  for (const char* id : {"a", "b"}) {
    auto t = std::make_shared<TrackedObject>();
    t->setTrackedObjectID(id);
    t->set("model", model);
    world.addTrackedObject(t);
  }
  const std::string xml = worldXml(world);
  EXPECT_NE(xml.find("CrossRefID='1'"), std::string::npos) << xml;
  World back;
  // Resolving a cross-reference prints a notice to stdout, so the capture has to start before the
  // read and end before the output is searched.
  testing::internal::CaptureStdout();
  Testing::readElement(back, xml, "World");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("DataSet::read(): cross-referenced found!"), std::string::npos);
  ASSERT_EQ(back.getNumberOfTrackedObjects(), 2u);
  const auto a = back.getTrackedObject("a");
  const auto b = back.getTrackedObject("b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->get<ObjectModel>("model"), b->get<ObjectModel>("model"));
  // Two null pointers would also compare equal above, so the model must be shown to exist.
  EXPECT_TRUE(a->get<ObjectModel>("model"));
}

TEST(World, UnexpectedChildrenAndKeys) {
  // The log object is shared by the whole process, so the level is raised before reading and set
  // to LOG_WARNING afterwards, to keep debug output from later tests.
  Log::the().setLogLevel(LOG_DEBUG);
  CapturedLog log;
  World world;
  // A Match is misplaced both directly in the World and inside the TrackedObject. Each must be
  // logged and skipped, with reading going on to the elements after it.
  Testing::readElement(world,
                       "<Korvelle2><World><Match key='m'/><TrackedObject><ExtrinsicData/><Match/>"
                       "<ObjectModel/><ObjectModel/></TrackedObject></World></Korvelle2>",
                       "World");
  Log::the().setLogLevel(LOG_WARNING);
  EXPECT_NE(log.lines.find("World read : expected \"TrackedObject\" or \"INLINE\", got Match\n"), std::string::npos)
      << log.lines;
  EXPECT_NE(log.lines.find("TrackedObject::read: Element: \"Match\" could not got casted\n"), std::string::npos);
  const auto t = world.get<TrackedObject>("");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->get<ObjectModel>("ObjectModel"));
  // Both ObjectModel elements lack a key and would share one name; the second gets the suffix _0
  // instead of replacing the first.
  EXPECT_TRUE(t->get<ObjectModel>("ObjectModel_0"));
}

class WorldLoad : public Testing::ScratchFolderTest {
 protected:
  WorldLoad() : ScratchFolderTest("kwWorldLoad") {}
};

// load() reports whether the file could be read, not whether it held a World: a file without that
// node returns true and logs a message, while a missing file ends in the caught exception and
// returns false.
TEST_F(WorldLoad, LoadAndAnyPoseValid) {
  write("empty.xml", "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\"><Other/></Korvelle2>\n");
  World world;
  EXPECT_TRUE(world.load((dir / "empty.xml").string()));
  EXPECT_NE(logText().find("World::load no World node found in file "), std::string::npos) << logText();
  EXPECT_FALSE(world.load((dir / "missing.xml").string()));
  EXPECT_NE(logText().find("World::load exception caught !!!!!"), std::string::npos);

  EXPECT_FALSE(world.anyPoseValid());
  auto t = std::make_shared<TrackedObject>();
  t->setTrackedObjectID("x");
  world.addTrackedObject(t);
  // One tracked object is not enough, because a new pose starts out invalid.
  EXPECT_FALSE(world.anyPoseValid());
  // The pose is changed through its own pointer without telling the world, so both anyPoseValid()
  // and the attribute must look at the current state when asked.
  t->getExtrinsicData()->setValid(true);
  EXPECT_TRUE(world.anyPoseValid());
  EXPECT_EQ(world.getAttributes().getAttributeS("AnyPoseValid"), "1");
}

TEST(ObjectModel, PrintAndMatch) {
  ObjectModel model;
  testing::internal::CaptureStdout();
  model.print();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ObjectModel::print: virtual function not implemented!!!\n");
  std::ostringstream text;
  text << model;
  EXPECT_EQ(text.str(), "ObjectModel :: how do I know what type of ObjectModel I am ?\n");

  ExtrinsicData a, b;
  // With one side null, not even the pose that is set gets written. The poses live on the stack,
  // so a Match must not delete what it is given.
  Match half(&a, nullptr);
  EXPECT_EQ(Testing::writeElement(half, "Match").find("ExtrinsicData"), std::string::npos);
  Match both(&a, &b);
  const std::string xml = Testing::writeElement(both, "Match");
  EXPECT_NE(xml.find("<ExtrinsicData"), std::string::npos) << xml;
}
