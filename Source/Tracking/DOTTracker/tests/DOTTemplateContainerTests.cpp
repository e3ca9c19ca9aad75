/*
 * Checks the template container from filling and clustering to its XML and binary records.
 * Templates are added to a list; cluster() groups them and lays clusters and members out in one
 * buffer, and adding a template afterwards discards that grouping. Reading a record ends with a
 * clustered container again. The record tests also feed in wrong counts, sizes and versions, and
 * tell apart input that is logged, input that is skipped and input that throws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Base/KRVException.h"
#include "DOTTestData.h"
#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {
namespace {

// Sets exactly setBits bits for counts up to 484: 3 and 484 = 22 × 22 have no common factor, so i
// * 3 % 484 visits a new cell at each step. The bits of a smaller count are a subset of those of a
// larger one, which makes the templates overlap strongly when clustered.
std::shared_ptr<DOTemplate> templateWith(int setBits, int classNr) {
  auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
  for (int i = 0; i < setBits; ++i) t->getTemplateData()[i * 3 % 484] |= static_cast<uint8_t>(1u << (i % 7));
  t->setClassNr(classNr);
  return t;
}

TEST(DOTTemplateContainer, SizesOfTheUsualTemplate) {
  DOTTemplateContainer c;
  // The 22 × 22 = 484 cell bytes are padded to whole blocks of 16 bytes: 31 × 16 = 496.
  EXPECT_EQ(c.getTemplateBytes(), 496u);
  EXPECT_EQ(c.getBlockCount(), 31u);
  EXPECT_EQ(c.getMaxSimilarityScore(), 121);
  EXPECT_EQ(c.getRenderWidth(), 163u);
  // 22 cells × 7 pixels = 154; the rendered view is 9 pixels larger.
  EXPECT_EQ(c.getTemplateWidthInPixels(), 154u);
  EXPECT_EQ(c.getBufferCapacity(), 1024u);
  EXPECT_FALSE(c.isClustered());
  EXPECT_TRUE(c.hasBinaryImage());
  // A zero width and a cell size of 1 are refused by initialize() itself, with InternalError. The
  // same kind of value in a record gives the error type of its reader.
  EXPECT_THROW(c.initialize(0, 22, 7), InternalError);
  EXPECT_THROW(c.initialize(22, 22, 1), InternalError);
}

TEST(DOTTemplateContainer, ClustersOfNineTemplates) {
  DOTTemplateContainer c;
  c.cluster(4);  // empty: nothing happens
  EXPECT_FALSE(c.isClustered());
  // Bit counts 90, 80, ... 10: the first seeds the first cluster.
  for (int i = 0; i < 9; ++i) c.addTemplate(templateWith(90 - 10 * i, i % 2), true);
  EXPECT_EQ(c.getNumberOfClasses(), 2u);
  c.cluster(4);
  ASSERT_TRUE(c.isClustered());
  // A cluster takes at most the 4 members passed to cluster(), so 9 templates give 4 + 4 + 1.
  ASSERT_EQ(c.getNumberOfClusters(), 3u);
  // The buffer is sized anew: 9 templates + 3 clusters + 512 spare slots = 524, fewer than the
  // initial 1024.
  EXPECT_EQ(c.getBufferCapacity(), 524u);
  EXPECT_EQ(c.getBinaryBufferBytes(), 524u * 496u);
  const std::vector<int> expectedMembers = {4, 4, 1};
  std::set<const DOTTemplateEntry*> seen;
  // Walks the buffer in its expected order: a cluster's own template, then its members along the
  // nextMember chain, then the next cluster, in steps of 496 bytes without gaps.
  const uint8_t* position = c.getBinaryBuffer();
  for (std::size_t k = 0; k < 3; ++k) {
    const DOTClusterEntry& cluster = c.getClusterList()[k];
    // Cluster numbers start at 1, while the list index starts at 0.
    EXPECT_EQ(cluster.clusterNr, k + 1);
    EXPECT_EQ(cluster.data, position);
    EXPECT_EQ(0, std::memcmp(cluster.data, cluster.clusterTemplate->getTemplateData(), 496));
    position += 496;
    int members = 0;
    std::vector<uint8_t> united(496, 0);
    for (const DOTTemplateEntry* m = cluster.firstMember; m; m = m->nextMember) {
      ++members;
      // The insertion fails if a template turns up in two clusters; together with the total of 9
      // below, this proves that each template is in exactly one.
      EXPECT_TRUE(seen.insert(m).second);
      EXPECT_EQ(m->clusterNr, k + 1);
      EXPECT_EQ(m->data, position);
      EXPECT_EQ(0, std::memcmp(m->data, m->dotTemplate->getTemplateData(), 496));
      for (int i = 0; i < 496; ++i) united[i] |= m->dotTemplate->getTemplateData()[i];
      position += 496;
    }
    EXPECT_EQ(members, expectedMembers[k]);
    // A cluster template is the bitwise OR of its members, so it has every bit that any member
    // has.
    EXPECT_EQ(0, std::memcmp(united.data(), cluster.clusterTemplate->getTemplateData(), 496));
  }
  EXPECT_EQ(seen.size(), 9u);
  // The template with 90 bits was added first and has the most bits, so it is the seed and heads
  // the member chain.
  EXPECT_EQ(c.getClusterList()[0].firstMember, c.getTemplateList()[0].get());
  // Adding discards the clustering.
  c.addTemplate(templateWith(5, 3), true);
  EXPECT_FALSE(c.isClustered());
  // The classes are now 0, 1 and 3; the number counts distinct IDs and is not the highest ID plus
  // one.
  EXPECT_EQ(c.getNumberOfClasses(), 3u);
}

TEST(DOTTemplateContainer, EqualBitCountsSeedInListOrderAndBigContainersGrowTheBuffer) {
  DOTTemplateContainer equal;
  equal.addTemplate(templateWith(30, 0), true);
  equal.addTemplate(templateWith(30, 1), true);
  // With one member per cluster, the cluster order shows the seed order directly.
  equal.cluster(1);
  ASSERT_EQ(equal.getNumberOfClusters(), 2u);
  EXPECT_EQ(equal.getClusterList()[0].firstMember, equal.getTemplateList()[0].get());

  const auto big = DOTTest::makeRandomContainer(1000, 5, 0.3, 3, true);
  ASSERT_TRUE(big->isClustered());
  EXPECT_EQ(big->getNumberOfClusters(), 250u);
  // 1000 templates + 250 clusters + 512 spare slots = 1762, beyond the initial 1024.
  EXPECT_EQ(big->getBufferCapacity(), 1762u);
}

TEST(DOTTemplateContainer, ClassesCopiesAndRemoval) {
  DOTTemplateContainer c;
  // Two templates for each of the classes 0, 1 and 2.
  for (int i = 0; i < 6; ++i) c.addTemplate(templateWith(10 + i, i % 3), true);
  std::vector<int> ids;
  c.getClassIDs(ids);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
  {
    Testing::CapturedLog log;
    // The message appears at debug level only. The level is global, so it is put back to warning
    // before other checks run.
    Log::the().setLogLevel(LOG_DEBUG);
    c.setClassID(1, 5, false);
    Log::the().setLogLevel(LOG_WARNING);
    EXPECT_NE(log.lines.find("DOTTemplateContainer::setClassID desired class ID = 5"), std::string::npos);
  }
  c.getClassIDs(ids);
  // The IDs come in the order of the templates, not sorted, and the call replaces the old content
  // of the vector instead of appending to it.
  EXPECT_EQ(ids, (std::vector<int>{0, 5, 2}));
  c.removeClass(0);
  EXPECT_EQ(c.getNumberOfTemplates(), 4u);
  EXPECT_EQ(c.getNumberOfClasses(), 2u);

  DOTTemplateContainer target;
  target.addTemplate(templateWith(3, 9), true);
  // Copying appends: the template of class 9 stays in front and the four remaining ones follow, 1
  // + 4 = 5.
  ASSERT_TRUE(target.copyDOTData(c));
  EXPECT_EQ(target.getNumberOfTemplates(), 5u);
  EXPECT_EQ(target.getTemplateList()[0]->dotTemplate->getClassNr(), 9);
  // Different addresses with equal bytes show a deep copy, so later changes to one container do
  // not reach the other.
  EXPECT_NE(target.getTemplateList()[1]->dotTemplate->getTemplateData(),
            c.getTemplateList()[0]->dotTemplate->getTemplateData());
  EXPECT_EQ(0, std::memcmp(target.getTemplateList()[1]->dotTemplate->getTemplateData(),
                           c.getTemplateList()[0]->dotTemplate->getTemplateData(), 496));

  // 20 × 20 against 22 × 22 cells is refused in both directions, and nothing is copied.
  DOTTemplateContainer smaller(20, 20, 7);
  Testing::CapturedLog log;
  EXPECT_FALSE(target.copyDOTData(smaller));
  EXPECT_FALSE(smaller.copyDOTData(target));
  EXPECT_EQ(smaller.getNumberOfTemplates(), 0u);
  EXPECT_NE(log.lines.find("Source and target DOTContainer use different template sizes. Exit!"), std::string::npos);

  c.clear();
  EXPECT_EQ(c.getNumberOfTemplates(), 0u);
  EXPECT_EQ(c.getNumberOfClasses(), 0u);
}

TEST(DOTTemplateContainer, SimilarityTransformMovesTheTemplatePoses) {
  DOTTemplateContainer c;
  auto t = templateWith(4, 0);
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.1, 0.2, 1.5),
                                OXM::Math::QuaternionT<double>(0.8, 0.2, 0.1, -0.3).normalized(), true);
  t->getCamera().setExtrinsicData(pose);
  c.addTemplate(t, true);
  const OXM::Math::MatrixF<double, 3, 3> rotation =
      quaternionToRotationMatrix(OXM::Math::QuaternionT<double>(0.9, 0.0, 0.3, 0.1).normalized());
  const OXM::Math::VectorF<double, 3> translation(0.5, -0.2, 0.3);
  c.applySimilarityTransform(translation, rotation, 2.0);
  // The moved pose sees S·X where the old one saw X, scaled by the similarity's scale.
  const SimilarityTransform s(rotation, translation, 2.0, true);
  const OXM::Math::VectorF<double, 3> x(0.3, 0.1, -0.2);
  const EuclideanTransform moved = c.getTemplatePoses()[0];
  // The old pose maps x to p. The moved pose must map the transformed point s * x to 2 p: a rigid
  // pose cannot hold a scale, so the whole camera view grows by the factor 2. Rotation R,
  // translation t and a pose (Q, q) thus give the new rotation Q Rᵀ and the new translation 2 q −
  // Q Rᵀ t.
  const auto expected = SimilarityTransform(pose, 1.0) * x;
  const auto got = SimilarityTransform(moved, 1.0) * (s * x);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], 2.0 * expected[i], 1e-9);
}

TEST(DOTTemplateContainer, XmlRecord) {
  const auto source = DOTTest::makeRandomContainer(7, 11, 0.4, 2, true);
  source->setHasBinaryImage(false);
  const std::string text = Testing::writeElement(*source, "DOTTemplateContainer");
  // The minimum norm is matched by its first digits only, because 0.02 as a float is slightly
  // below 0.02 and is written as 0.0199….
  for (const char* attribute : {"classes='2'", "templates='7'", "elem='496'", "bins='8'", "min_norm='0.0199",
                                "template_width='22'", "template_height='22'", "template_element_size='7'",
                                "hasBinaryImage='0'"})
    EXPECT_NE(text.find(attribute), std::string::npos) << attribute;
  DOTTemplateContainer back;
  Testing::readElement(back, text, "DOTTemplateContainer");
  ASSERT_EQ(back.getNumberOfTemplates(), 7u);
  EXPECT_TRUE(back.isClustered());
  EXPECT_FALSE(back.hasBinaryImage());
  EXPECT_EQ(back.getNumberOfClasses(), 2u);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(0, std::memcmp(back.getTemplateList()[i]->dotTemplate->getTemplateData(),
                             source->getTemplateList()[i]->dotTemplate->getTemplateData(), 496));

  struct Case {
    std::string document;
    uint32_t templates;
    uint32_t width;
    bool warns;
  };
  // Cuts out the first complete template element; 11 is the length of its closing tag.
  const std::string one = text.substr(text.find("<Template "), text.find("</Template>") + 11 - text.find("<Template "));
  // The templates attribute limits how many records are read: without it none are, although one is
  // there. A count of 1000000 with two records gives two and a warning, so the count is no promise
  // of what follows. An empty data container gives no warning even with a count of 3.
  const Case cases[] = {
      {"<DOTTemplateContainer template_height=\"22\"><DOTDataContainer>" + one + "</DOTDataContainer></DOTTemplateContainer>", 0, 22, false},
      {"<DOTTemplateContainer templates=\"1\"><DOTDataContainer>" + one + "</DOTDataContainer></DOTTemplateContainer>", 1, 22, false},
      {"<DOTTemplateContainer templates=\"1000000\"><DOTDataContainer>" + one + one + "</DOTDataContainer></DOTTemplateContainer>", 2, 22, true},
      {"<DOTTemplateContainer templates=\"3\" template_width=\"20\"><DOTDataContainer/><Other/></DOTTemplateContainer>", 0, 20, false},
      {"<DOTTemplateContainer templates=\"3\"><Other/><DOTDataContainer>" + one + "</DOTDataContainer></DOTTemplateContainer>", 1, 22, true},
      // A template record without descriptor data is no template.
      {"<DOTTemplateContainer templates=\"2\"><DOTDataContainer><Template ClassNr=\"1\"/>" + one + "</DOTDataContainer></DOTTemplateContainer>", 1, 22, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document.substr(0, 80));
    DOTTemplateContainer read;
    Testing::CapturedLog log;
    Testing::readElement(read, "<Doc>" + c.document + "</Doc>", "DOTTemplateContainer");
    EXPECT_EQ(read.getNumberOfTemplates(), c.templates);
    EXPECT_EQ(read.getTemplateWidth(), c.width);
    EXPECT_EQ(!log.lines.empty(), c.warns) << log.lines;
  }
  // A negative width, 300 × 300 cells and a cell size of 1 are out of range and surface as
  // ParsingException.
  DOTTemplateContainer bad;
  for (const char* document : {"<DOTTemplateContainer template_width=\"-4\"/>",
                               "<DOTTemplateContainer template_width=\"300\" template_height=\"300\"/>",
                               "<DOTTemplateContainer template_element_size=\"1\"/>"})
    EXPECT_THROW(Testing::readElement(bad, document, "DOTTemplateContainer"), ParsingException) << document;
}

std::vector<uint8_t> bytesOf(const DOTTemplateContainer& c) {
  BinarySerializerOutputStream out;
  c.writeBinary(out);
  return {out.getData(), out.getData() + out.getSize()};
}

void readBytes(DOTTemplateContainer& c, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  c.readBinary(in);
}

TEST(DOTTemplateContainer, BinaryRecordCurrentAndOldLayouts) {
  const auto source = DOTTest::makeRandomContainer(5, 3, 0.4, 2, true);
  // Gives the templates different focal lengths, 1.0 to 1.4, and y translations, 0.0 to 0.4, so
  // that a swapped or shared camera shows up after reading.
  int i = 0;
  for (const auto& entry : source->getTemplateList()) {
    IntrinsicData intrinsics(Resolution(163, 163), 1.0 + 0.1 * i, 1.0, 0.5, 0.5, 0.0);
    const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.1 * i, 1.0), OXM::Math::QuaternionT<double>(),
                                  true);
    entry->dotTemplate->setCamera(Camera(intrinsics, pose));
    ++i;
  }
  for (bool old : {false, true}) {
    SCOPED_TRACE(old);
    DOTTemplateContainer back;
    readBytes(back, old ? DOTTest::oldLayoutRecord(*source, false) : bytesOf(*source));
    ASSERT_EQ(back.getNumberOfTemplates(), 5u);
    // A new container reports binary images by default, so false here was taken from the record.
    EXPECT_FALSE(back.hasBinaryImage());
    EXPECT_TRUE(back.isClustered());
    for (int k = 0; k < 5; ++k) {
      const DOTemplate& t = *back.getTemplateList()[k]->dotTemplate;
      EXPECT_NEAR(t.getCamera().getIntrinsicData().getFxNorm(), 1.0 + 0.1 * k, 1e-12);
      EXPECT_NEAR(t.getCamera().getExtrinsicData().getTranslation()[1], 0.1 * k, 1e-12);
      EXPECT_EQ(0, std::memcmp(t.getTemplateData(), source->getTemplateList()[k]->dotTemplate->getTemplateData(), 496));
    }
  }
  // Shared intrinsics: template 0's intrinsics go to every later template.
  DOTTemplateContainer shared;
  readBytes(shared, DOTTest::oldLayoutRecord(*source, true));
  ASSERT_EQ(shared.getNumberOfTemplates(), 5u);
  // Template 4 was given 1.4 but reads back 1.0, the value of template 0; its own translation of
  // 0.4 is kept.
  EXPECT_NEAR(shared.getTemplateList()[4]->dotTemplate->getCamera().getIntrinsicData().getFxNorm(), 1.0, 1e-12);
  EXPECT_NEAR(shared.getTemplateList()[4]->dotTemplate->getCamera().getExtrinsicData().getTranslation()[1], 0.4, 1e-12);
}

TEST(DOTTemplateContainer, BadBinaryRecords) {
  const auto source = DOTTest::makeRandomContainer(2, 3, 0.4, 1, false);
  std::vector<uint8_t> current = bytesOf(*source);
  {
    // Unsupported versions are logged and leave the container unchanged.
    DOTTemplateContainer c;
    c.addTemplate(templateWith(3, 1), true);
    std::vector<uint8_t> v2 = current;
    // The version payload starts at byte 2, after two bytes that precede each value, and its low
    // byte comes first. The old layout starts with its version in the same place.
    v2[2] = 2;
    std::vector<uint8_t> old = DOTTest::oldLayoutRecord(*source, false);
    old[2] = 7;
    Testing::CapturedLog log;
    readBytes(c, v2);
    readBytes(c, old);
    // The template added before is still there, so the version is checked before anything is
    // cleared.
    EXPECT_EQ(c.getNumberOfTemplates(), 1u);
    EXPECT_NE(log.lines.find("DOTTemplateContainer::readBinary: Unsupported version '2'"), std::string::npos);
    EXPECT_NE(log.lines.find("DOTTemplateContainer::readBinary: Old file format found, but unsupported version '7'"),
              std::string::npos);
  }
  // A count the bytes left cannot hold, sizes and bins out of range, truncation:
  // the serializer's error, never a large reservation.
  struct Patch {
    std::size_t offset;
    int32_t value;
  };
  // Offsets of the INT32 payloads: count 6, bins 12, width 24, height 30, cell 36.
  for (const Patch& p : {Patch{6, 1 << 30}, Patch{6, -1}, Patch{6, 3}, Patch{12, 9}, Patch{24, 0}, Patch{30, 100000},
                         Patch{36, 1}}) {
    SCOPED_TRACE(p.offset);
    std::vector<uint8_t> bytes = current;
    // Copied bytewise, since an offset such as 6 is not aligned for an int32_t.
    std::memcpy(bytes.data() + p.offset, &p.value, 4);
    DOTTemplateContainer c;
    EXPECT_THROW(readBytes(c, bytes), BinarySerializerError);
  }
  // The cuts fall before the count payload at byte 6, in the middle of the record, and one byte
  // before its end.
  for (std::size_t cut : {std::size_t(5), current.size() / 2, current.size() - 1}) {
    DOTTemplateContainer c;
    EXPECT_THROW(readBytes(c, std::vector<uint8_t>(current.begin(), current.begin() + long(cut))), BinarySerializerError);
  }
}

TEST(DOTTemplateContainer, MemoryUsageCountsWhatIsHeld) {
  const auto c = DOTTest::makeRandomContainer(9, 3, 0.4, 1, true);
  // Nine templates in clusters of four give 3 clusters and a buffer of 9 + 3 + 512 = 524 slots.
  // The usage of the first template stands for all nine, so they must hold equally much.
  const int expected = static_cast<int>(sizeof(DOTTemplateContainer) + 9 * (c->getTemplateList()[0]->dotTemplate->getMemUsage() + sizeof(DOTTemplateEntry)) +
                                        3 * (c->getClusterList()[0].clusterTemplate->getMemUsage() + sizeof(DOTClusterEntry)) +
                                        524 * 496);
  EXPECT_EQ(c->getMemUsage(), expected);
}

}  // namespace
}  // namespace KRV
