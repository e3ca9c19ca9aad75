/*
 * Checks the bookkeeping of the feature model: the lists and quality figures derived from feature
 * states, the recycling of deleted entries, and the binary and XML records. Most tests start from
 * the same four features and then delete, write or read. The derived lists reflect state changes
 * once they are rebuilt, so tests that change states directly update the lists before they look at
 * them. Damaged or foreign records are read into a model that already has content, to show what
 * survives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "KLTTracker/KRVKLTModel.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

// Four features: ids 0..3, states TRACKED, TRACKED (with 3D point), LOST, TRACKED.
void fillModel(KLTModel& model) {
  const uint32_t states[] = {KLTCorrespondency::TRACKED, KLTCorrespondency::TRACKED, KLTCorrespondency::LOST,
                             KLTCorrespondency::TRACKED};
  for (uint32_t state : states) {
    // The reference is used within this iteration alone, since the next new entry may move the
    // storage.
    KLTCorrespondency& c = model.newCorrespondency();
    c.kltState = state;
    c.set2DPoint(10.0 * c.getID(), 5.0, 1.0);
  }
  // The state number set here is separate from kltState; it is what makes entry 1 count as a
  // feature with a 3D point. It has to come before the list update, which sorts the entries by
  // their states.
  model.getCorrespondences()[1].setState(3);
  model.updateLists();
}

// Returns the message of a serializer error, or an empty string when reading came back normally.
// An expected "" therefore means that no exception was thrown, not that the record was accepted.
std::string errorOf(KLTModel& model, const BinarySerializerOutputStream& out) {
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  try {
    model.readBinary(in);
  } catch (const BinarySerializerError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(KLTModel, ListsAttributesAndQuality) {
  KLTModel model;
  // A model without features has quality 0 rather than the result of 0 / 0.
  EXPECT_EQ(model.getTrackingQuality(), 0.0);
  fillModel(model);
  EXPECT_EQ(model.getLiveCorrespondences().size(), 4u);
  EXPECT_EQ(model.getTrackedCorrespondences().size(), 3u);
  ASSERT_EQ(model.getTrackedThreeDCorrespondences().size(), 1u);
  EXPECT_EQ(model.getValidThreeDCorrespondences()[0].get().getID(), 1u);
  // Three tracked features out of four live ones: 3 / 4 = 0.75. The lost feature is still live and
  // counts in the denominator.
  EXPECT_DOUBLE_EQ(model.getTrackingQuality(), 0.75);
  EXPECT_EQ(model.getValidCorrespondences(), 3u);
  EXPECT_EQ(model.getValidThreeDCorrespondencesCount(), 1u);
  EXPECT_EQ(model.getTotalThreeDCorrespondences(), 1u);
  EXPECT_EQ(model.findById(2), &model.getCorrespondences()[2]);
  EXPECT_EQ(model.findById(9), nullptr);
  EXPECT_EQ(model.getAttributes().getAttributeS("TrackingQuality"), "0.75");
  EXPECT_EQ(model.getAttributes().getAttributeS("ValidCorrespondences"), "3");
  EXPECT_EQ(model.getAttributes().getAttributeDescription("TrackingQuality"), "Quality of the last tracking result.");
}

TEST(KLTModel, DeletedEntriesAreReusedLastDeletedFirst) {
  KLTModel model;
  fillModel(model);
  Testing::LogCapture log;
  model.getCorrespondences()[3].persistent = true;
  // A persistent entry is logged and kept. Of the four deletions just those of entries 0 and 2
  // take effect, which leaves entries 1 and 3 live; the repeated deletion of entry 2 is logged as
  // well.
  model.deleteKLTCorrespondency(model.getCorrespondences()[3]);
  model.deleteKLTCorrespondency(model.getCorrespondences()[0]);
  model.deleteKLTCorrespondency(model.getCorrespondences()[2]);
  model.deleteKLTCorrespondency(model.getCorrespondences()[2]);
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("KLTModel::deleteKLTCorrespondency Persistent Correspondency\n"), std::string::npos);
  EXPECT_NE(lines[1].find("KLTCorrespondency has already DELETED state!\n"), std::string::npos);
  model.updateLists();
  EXPECT_EQ(model.getLiveCorrespondences().size(), 2u);

  // Leaves a mark in the deleted entry, so that the check of w below shows that reuse clears old
  // contents.
  model.getCorrespondences()[2].helperPoint1 = HomgPoint3d(1.0, 1.0, 1.0, 1.0);
  KLTCorrespondency& reused = model.obtainCorrespondency();
  EXPECT_EQ(&reused, &model.getCorrespondences()[2]);
  EXPECT_EQ(reused.kltState, KLTCorrespondency::NEW);
  EXPECT_EQ(reused.helperPoint1.w(), 0.0);
  // Entry 0 was deleted before entry 2 and so comes back second. Had the repeated deletion been
  // recorded, entry 2 would be handed out twice.
  EXPECT_EQ(&model.obtainCorrespondency(), &model.getCorrespondences()[0]);
  EXPECT_EQ(model.getCorrespondences().size(), 4u);
  // Growing the storage past its capacity leaves the free list usable.
  for (int i = 0; i < 50; ++i) model.newCorrespondency();
  // The persistent entry 3 is the one survivor, and the id counter restarts at 0.
  model.removeNonPersistent();
  EXPECT_EQ(model.getLiveCorrespondences().size(), 1u);
  EXPECT_EQ(model.newCorrespondency().getID(), 0u);
}

TEST(KLTModel, BinaryRecords) {
  KLTModel source;
  fillModel(source);
  source.deleteKLTCorrespondency(source.getCorrespondences()[0]);
  // Needs more than 32 bits, so a counter cut to 32 bits on the way would fail the comparison
  // below.
  source.setNextFeatureId(0x123456789ull);
  BinarySerializerOutputStream out;
  source.writeBinary(out);

  KLTModel back;
  BinarySerializerInputStream in(out.getData(), out.getSize(), false);
  back.readBinary(in);
  EXPECT_TRUE(in.isEndOfFile());
  EXPECT_EQ(back.getNextFeatureId(), 0x123456789ull);
  ASSERT_EQ(back.getCorrespondences().size(), 3u);
  // The deleted entry is not written: three records come back and the first one has id 1.
  EXPECT_EQ(back.getCorrespondences()[0].getID(), 1u);
  EXPECT_EQ(back.getTrackedThreeDCorrespondences().size(), 1u);

  // A version other than 1 changes nothing.
  Testing::LogCapture log;
  BinarySerializerOutputStream version2;
  version2.writeInt32(2);
  // An unsupported version is reported by one log line and no exception, and the three features
  // stay.
  EXPECT_EQ(errorOf(back, version2), "");
  EXPECT_EQ(back.getCorrespondences().size(), 3u);
  ASSERT_EQ(log.take().size(), 1u);

  // An unknown type name stops reading; a count the stream cannot hold is refused.
  BinarySerializerOutputStream unknown;
  unknown.writeInt32(1);
  unknown.writeString("m");
  const uint8_t id[8] = {};
  unknown.writeUByteArray(id, 8);
  unknown.writeInt32(0);
  unknown.writeString("NoSuchType");
  EXPECT_EQ(errorOf(back, unknown), "");
  BinarySerializerOutputStream huge;
  huge.writeInt32(1);
  huge.writeString("m");
  huge.writeUByteArray(id, 8);
  // The count is far beyond what the few remaining bytes could hold, so it has to be refused
  // before storage is made for it; the model still has its three features afterwards.
  huge.writeInt32(2000000000);
  huge.writeString("KLTCorrespondency");
  EXPECT_NE(errorOf(back, huge), "");
  EXPECT_EQ(back.getCorrespondences().size(), 3u);
}

TEST(KLTModel, ContainerRecordVersions) {
  KLTCorrespondencyContainer container;
  container.push_back(KLTCorrespondency());
  BinarySerializerOutputStream v2;
  container.writeBinary(v2);
  KLTCorrespondencyContainer back;
  BinarySerializerInputStream in(v2.getData(), v2.getSize(), false);
  back.readBinary(in);
  EXPECT_EQ(back.size(), 1u);

  BinarySerializerOutputStream twoTypes;
  // The first number is the record version, the second the number of types; the older form allowed
  // several types, and more than one is refused by name.
  twoTypes.writeInt32(1);
  twoTypes.writeInt32(2);
  BinarySerializerInputStream twoIn(twoTypes.getData(), twoTypes.getSize(), false);
  try {
    back.readBinary(twoIn);
    FAIL();
  } catch (const BinarySerializerError& e) {
    EXPECT_STREQ(e.what(),
                 "KLTCorrespondencyContainer::readBinary: CorrespondencyContainer with multiple types of "
                 "Correspondences are no longer supported.");
  }
}

TEST(KLTModel, XmlRecordsAndCreationByName) {
  KLTModel source;
  fillModel(source);
  source.deleteKLTCorrespondency(source.getCorrespondences()[2]);
  source.setNextFeatureId(17);
  const std::string document = Testing::writeElement(source, "KLTModel");
  EXPECT_NE(document.find("NextFeatureId='17'"), std::string::npos);

  std::unique_ptr<Base> created = TypeFactory::create("DataBase", "KLTModel");
  auto* back = dynamic_cast<KLTModel*>(created.get());
  ASSERT_NE(back, nullptr);
  Testing::readElement(*back, document, "KLTModel");
  EXPECT_EQ(back->getNextFeatureId(), 17u);
  ASSERT_EQ(back->getCorrespondences().size(), 3u);
  // Tracking states do not survive the XML form: features written as TRACKED come back as LOST,
  // yet they are live.
  for (const KLTCorrespondency& c : back->getCorrespondences()) EXPECT_EQ(c.kltState, KLTCorrespondency::LOST);
  EXPECT_EQ(back->getLiveCorrespondences().size(), 3u);
  KLTCorrespondency& fresh = back->obtainCorrespondency();  // nothing to recycle: appended
  EXPECT_EQ(&fresh, &back->getCorrespondences()[3]);

  Testing::LogCapture log;
  KLTModel other;
  Testing::readElement(other, "<KLTModel><Something/></KLTModel>", "KLTModel");
  const auto lines = log.take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("KLTModel::read unknown member \"Something\"\n"), std::string::npos);
  // The created object lives until the end of this statement, so the pointer may be compared here
  // but not kept.
  EXPECT_NE(dynamic_cast<KLTCorrespondency*>(TypeFactory::create("Undefined", "KLTCorrespondency").get()), nullptr);
}
