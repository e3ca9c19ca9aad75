/*
 * Checks the keyed container of shared data objects: dotted keys, naming and counting, refused
 * input, typed lookup and XML. Most tests build a small set, change it and compare pointers, so
 * they prove that the same object comes back and not just an equal one. Where a call reports a
 * problem only through the log, a capture object must exist before that call. The XML tests go
 * through a helper that parses text and enters the data set element before reading.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using KRV::DataSet;
using KRV::ExtrinsicData;

namespace {

using KRV::Testing::CapturedLog;

// A failed ASSERT leaves only this helper, not the calling test, so the caller goes on with a set
// that was not read.
void readSet(const std::string& text, DataSet& set) {
  std::istringstream in(text);
  KRV::XMLSupport xml;
  xml.parse(in);
  ASSERT_TRUE(xml.enterChild("DataSet"));
  set.read(xml);
}

}  // namespace

TEST(DataSet, DottedKeysResolveIntoNestedSets) {
  DataSet set;
  auto nested = std::make_shared<DataSet>();
  set.set("model", nested);
  auto pose = std::make_shared<ExtrinsicData>();
  // The part before the dot selects the nested set and the rest is the key in it, so the object is
  // stored in nested under "pose" and takes that as its name.
  set.set("model.pose", pose);
  EXPECT_EQ(nested->get("pose"), pose);
  EXPECT_EQ(set.get("model.pose"), pose);
  EXPECT_EQ(pose->getName(), "pose");
  EXPECT_EQ(set.get<ExtrinsicData>("model.pose"), pose);
  // A typed lookup of an existing entry gives null when the type differs.
  EXPECT_EQ(set.get<DataSet>("model.pose"), nullptr);

  CapturedLog log;
  EXPECT_EQ(set.get("absent"), nullptr);
  // A missing plain key is a normal answer and logs nothing, whereas a missing prefix is reported.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(set.get("absent.x"), nullptr);
  EXPECT_NE(log.lines.find("DataSet::get - no entry for prefix key \"absent\" found"), std::string::npos);
  set.set("img", std::make_shared<ExtrinsicData>());
  EXPECT_EQ(set.get("img.x"), nullptr);
  EXPECT_NE(log.lines.find("DataSet::get - object \"img\" is not a SubDataSet"), std::string::npos);
  set.set("absent.y", pose);
  EXPECT_NE(log.lines.find("DataSet::set: No entry for prefix key \"absent\" found"), std::string::npos);
  set.erase("img.x");
  EXPECT_NE(log.lines.find("DataSet::erase - object \"img\" is not a SubDataSet"), std::string::npos);
}

TEST(DataSet, BookkeepingOfNamesAndCounts) {
  DataSet set;
  auto pose = std::make_shared<ExtrinsicData>();
  set.set("a", pose);
  // Storing the same object again under its key adds no entry but still raises its update count to
  // 2.
  set.set("a", pose);
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(pose->getUpdateCount(), 2u);
  set.erase("a");
  EXPECT_EQ(pose->getUpdateCount(), 1u);
  // The count is still 1 after the erase and the name stays. The object named "only" below is
  // stored once, and erasing it clears its name.
  EXPECT_EQ(pose->getName(), "a");
  set.set("b", pose);
  set.clear();
  EXPECT_EQ(pose->getName(), "b");
  DataSet other;
  auto single = std::make_shared<ExtrinsicData>();
  other.set("only", single);
  other.erase("only");
  EXPECT_TRUE(single->getName().empty());
}

TEST(DataSet, AddFindsFreeKeys) {
  DataSet set;
  EXPECT_EQ(set.add("img", std::make_shared<ExtrinsicData>()), "img");
  // A taken key gets the first free numeric suffix, starting at _0.
  EXPECT_EQ(set.add("img", std::make_shared<ExtrinsicData>()), "img_0");
  EXPECT_EQ(set.add("img", std::make_shared<ExtrinsicData>()), "img_1");
  set.set("scene", std::make_shared<DataSet>());
  EXPECT_EQ(set.add("scene.img", std::make_shared<ExtrinsicData>()), "scene.img");
  // With a dotted key, the search for a free name runs in the nested set, so the suffix follows
  // the last part.
  EXPECT_EQ(set.add("scene.img", std::make_shared<ExtrinsicData>()), "scene.img_0");
  CapturedLog log;
  EXPECT_EQ(set.add("", std::make_shared<ExtrinsicData>()), "");
  EXPECT_NE(log.lines.find("DataSet::add - empty key!\n"), std::string::npos);
  // A null object is refused instead of being dereferenced.
  EXPECT_EQ(set.add("null", nullptr), "");
  EXPECT_EQ(set.find("null"), set.end());
}

TEST(DataSet, RefusesNullAndCycles) {
  CapturedLog log;
  auto set = std::make_shared<DataSet>();
  set->set("x", nullptr);
  EXPECT_NE(log.lines.find("DataSet::set: Data must not be a null pointer\n"), std::string::npos);
  EXPECT_EQ(set->size(), 0u);
  // A set that held a shared pointer to itself would never be freed, so the call must leave it
  // empty.
  set->set("self", set);
  EXPECT_EQ(set->size(), 0u);
  auto child = std::make_shared<DataSet>();
  set->set("child", child);
  // This would close a loop over two levels, as set already holds child. Both set and add must
  // refuse it, and add signals that with an empty key.
  child->set("parent", set);
  EXPECT_EQ(child->size(), 0u);
  EXPECT_EQ(child->add("parent", set), "");
  EXPECT_EQ(set->getMemUsage(), 0);
}

TEST(DataSet, ReplacingWithAnotherTypeIsLoggedAndStored) {
  CapturedLog log;
  DataSet set;
  set.set("x", std::make_shared<ExtrinsicData>());
  auto other = std::make_shared<DataSet>();
  // A different type under the same key only causes a log message; the new object still replaces
  // the old one.
  set.set("x", other);
  EXPECT_EQ(set.get("x"), other);
  EXPECT_NE(log.lines.find("DataSet::set: Overwriting same key with different data\n\tkey \"x\""), std::string::npos);
}

TEST(DataSet, RenameTemporariesAndTypedLookups) {
  DataSet set;
  auto a = std::make_shared<ExtrinsicData>();
  auto b = std::make_shared<ExtrinsicData>();
  b->setTemporary(true);
  set.set("a", a);
  set.set("b", b);
  auto nested = std::make_shared<DataSet>();
  nested->set("c", std::make_shared<ExtrinsicData>());
  set.set("n", nested);
  // The three are "a", "b" and the "c" inside the nested set, so the collection descends into
  // subsets.
  EXPECT_EQ(set.collectOfType("ExtrinsicData").size(), 3u);
  EXPECT_EQ(set.findNextOfType("DataSet", set.begin())->first, "n");
  set.removeTemporaries();
  EXPECT_EQ(set.get("b"), nullptr);
  set.rename("a", "z");
  EXPECT_EQ(set.get("z"), a);
  EXPECT_EQ(set.get("a"), nullptr);
  CapturedLog log;
  set.rename("missing", "q");
  // Renaming a missing key must not create an entry under the new name.
  EXPECT_EQ(set.get("q"), nullptr);

  auto created = set.getOrCreateOfSameType("new", ExtrinsicData());
  ASSERT_NE(std::dynamic_pointer_cast<ExtrinsicData>(created), nullptr);
  EXPECT_EQ(set.getOrCreateOfSameType("new", ExtrinsicData()), created);
  // Unlike set, this call does not replace an entry of another type but throws.
  EXPECT_THROW(set.getOrCreateOfSameType("new", DataSet()), KRV::InternalError);
  auto fresh = set.getOrCreate<ExtrinsicData>("fresh");
  EXPECT_EQ(fresh, set.get("fresh"));
  EXPECT_EQ(set.getOrCreate<ExtrinsicData>("fresh"), fresh);
}

TEST(DataSet, XmlRoundTripKeepsSharedObjectsShared) {
  DataSet set;
  auto shared = std::make_shared<ExtrinsicData>(OXM::Math::VectorF<double, 3>(1, 2, 3),
                                                OXM::Math::QuaternionT<double>());
  set.set("first", shared);
  // One object is stored under three keys, the third in the nested set below. It should be written
  // in full once and referred to twice.
  set.set("second", shared);
  auto temporary = std::make_shared<ExtrinsicData>();
  temporary->setTemporary(true);
  set.set("temp", temporary);
  auto nested = std::make_shared<DataSet>();
  nested->set("pose", shared);
  set.set("model", nested);
  const std::string text = KRV::Testing::writeElement(set, "DataSet");
  EXPECT_NE(text.find("CrossRefID='1'"), std::string::npos) << text;
  // Temporary objects are left out of the XML, so not even their key may appear.
  EXPECT_EQ(text.find("temp"), std::string::npos);

  DataSet back;
  testing::internal::CaptureStdout();
  readSet(text, back);
  const std::string out = testing::internal::GetCapturedStdout();
  // Two messages match the two references among the three entries.
  EXPECT_EQ(out, "DataSet::read(): cross-referenced found!\nDataSet::read(): cross-referenced found!\n");
  auto first = back.get<ExtrinsicData>("first");
  ASSERT_NE(first, nullptr);
  // These compare pointers: reading must restore one shared object, not three equal copies.
  EXPECT_EQ(first, back.get("second"));
  EXPECT_EQ(first, back.get("model.pose"));
  EXPECT_EQ(first->getT(), (OXM::Math::VectorF<double, 3>(1, 2, 3)));
  EXPECT_EQ(back.get("temp"), nullptr);
}

TEST(DataSet, XmlReadingOfOutsideDocuments) {
  CapturedLog log;
  DataSet set;
  // The first element has no key and is stored under its element name. The config element adds no
  // entry, and the unknown type is logged and skipped. The last carries the largest unsigned
  // 64-bit value as its reference number and must still load, which leaves two entries.
  readSet("<Korvelle2><DataSet><ExtrinsicData calibrated='1'/><databaseconfig/><NoSuchType key='x'/>"
          "<ExtrinsicData key='big' CrossRefID='18446744073709551615'/></DataSet></Korvelle2>",
          set);
  EXPECT_NE(set.get("ExtrinsicData"), nullptr);
  EXPECT_TRUE(set.get<ExtrinsicData>("ExtrinsicData")->isValid());
  EXPECT_NE(set.get("big"), nullptr);
  EXPECT_EQ(set.get("x"), nullptr);
  EXPECT_NE(log.lines.find("DataSet::read: could not cast NoSuchType as a DataBasePtr!!!"), std::string::npos);
  EXPECT_EQ(set.size(), 2u);

  // Nesting beyond the limit fails with a parsing error instead of exhausting the stack.
  std::string deep = "<Korvelle2><DataSet>";
  for (int i = 0; i < 200; ++i) deep += "<DataSet key='d'>";
  // Closing every level keeps the document well formed, so the depth is what makes reading fail
  // and not a missing end tag.
  for (int i = 0; i < 200; ++i) deep += "</DataSet>";
  deep += "</DataSet></Korvelle2>";
  DataSet target;
  EXPECT_THROW(readSet(deep, target), KRV::ParsingException);
}
