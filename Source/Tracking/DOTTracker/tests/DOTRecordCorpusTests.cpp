// The seeds of the container record fuzz targets, written by writeSeeds: a
// current-layout and an old-layout binary record, one with binary template
// images and shared intrinsics, an XML record, and an init-data model
// holding a DOT data model and a nested model. The test checks that the
// committed seeds still read as containers with templates; with
// KW_WRITE_DOT_CORPUS set it rewrites them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DOTTestData.h"
#include "DOTTracker/KRVInitDataModel.h"
#include "FileIO/KRVBinarySerializer.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestXml.h"

namespace KRV {
namespace {

const std::filesystem::path kCorpus = std::filesystem::path(KW_DOT_CORPUS_DIR);

// Writes the record header by hand, because the old layout has to be produced here as well. The
// count of 3 in both headers must match the number of templates made in the first line.
std::string binarySeed(bool oldLayout, bool images) {
  const auto c = DOTTest::makeRandomContainer(3, 21, 0.4, 2, false);
  BinarySerializerOutputStream out;
  if (oldLayout) {
    out.writeInt32(1);
    out.writeString("DOTContainer");
    out.writeInt32(0);
    out.writeInt32(3);
    out.writeInt32(0);
  } else {
    out.writeInt16(int16_t(1));
    out.writeInt32(3);
  }
  // From here both layouts agree: bins, minimum norm, template width and height in cells, cell
  // size, then the flags for binary images and for shared intrinsics.
  out.writeInt32(8);
  out.writeFloat(0.02f);
  out.writeInt32(22);
  out.writeInt32(22);
  out.writeInt32(7);
  out.writeBool(images);
  out.writeBool(oldLayout);
  bool first = true;
  for (const auto& entry : c->getTemplateList()) {
    DOTemplate& t = *entry->dotTemplate;
    if (images) {
      std::vector<uint8_t> image(t.getBinaryImageSize(), 0x5a);
      t.setDebugImageFrom(image.data(), t.getBinaryImageSize());
    }
    // With shared intrinsics only the first template writes its full camera; the later ones write
    // the pose alone and rely on the first when read.
    t.setPoseOnly(oldLayout && !first);
    t.setStoreBinaryImage(images);
    t.writeBinary(out);
    first = false;
  }
  // The length is passed explicitly because the record contains zero bytes, which would end a C
  // string early.
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

std::string initDataSeed() {
  InitDataModel data;
  auto model = std::make_shared<DOTDataModel>();
  // The data model owns its container, so the random templates are copied into it. The test
  // expects these two templates back.
  model->getContainer()->copyDOTData(*DOTTest::makeRandomContainer(2, 23, 0.4, 1, false));
  data.set("DOTDataModel0", model);
  auto nested = std::make_shared<InitDataModel>();
  nested->set("inner", std::make_shared<DOTDataModel>());
  data.set("nested", nested);
  BinarySerializerOutputStream out;
  data.writeBinary(out);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<std::size_t>(out.getSize()));
}

std::string xmlSeed() {
  const auto c = DOTTest::makeRandomContainer(2, 22, 0.4, 2, false);
  std::ostringstream text;
  XMLSupport xml;
  xml.openWriteStream(&text);
  xml.addChild("DOTTemplateContainer");
  c->write(xml);
  xml.leaveElement();
  xml.close();
  return text.str();
}

// The file is relative to kCorpus, and its first directory matters: "initdata/" selects the
// InitDataModel reader. For the others the xml flag chooses between the two container readers.
struct Seed {
  const char* file;
  std::string bytes;
  bool xml;
};

std::vector<Seed> seeds() {
  return {{"binary/current.bin", binarySeed(false, false), false},
          {"binary/old_shared_intrinsics.bin", binarySeed(true, false), false},
          {"binary/with_images.bin", binarySeed(false, true), false},
          {"xml/container.xml", xmlSeed(), true},
          {"initdata/legacy_and_nested.bin", initDataSeed(), false}};
}

TEST(DOTRecordCorpus, SeedsReadAsContainers) {
  // Only the presence of the variable counts; even an empty value rewrites the seeds.
  const bool write = std::getenv("KW_WRITE_DOT_CORPUS") != nullptr;
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.file);
    const std::filesystem::path path = kCorpus / seed.file;
    if (write) {
      std::filesystem::create_directories(path.parent_path());
      // The temporary stream is closed at the end of this statement, so the bytes are on file
      // before the same path is opened for reading.
      std::ofstream(path, std::ios::binary) << seed.bytes;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::string(seed.file).starts_with("initdata/")) {
      InitDataModel data;
      BinarySerializerInputStream stream(reinterpret_cast<const uint8_t*>(stored.data()),
                                         static_cast<int32_t>(stored.size()), false);
      data.readBinary(stream);
      // The dotted name reaches through the data model to the container inside it.
      const auto container = data.get<DOTTemplateContainer>("DOTDataModel0.DOTContainer");
      ASSERT_TRUE(container);
      EXPECT_EQ(container->getNumberOfTemplates(), 2u);
      EXPECT_TRUE(data.get<InitDataModel>("nested"));
      continue;
    }
    DOTTemplateContainer container;
    if (seed.xml) {
      Testing::readElement(container, stored, "DOTTemplateContainer");
    } else {
      BinarySerializerInputStream stream(reinterpret_cast<const uint8_t*>(stored.data()),
                                         static_cast<int32_t>(stored.size()), false);
      container.readBinary(stream);
    }
    EXPECT_GT(container.getNumberOfTemplates(), 1u);
    // binarySeed writes only a header and templates, so the clusters found here were built while
    // reading.
    EXPECT_TRUE(container.isClustered());
  }
}

}  // namespace
}  // namespace KRV
