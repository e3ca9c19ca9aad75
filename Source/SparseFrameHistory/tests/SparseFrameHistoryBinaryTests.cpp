// The history's binary record: layout of an empty history, round trips of
// frames, features, links and attachments, versions, relation lists of
// several ids, and bad input that must fail cleanly and change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/KRVImage.h"
#include "FileIO/KRVBinarySerializer.h"
#include "SFHTestSupport.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Lookups take the type id of the container item, not that of the frame or feature inside it. The
// ids of the base forms also reach items of derived classes, such as a homogeneous point feature
// found through kEntities.
const int32_t kBinaryFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
const int32_t kRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();

// Clears the application's shared state before and after a test, so that nothing left by one test
// reaches the next. It is declared before the histories in a test and is therefore destroyed after
// them.
struct BinaryCounter {
  BinaryCounter() { AbstractApplication::the()->clear(); }
  ~BinaryCounter() { AbstractApplication::the()->clear(); }
};

// The bytes are copied into the string because the stream that owns the buffer ends with this
// function.
std::string bytesOf(const SparseFrameHistory& h) {
  BinarySerializerOutputStream out;
  h.writeBinary(out);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

void readInto(SparseFrameHistory& h, const std::string& bytes) {
  BinarySerializerInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                 false);
  h.readBinary(in);
}

std::string streamOf(const std::function<void(BinarySerializerOutputStream&)>& fill) {
  BinarySerializerOutputStream out;
  fill(out);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

// Writes a record's start up to, but not including, the "Frames" checkpoint, so each caller adds
// the sections it needs. The camera count, here 3, is written for version 2 alone. The three type
// lists follow in the order features, frames, relations.
void header(BinarySerializerOutputStream& out, int32_t version = 2, const std::string& relations = "SFHRelationFeature") {
  out.writeInt32(version);
  out.writeString("name");
  if (version == 2) out.writeInt32(3);
  out.writeInt32(0);
  out.writeString("SFHHomgPointEntityFeature");
  out.writeString("SFHFrame");
  out.writeString(relations);
}

// A history with two frames, point features of two classes, links of two
// classes and attached images.
void fill(SparseFrameHistory& h) {
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  h.writeRelationFeatureTypes = "SFHPointRelationFeature";
  // The two frames differ in key flag and x translation (0 and 1), so a reader that mixed them up
  // would be noticed.
  for (int32_t f : {0, 1}) {
    auto frame = h.createFrame<SFHFrame>(f);
    frame->second.item->setKeyFrame(f == 1);
    frame->second.item->getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(f, 2.0, 3.0));
  }
  auto e1 = h.createEntityFeature<SFHHomgPointEntityFeature>(10);
  std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(e1->second.item)->setPoint(HomgPoint3T<double>(1, 2, 3, 1));
  auto e2 = h.createEntityFeature<SFHHomgPointCovEntityFeature>(11);
  std::dynamic_pointer_cast<SFHHomgPointCovEntityFeature>(e2->second.item)->getCovariance3D()[4] = 0.5;
  // Three links result: frame 0 with feature 10, and frame 1 with features 10 and 11. Frame 1 and
  // feature 10 thus have two links each, the counts the round trip tests rely on. Just this first
  // link gets values of its own.
  auto r = h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(kBinaryFrames, 0), e1);
  std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(r.first->second.relationFeature)->imagePoint =
      HomgPoint2T<double>(5, 6, 1);
  r.first->second.relationFeature->MatchingState = 2;
  h.createRelationFeature<SFHHomgPointCovRelationFeature>(h.findFrame(kBinaryFrames, 1), e1);
  h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(kBinaryFrames, 1), e2);
}

}  // namespace

TEST(SparseFrameHistoryBinary, EmptyHistoryLayout) {
  BinaryCounter counter;
  SparseFrameHistory h;
  const std::string expected = streamOf([](BinarySerializerOutputStream& out) {
    out.writeInt32(2);
    out.writeString("");
    out.writeInt32(1);
    out.writeInt32(0);
    out.writeString("SFHEntityFeature");
    out.writeString("SFHFrame");
    out.writeString("SFHRelationFeature");
    // After each checkpoint name come the number of type blocks and then, for each block, its
    // number of items. An empty history still writes one block with zero items.
    out.writeString("Frames");
    out.writeInt32(1);
    out.writeInt32(0);
    out.writeString("EntityFeatures");
    out.writeInt32(1);
    out.writeInt32(0);
  });
  EXPECT_EQ(bytesOf(h), expected);
  // Every element has a 2-byte tag, and a string also has a 4-byte length. Seven integers take 7 *
  // 6 = 42 bytes, six strings 6 * 6 = 36 plus 62 characters, together 140.
  ASSERT_EQ(expected.size(), 140u);
  // The expected record comes from the same stream class as the actual one, so these literal bytes
  // pin the encoding itself: tag 5 with the value 2, tag 9 with length 0, tag 5 with the value 1,
  // low byte first.
  const unsigned char start[] = {0x05, 0x00, 0x02, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(expected.substr(0, sizeof start), std::string(reinterpret_cast<const char*>(start), sizeof start));
  SparseFrameHistory back;
  // Set to something else first, so that the check below proves the value was read and not merely
  // left at its default.
  back.writeFrameTypes = "changed";
  readInto(back, expected);
  EXPECT_EQ(back.writeFrameTypes, "SFHFrame");
  EXPECT_EQ(back.getNbrFrames(), 0);
}

TEST(SparseFrameHistoryBinary, RoundTripKeepsItemsLinksAndHeader) {
  BinaryCounter counter;
  SparseFrameHistory h;
  h.setNbrCameras(2);
  fill(h);
  const std::string bytes = bytesOf(h);
  EXPECT_EQ(bytesOf(h), bytes) << "writing twice gives the same bytes";

  SparseFrameHistory back;
  readInto(back, bytes);
  EXPECT_EQ(back.getNbrCameras(), 2u);
  EXPECT_EQ(back.getCurrentFrameID(0), h.getCurrentFrameID(0));
  EXPECT_EQ(back.writeRelationFeatureTypes, "SFHPointRelationFeature");
  ASSERT_EQ(back.getNbrFrames(), 2);
  auto f1 = back.findFrame(kBinaryFrames, 1);
  ASSERT_NE(f1, back.framesEnd(kBinaryFrames));
  EXPECT_TRUE(f1->second.item->isKeyFrame());
  EXPECT_EQ(f1->second.item->getCamera().getExtrinsicData().getTranslation().elements[0], 1.0);
  // The links to features 10 and 11, of two different relation classes, are both found on frame 1.
  EXPECT_EQ(f1->second.relationMap->size(), 2u);
  auto e1 = back.findEntityFeature(kEntities, 10);
  ASSERT_NE(e1, back.entityFeaturesEnd(kEntities));
  EXPECT_EQ(std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(e1->second.item)->getPoint().z(), 3.0);
  auto e2 = back.findEntityFeature(TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointCovEntityFeature>>(), 11);
  ASSERT_NE(e2, back.entityFeaturesEnd(kEntities));
  EXPECT_EQ(std::dynamic_pointer_cast<SFHHomgPointCovEntityFeature>(e2->second.item)->getCovariance3D()[4], 0.5);
  // Both sides of each link, sharing the one feature.
  SFHRelationMap& rel = *back.findFrame(kBinaryFrames, 0)->second.relationMap;
  ASSERT_EQ(rel.size(), 1u);
  // In a frame's map the key is the feature id, here 10; in a feature's map it is the frame id.
  // The same link is therefore looked up below from the other side with the key 0.
  auto link = rel.begin(kRelations);
  EXPECT_EQ(link->first, 10);
  EXPECT_EQ(link->second.relationFeature->MatchingState, 2);
  EXPECT_EQ(std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(link->second.relationFeature)->imagePoint.y(), 6.0);
  // The iterator's own type id names the list in which the link is filed, and both sides file it
  // under the same one.
  auto twin = e1->second.relationMap->find(link.getTypeID(), 0);
  ASSERT_NE(twin, e1->second.relationMap->end(link.getTypeID()));
  // Pointer equality matters: two equal copies would drift apart as soon as one side was changed.
  EXPECT_EQ(twin->second.relationFeature, link->second.relationFeature);
  EXPECT_EQ(twin->second.framePosition->first, 0);
  // Writing the restored history again also covers the values that are not checked one by one
  // above.
  EXPECT_EQ(bytesOf(back), bytes);
}

TEST(SparseFrameHistoryBinary, RelationListOfSeveralIdsReadsBack) {
  BinaryCounter counter;
  SparseFrameHistory h;
  fill(h);
  // An unknown name resolves to id 0, a second (empty) relation block.
  h.writeRelationFeatureTypes = "NoSuchRelation;SFHPointRelationFeature";
  SparseFrameHistory back;
  readInto(back, bytesOf(h));
  // Feature 10 keeps exactly its two links; the additional block must neither lose nor repeat
  // them.
  EXPECT_EQ(back.findEntityFeature(kEntities, 10)->second.relationMap->size(), 2u);
  EXPECT_EQ(bytesOf(back), bytesOf(h));
}

// The whole record of a small history, element by element: the order of
// the sections, of the names, category and ids before each item, of the
// attachments (a raw double image and an empty one stored as "ignore") and
// of the two ids and form names before each relation. Files already stored
// rely on this layout; a round trip alone would not notice a change made to
// the writer and the reader alike.
TEST(SparseFrameHistoryBinary, RecordOfASmallHistoryElementByElement) {
  BinaryCounter counter;
  SparseFrameHistory h;
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  auto f4 = h.createFrame<SFHFrame>(4);
  auto f7 = h.createFrame<SFHFrame>(7);
  f7->second.item->setKeyFrame(true);
  f7->second.item->getCamera().getExtrinsicData().setTranslation(OXM::Math::VectorF<double, 3>(1.0, 2.0, 3.0));
  ImageDOUBLE values;
  // Two pixels in one row are enough to show the order of width and height as well as of the
  // values.
  values.allocate(2, 1);
  static_cast<double*>(values.getData())[0] = 0.25;
  static_cast<double*>(values.getData())[1] = -4.0;
  f7->second.addData("depth", values);
  // Never allocated, so it has no pixels to store and is written as "ignore".
  ImageGREY none;
  f7->second.addData("live", none);
  auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(10);
  std::static_pointer_cast<SFHHomgPointEntityFeature>(e->second.item)->setPoint(HomgPoint3T<double>(1, 2, 3, 1));
  // Frame 7 is linked before frame 4 on purpose: the record must list the relations by frame id,
  // not in the order in which they were created.
  for (auto frame : {f7, f4}) {
    auto link = h.createRelationFeature<SFHHomgPointRelationFeature>(frame, e);
    auto& relation = static_cast<SFHHomgPointRelationFeature&>(*link.first->second.relationFeature);
    // The frame id is reused as matching state and image y, so each relation read back can be
    // checked against its own key.
    relation.MatchingState = frame->first;
    relation.ReprojectionError = 0.5;
    relation.Inlier = frame == f4;
    relation.imagePoint = HomgPoint2T<double>(5, frame->first, 1);
  }

  // The body of a frame is taken from the frame's own writer. This test therefore pins where that
  // body stands in the record, not what is in it.
  auto frameRecord = [](const SFHFrame& frame) {
    return streamOf([&](BinarySerializerOutputStream& out) { frame.writeBinary(out); });
  };
  // Built with Bytes instead of the stream's writer, so a change to the encoding shows up here as
  // well.
  SFHTesting::Bytes expected;
  expected.i32(2).text("").i32(1).i32(0);  // no frame counted yet
  expected.text("SFHHomgPointEntityFeature").text("SFHFrame").text("SFHRelationFeature");
  expected.text("Frames").i32(1).i32(2);
  // An item is its class name, category, id and body, followed by the number of attachments. Frame
  // 4 has none, so its entry ends with that 0.
  expected.text("SFHFrame").text("Undefined").i32(4).record(frameRecord(*f4->second.item)).i32(0);
  // When there are attachments, their number is followed by the frame id once more, here 2 and
  // then 7.
  expected.text("SFHFrame").text("Undefined").i32(7).record(frameRecord(*f7->second.item)).i32(2).i32(7);
  expected.text("ImageDOUBLE").text("DataBase").text("depth").text("raw").i32(2).i32(1).doubles({0.25, -4.0});
  // An ignored image ends after the keyword: no size and no data follow it.
  expected.text("ImageGREY").text("DataBase").text("live").text("ignore");
  expected.text("EntityFeatures").i32(1).i32(1);
  expected.text("SFHHomgPointEntityFeature").text("Undefined").i32(10);
  // The feature's body repeats the id that was just written before it, and later holds the four
  // homogeneous coordinates as one block of doubles.
  expected.i32(10).i32(1).boolean(false).doubles({1, 2, 3, 1}).boolean(false).i32(0).i32(0);
  expected.i32(2);  // relations of the feature, by frame id
  for (int32_t frame : {4, 7}) {
    // The frame id comes before the feature id, and the form names below keep that order: frame
    // first, then feature.
    expected.text("SFHHomgPointRelationFeature").text("Undefined").i32(frame).i32(10);
    expected.text("SFHFrameCItem").text("SFHHomgPointEntityFeatureCItem");
    // The relation's body holds the matching state, the reprojection error and the inlier flag
    // before the image point at the end.
    expected.i32(frame).dbl(0.5).boolean(frame == 4).i16(1).doubles({5, static_cast<double>(frame), 1});
  }

  Testing::CapturedLog log;
  testing::internal::CaptureStdout();
  const std::string bytes = bytesOf(h);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes, expected.str());

  // The pinned bytes read back to the values they were written from.
  SparseFrameHistory back;
  // Reads the bytes built by hand, not the writer's output, so the reader is tied to the stored
  // layout independently of the writer.
  readInto(back, expected.str());
  const auto frame7 = back.findFrame(kBinaryFrames, 7);
  ASSERT_NE(frame7, back.framesEnd(kBinaryFrames));
  EXPECT_TRUE(frame7->second.item->isKeyFrame());
  EXPECT_EQ(frame7->second.additionalData->count("depth"), 1u);
  const auto point = back.findEntityFeature(kEntities, 10);
  ASSERT_NE(point, back.entityFeaturesEnd(kEntities));
  ASSERT_EQ(point->second.relationMap->size(), 2u);
  // The map belongs to the feature, so r->first is the frame id, 4 or 7, from which the expected
  // values follow.
  for (auto r = point->second.relationMap->begin(kRelations); r != point->second.relationMap->end(kRelations); ++r) {
    const auto& relation = static_cast<const SFHHomgPointRelationFeature&>(*r->second.relationFeature);
    EXPECT_EQ(relation.MatchingState, r->first);
    EXPECT_EQ(relation.Inlier, r->first == 4);
    EXPECT_EQ(relation.imagePoint.y(), r->first);
  }
}

// Relations find their frames by id whether the ids are consecutive, have
// gaps or lie far apart; a relation naming an id between two stored frames
// is refused.
TEST(SparseFrameHistoryBinary, LinksFindTheirFramesWhateverTheFrameIds) {
  Counter counter;
  const std::vector<std::vector<int32_t>> idSets = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {-3, -2, 0, 4, 9}, {5, 1000000, 2000000000}, {-2000000000, 7}, {42}};
  for (const auto& ids : idSets) {
    SCOPED_TRACE(::testing::PrintToString(ids));
    SparseFrameHistory h;
    h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
    for (int32_t id : ids) h.createFrame<SFHFrame>(id);
    for (int32_t p = 0; p < 3; ++p) {
      auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(p);
      // Feature p is linked to every second frame from position p on. With eight frames, feature 1
      // gets positions 1, 3, 5 and 7, while position 4 is shared by features 0 and 2. With a
      // single frame, features 1 and 2 stay without links.
      for (std::size_t k = static_cast<std::size_t>(p); k < ids.size(); k += 2)
        h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(kFrames, ids[k]), e);
    }
    const std::string bytes = bytesOf(h);
    SparseFrameHistory back;
    readInto(back, bytes);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      auto frame = back.findFrame(kFrames, ids[k]);
      ASSERT_NE(frame, back.framesEnd(kFrames));
      const SFHRelationMap& links = *frame->second.relationMap;
      // Frame k is linked by the features p <= k with p of k's parity.
      EXPECT_EQ(links.size(), k % 2 == 0 && k >= 2 ? 2u : 1u) << k;
      for (auto r = links.begin(kRelations); r != links.end(kRelations); ++r)
        EXPECT_EQ(r->second.framePosition, frame);
    }
    // Byte equality also shows that the order of frames and links survives negative and widely
    // spaced ids.
    EXPECT_EQ(bytesOf(back), bytes);
  }
  // Frames 0, 1 and 3; the link to frame 3 rewritten to name frame 2.
  SparseFrameHistory h;
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  for (int32_t id : {0, 1, 3}) h.createFrame<SFHFrame>(id);
  // The id 77 occurs nowhere else in this history, which keeps the byte pattern searched for below
  // unmistakable.
  auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(77);
  for (int32_t id : {0, 1, 3}) h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(kFrames, id), e);
  std::string bytes = bytesOf(h);
  // The two ids stand next to each other in a relation, each with its tag, so this 12-byte pattern
  // finds the link to frame 3.
  const std::string link = streamOf([](BinarySerializerOutputStream& out) {
    out.writeInt32(3);
    out.writeInt32(77);
  });
  const std::size_t at = bytes.find(link);
  ASSERT_NE(at, std::string::npos);
  // The replacement has the same length, so all that follows stays in place and the record is
  // still well formed. The frame id is the one thing wrong with it.
  bytes.replace(at, link.size(), streamOf([](BinarySerializerOutputStream& out) {
                  out.writeInt32(2);
                  out.writeInt32(77);
                }));
  SparseFrameHistory back;
  Testing::LogCapture capture;
  EXPECT_THROW(readInto(back, bytes), BinarySerializerError);
  // The frames stand before the bad link in the record, yet none of them may remain after the
  // failure.
  EXPECT_EQ(back.getNbrFrames(), 0);
}

TEST(SparseFrameHistoryBinary, Versions) {
  BinaryCounter counter;
  SparseFrameHistory h;
  // A value other than the default, so that a reader which reset the count for version 1 would be
  // noticed.
  h.setNbrCameras(4);
  readInto(h, streamOf([](BinarySerializerOutputStream& out) {
             header(out, 1);
             out.writeString("Frames");
             // Zero type blocks, so no item count follows; a section may be empty in this way too.
             out.writeInt32(0);
             out.writeString("EntityFeatures");
             out.writeInt32(0);
           }));
  EXPECT_EQ(h.getNbrCameras(), 4u) << "version 1 has no camera count";
  EXPECT_EQ(h.getName(), "name");
  // These are the neighbours of the two readable versions, 1 and 2.
  for (int32_t version : {0, 3}) {
    try {
      readInto(h, streamOf([version](BinarySerializerOutputStream& out) { header(out, version); }));
      FAIL() << "version " << version;
    } catch (const BinarySerializerError& e) {
      EXPECT_STREQ(e.what(), "No valid version for reading sparseframehistory...");
    }
  }
}

TEST(SparseFrameHistoryBinary, AttachedImages) {
  BinaryCounter counter;
  SparseFrameHistory h;
  auto f = h.createFrame<SFHFrame>(0);
  ImageGREY empty;
  ImageDOUBLE d;
  d.allocate(3, 2);
  // Multiples of 0.5 here and 0.25 below are exact in binary, so the raw images can be compared
  // for equality: element 5 is 2.5 and, in the float image, element 4 is 1.
  for (int i = 0; i < 6; ++i) static_cast<double*>(d.getData())[i] = i * 0.5;
  ImageFLOAT fl;
  fl.allocate(3, 2);
  for (int i = 0; i < 6; ++i) static_cast<float*>(fl.getData())[i] = static_cast<float>(i) * 0.25f;
  // The grey image is stored as JPEG, which is lossy. A uniform area of 16 by 8 pixels loses
  // little, hence the tolerance of 3.
  ImageGREY grey;
  grey.allocate(16, 8);
  for (int i = 0; i < 128; ++i) static_cast<uint8_t*>(grey.getData())[i] = 100;
  f->second.addData("empty", empty);
  f->second.addData("double", d);
  f->second.addData("float", fl);
  f->second.addData("grey", grey);
  Testing::CapturedLog log;
  testing::internal::CaptureStdout();
  const std::string bytes = bytesOf(h);
  testing::internal::GetCapturedStdout();
  SparseFrameHistory back;
  readInto(back, bytes);
  const SFHAdditionalData& data = *back.findFrame(kBinaryFrames, 0)->second.additionalData;
  EXPECT_EQ(data.count("empty"), 0u) << "stored as \"ignore\"";
  // A missing key makes at() throw and a wrong image class makes the cast throw, so either one
  // fails the test before any pixel is read.
  auto& bd = dynamic_cast<ImageDOUBLE&>(*data.at("double"));
  EXPECT_EQ(bd.getWidth(), 3u);
  EXPECT_EQ(static_cast<double*>(bd.getData())[5], 2.5);
  auto& bf = dynamic_cast<ImageFLOAT&>(*data.at("float"));
  EXPECT_EQ(static_cast<float*>(bf.getData())[4], 1.0f);
  auto& bg = dynamic_cast<ImageGREY&>(*data.at("grey"));
  ASSERT_EQ(bg.getWidth(), 16u);
  EXPECT_NEAR(static_cast<uint8_t*>(bg.getData())[37], 100, 3) << "JPEG: close, not equal";
}

TEST(SparseFrameHistoryBinary, WriterRefusals) {
  BinaryCounter counter;
  SparseFrameHistory h;
  h.createEntityFeature<SFHPointEntityFeature>(1);
  Testing::CapturedLog log;
  BinarySerializerOutputStream out;
  // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
  // type. Without the rethrow the macro would report that nothing was thrown.
  EXPECT_THROW(
      {
        try {
          h.writeBinary(out);
        } catch (const BinarySerializerError& e) {
          EXPECT_STREQ(e.what(), "Cannot create write entity feature...");
          throw;
        }
      },
      BinarySerializerError);

  SparseFrameHistory g;
  fill(g);
  // The items in the history are valid; it is the unknown name in the type list that makes the
  // writer refuse.
  g.writeFrameTypes = "NoSuchFrame";
  BinarySerializerOutputStream out2;
  try {
    g.writeBinary(out2);
    FAIL();
  } catch (const BinarySerializerError& e) {
    // The message speaks of an entity feature although the frame type is at fault, and the
    // comparison is exact, wording included.
    EXPECT_STREQ(e.what(), "Cannot create write uncastable entity feature...");
  }
}

// Bad input: the read fails with a clean error and the history stays as
// it was.
TEST(SparseFrameHistoryBinary, BadInputFailsAndChangesNothing) {
  BinaryCounter counter;
  SparseFrameHistory h;
  fill(h);
  const std::string good = bytesOf(h);
  // Each record is well formed up to one fault, so the expected message shows which check stopped
  // the read.
  struct Row {
    const char* what;
    std::string bytes;
    const char* error;  // nullptr: any BinarySerializerError
  } rows[] = {
      {"huge raw image",
       streamOf([](BinarySerializerOutputStream& out) {
         header(out);
         out.writeString("Frames");
         out.writeInt32(1);
         out.writeInt32(1);
         out.writeString("SFHFrame");
         out.writeString("Undefined");
         out.writeInt32(0);
         // A default frame supplies a valid body, so reading gets as far as the attachment.
         SFHFrame().writeBinary(out);
         out.writeInt32(1);
         out.writeInt32(0);
         out.writeString("ImageDOUBLE");
         out.writeString("DataBase");
         out.writeString("k");
         out.writeString("raw");
         // 2^20 by 2^20 doubles would need 2^43 bytes, and the pixel count 2^40 becomes 0 when cut
         // to 32 bits. No pixels follow, so the read has to end in the attachment error.
         out.writeInt32(1 << 20);
         out.writeInt32(1 << 20);
       }),
       "Sparse FrameHistory: Cannot read attached type..."},
      {"negative JPEG count",
       streamOf([](BinarySerializerOutputStream& out) {
         header(out);
         out.writeString("Frames");
         out.writeInt32(1);
         out.writeInt32(1);
         out.writeString("SFHFrame");
         out.writeString("");
         out.writeInt32(0);
         SFHFrame().writeBinary(out);
         out.writeInt32(1);
         out.writeInt32(0);
         out.writeString("ImageGREY");
         out.writeString("DataBase");
         out.writeString("k");
         out.writeString("jpg");
         out.writeInt32(4);
         out.writeInt32(4);
         // The size 4 by 4 is plausible; the fault is the negative number of bytes announced for
         // the compressed data.
         out.writeInt32(-5);
       }),
       "Sparse FrameHistory: Cannot read attached type..."},
      {"frame from another category",
       streamOf([](BinarySerializerOutputStream& out) {
         header(out);
         out.writeString("Frames");
         out.writeInt32(1);
         out.writeInt32(1);
         // A name and category that belong to an action, not to a frame. The record ends here
         // because the type is refused before an id is needed.
         out.writeString("ClearSFHAction");
         out.writeString("Action");
       }),
       "SparseFrameHistory:Bad Framehistory Frame type..."},
      {"relation to a missing frame",
       streamOf([](BinarySerializerOutputStream& out) {
         header(out);
         out.writeString("Frames");
         out.writeInt32(0);
         out.writeString("EntityFeatures");
         out.writeInt32(1);
         out.writeInt32(1);
         out.writeString("SFHHomgPointEntityFeature");
         out.writeString("Undefined");
         out.writeInt32(4);
         SFHHomgPointEntityFeature().writeBinary(out);
         out.writeInt32(1);
         out.writeString("SFHHomgPointRelationFeature");
         out.writeString("Undefined");
         // Frame 7 does not exist, since the frames section above is empty, while feature 4 does.
         // The relation is otherwise complete, so the missing frame alone causes the error.
         out.writeInt32(7);
         out.writeInt32(4);
         out.writeString("SFHFrameCItem");
         out.writeString("SFHHomgPointEntityFeatureCItem");
         SFHHomgPointRelationFeature().writeBinary(out);
       }),
       "Cannot create relation feature !"},
      {"no checkpoint", streamOf([](BinarySerializerOutputStream& out) {
         header(out);
         // One letter short of the expected "Frames".
         out.writeString("Frame");
       }),
       "Could not find Checkpoint Frames when reading sparse framehistory!"},
  };
  Testing::CapturedLog log;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    try {
      // All rows read into the same filled history, so anything a failed read left behind would
      // show in the comparison with `good`.
      readInto(h, r.bytes);
      FAIL() << "no error";
    } catch (const BinarySerializerError& e) {
      if (r.error) {
        EXPECT_STREQ(e.what(), r.error);
      }
    }
    EXPECT_EQ(bytesOf(h), good);
  }
  // Every cut of a good record fails cleanly and changes nothing.
  for (std::size_t n = 0; n < good.size(); n += 7) {
    EXPECT_THROW(readInto(h, good.substr(0, n)), BinarySerializerError) << n;
    // Stops at the first difference, because every later cut would start from a history that has
    // already changed.
    ASSERT_EQ(bytesOf(h), good) << n;
  }
}
