/*
 * Round-trips the tracker's initialisation data, a keyed collection of entries such as template
 * models, through its binary and XML forms. Records are written to memory and read back into fresh
 * objects, or built by hand to hold an unknown type, an excessive count, too deep nesting or a
 * foreign version. Some faults are logged and leave what was read before; others throw
 * BinarySerializerError. The tests therefore check the remaining content together with the log or
 * the exception.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DOTTestData.h"
#include "DOTTracker/KRVInitDataModel.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

namespace KRV {
namespace {

// Returns a copy of the written range, so the bytes outlive the local stream.
std::vector<uint8_t> bytesOf(const Base& object) {
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  return {out.getData(), out.getData() + out.getSize()};
}

void readBytes(Base& object, const std::vector<uint8_t>& bytes) {
  BinarySerializerInputStream in(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  object.readBinary(in);
}

std::shared_ptr<DOTDataModel> modelWithTemplates(int count) {
  auto model = std::make_shared<DOTDataModel>();
  const auto source = DOTTest::makeRandomContainer(count, 8, 0.4, 1, false);
  model->getContainer()->copyDOTData(*source);
  return model;
}

TEST(InitDataModel, BinaryRecordWithTheLegacyKey) {
  InitDataModel data;
  data.set("DOTDataModel0", modelWithTemplates(3));
  auto temporary = std::make_shared<DOTDataModel>();
  // A temporary entry is left out of the binary record, so just one of the two entries comes back
  // below.
  temporary->setTemporary(true);
  data.set("scratch", temporary);
  InitDataModel back;
  readBytes(back, bytesOf(data));
  EXPECT_EQ(back.size(), 1u);
  // The key is a path: the part before the dot names the entry, the part after it an object inside
  // that entry.
  const auto container = back.get<DOTTemplateContainer>("DOTDataModel0.DOTContainer");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->getNumberOfTemplates(), 3u);

  // Only temporary entries: version 1, count 0.
  InitDataModel onlyTemporary;
  onlyTemporary.set("scratch", temporary);
  const std::vector<uint8_t> empty = bytesOf(onlyTemporary);
  EXPECT_EQ(empty, (std::vector<uint8_t>{4, 0, 1, 0, 5, 0, 0, 0, 0, 0}));
}

TEST(InitDataModel, UnusableEntriesStopTheReadAndKeepWhatCameBefore) {
  struct Case {
    const char* typeName;
    const char* message;
  };
  // The first type cannot be created at all; the second is known but has no serialized form. Both
  // must end the read, with different messages.
  for (const Case& c : {Case{"NoSuchType", "InitDataModel::readBinary: Could not create NoSuchType. Abort."},
                        Case{"DataBase", "InitDataModel::read: DataBase object DataBase cannot be serialized. Abort."}}) {
    SCOPED_TRACE(c.typeName);
    BinarySerializerOutputStream out;
    out.writeInt16(int16_t(1));
    // Two entries are announced: a usable model under "a", then one of the case's type under "b".
    out.writeInt32(2);
    const auto model = modelWithTemplates(2);
    out.writeString("DOTDataModel");
    out.writeString("a");
    model->writeBinary(out);
    out.writeString(c.typeName);
    // No body follows this key, so the reader has to stop on the type name alone.
    out.writeString("b");
    InitDataModel data;
    Testing::CapturedLog log;
    readBytes(data, {out.getData(), out.getData() + out.getSize()});
    EXPECT_EQ(data.size(), 1u);
    EXPECT_TRUE(data.get<DOTDataModel>("a"));
    EXPECT_NE(log.lines.find(c.message), std::string::npos) << log.lines;
  }
  // An entry count the bytes cannot hold, and nesting deeper than allowed.
  BinarySerializerOutputStream huge;
  huge.writeInt16(int16_t(1));
  // Announces 268435456 entries although the record ends here. The reader must throw instead of
  // trusting the count.
  huge.writeInt32(1 << 28);
  InitDataModel data;
  EXPECT_THROW(readBytes(data, {huge.getData(), huge.getData() + huge.getSize()}), BinarySerializerError);
  // Tests both sides of the limit: the deepest nesting still accepted and one level more.
  for (int depth : {InitDataModel::kMaxNesting, InitDataModel::kMaxNesting + 1}) {
    BinarySerializerOutputStream nested;
    // Writes depth - 1 models that each hold one further model. The empty model after the loop is
    // the innermost, so depth 1 is that one alone.
    for (int i = 1; i < depth; ++i) {
      nested.writeInt16(int16_t(1));
      nested.writeInt32(1);
      nested.writeString("InitDataModel");
      nested.writeString("inner");
    }
    nested.writeInt16(int16_t(1));
    nested.writeInt32(0);
    InitDataModel outer;
    if (depth <= InitDataModel::kMaxNesting)
      EXPECT_NO_THROW(readBytes(outer, {nested.getData(), nested.getData() + nested.getSize()}));
    else
      EXPECT_THROW(readBytes(outer, {nested.getData(), nested.getData() + nested.getSize()}), BinarySerializerError);
  }
  BinarySerializerOutputStream version;
  // The record ends after the version, so the refusal must come from this value alone, as a log
  // line and not as an exception.
  version.writeInt16(int16_t(2));
  Testing::CapturedLog log;
  readBytes(data, {version.getData(), version.getData() + version.getSize()});
  EXPECT_NE(log.lines.find("InitDataModel::readBinary: Unsupported version '2'"), std::string::npos);
}

TEST(DOTDataModel, Versions) {
  const auto model = modelWithTemplates(2);
  std::vector<uint8_t> current = bytesOf(*model);
  DOTDataModel v1;
  readBytes(v1, current);
  EXPECT_EQ(v1.getContainer()->getNumberOfTemplates(), 2u);
  // Without the version element: the container's (old-layout) record directly.
  DOTDataModel bare;
  readBytes(bare, DOTTest::oldLayoutRecord(*model->getContainer(), false));
  EXPECT_EQ(bare.getContainer()->getNumberOfTemplates(), 2u);
  std::vector<uint8_t> v2 = current;
  // Changes only the version in an otherwise valid record, so nothing else can cause the refusal.
  v2[2] = 2;
  DOTDataModel refused;
  Testing::CapturedLog log;
  readBytes(refused, v2);
  EXPECT_EQ(refused.getContainer()->getNumberOfTemplates(), 0u);
  EXPECT_NE(log.lines.find("DOTDataModel::readBinary: Unsupported version '2'"), std::string::npos);
}

TEST(DOTDataModel, XmlFormPlacesTheTemplates) {
  auto model = modelWithTemplates(2);
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.1, 0.2, 0.3), OXM::Math::QuaternionT<double>(), true);
  // All templates get the same known pose, so comparing the first one after reading is enough.
  for (const auto& entry : model->getContainer()->getTemplateList()) entry->dotTemplate->getCamera().setExtrinsicData(pose);
  struct Case {
    OXM::Math::VectorF<double, 3> rotation;
    double scale;
    bool unchanged;
  };
  // Taken as radians about z, 5e-7 would shift this translation by about 1.1e-7, far above the
  // 1e-12 allowed. The second case thus shows that so small a rotation is not applied. The third
  // must visibly move the templates.
  for (const Case& c : {Case{{0.0, 0.0, 0.0}, 1.0, true}, Case{{0.0, 0.0, 5e-7}, 1.0, true},
                        Case{{0.0, 0.3, 0.0}, 2.0, false}}) {
    model->getRotation() = c.rotation;
    model->getScale() = c.scale;
    const std::string text = Testing::writeElement(*model, "DOTDataModel");
    DOTDataModel back;
    Testing::readElement(back, text, "DOTDataModel");
    ASSERT_EQ(back.getContainer()->getNumberOfTemplates(), 2u);
    const EuclideanTransform read = back.getContainer()->getTemplatePoses()[0];
    const double moved = (read.getTranslation() - pose.getTranslation()).norm();
    if (c.unchanged)
      EXPECT_LT(moved, 1e-12);
    else
      EXPECT_GT(moved, 1e-3);
    // The scale itself also survives, even where the template poses have changed.
    EXPECT_DOUBLE_EQ(back.getScale(), c.scale);
  }
  DOTDataModel wrong;
  Testing::CapturedLog log;
  Testing::readElement(wrong, "<DOTDataModel scale=\"1\"><Other/></DOTDataModel>", "DOTDataModel");
  // An unexpected child is reported in the log and leaves the model without templates.
  EXPECT_EQ(wrong.getContainer()->getNumberOfTemplates(), 0u);
  EXPECT_NE(log.lines.find("Error parsing xml in DOTDataModel::read \n"), std::string::npos);
}

TEST(InitDataModel, XmlWritesEntriesByTypeAndKey) {
  InitDataModel data;
  data.set("DOTDataModel0", modelWithTemplates(1));
  const std::string text = Testing::writeElement(data, "InitDataModel");
  // The type becomes the element name and the key an attribute. On failure only the first 300
  // characters are printed.
  EXPECT_NE(text.find("<DOTDataModel key='DOTDataModel0'"), std::string::npos) << text.substr(0, 300);
  InitDataModel back;
  Testing::readElement(back, text, "InitDataModel");
  const auto container = back.get<DOTTemplateContainer>("DOTDataModel0.DOTContainer");
  ASSERT_TRUE(container);
  EXPECT_EQ(container->getNumberOfTemplates(), 1u);
}

}  // namespace
}  // namespace KRV
