/*
 * Exercises CorrespondencyContainerT with a small element type: its Size attribute and memory
 * figure, XML and binary round trips, refused binary records and cloning. Each test first calls
 * registerTypes(), which fills the shared TypeFactory once per process. Most then start from
 * sample(), whose three elements differ in their flags, and pass it through strings with the XML
 * and binary helpers. XML drops deleted elements while the binary record keeps them, so the
 * expected sizes after reading differ between the two formats.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "Base/KRVBase.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

// A correspondence with the record layout of the base correspondence: an id
// drawn from a counter, inlier and deleted flags, XML "inlier", binary
// INT32 version 2, BOOL inlier, FLOAT -1.
std::atomic<uint32_t> gNextId{1};

class TestCorrespondency : public Base {
 public:
  // Only default construction draws a new id. The implicit copy takes over the id of its source,
  // which the clone test relies on.
  TestCorrespondency() : id(gNextId++) {}
  uint32_t id;
  bool inlier = false;
  bool deleted = false;
  bool isDeleted() const { return deleted; }
  int getMemUsage() const override { return static_cast<int>(sizeof(*this)); }
  void write(XMLSupport& xml) const override { xml.setAttributeValue("inlier", inlier); }
  void read(XMLSupport& xml) override { xml.getAttributeValue("inlier", inlier); }
  // The deleted flag is not part of the record, so an element written as deleted comes back as not
  // deleted.
  void writeBinary(BinarySerializerOutputStream& out) const override {
    out.writeInt32(2);
    out.writeBool(inlier);
    out.writeFloat(-1.0f);
  }
  void readBinary(BinarySerializerInputStream& in) override {
    const int32_t version = in.readInt32();
    if (version != 1 && version != 2) throw BinarySerializerError("TestCorrespondency::readBinary: No valid version");
    inlier = in.readBool();
    in.readFloat();
    // Version 1 carries one more integer at the end. It has to be consumed although its value is
    // dropped, or the next element in the stream would be read from the wrong position.
    if (version == 1) in.readInt32();
  }
};

// Reports the largest 32-bit signed value, so that a few elements are enough to overflow a sum.
class HugeCorrespondency : public TestCorrespondency {
 public:
  int getMemUsage() const override { return 0x7FFFFFFF; }
};

using Container = CorrespondencyContainerT<TestCorrespondency>;

// The once flag lets every test call this without depending on the order in which tests run, and
// registers each type a single time.
void registerTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TypeFactory::registerType(makeTypeDescriptor<TestCorrespondency>("TestCorrespondency", "Undefined"));
    TypeFactory::registerType(makeTypeDescriptor<HugeCorrespondency>("HugeCorrespondency", "Undefined"));
    TypeFactory::registerType(makeTypeDescriptor<Container>("TestCorrespondencyContainer", "DataBase"));
  });
}

using KRV::Testing::CapturedLog;

// Reads at the root element of the text, so the root stands for the object itself and its tag name
// is free.
void readXml(Base& object, const std::string& text) {
  XMLSupport xml;
  std::istringstream in(text);
  xml.parse(in);
  object.read(xml);
}

std::string binary(const Base& object) {
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  return std::string(reinterpret_cast<const char*>(out.getData()), out.getSize());
}

void readBinary(Base& object, const std::string& bytes) {
  BinarySerializerInputStream in(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                 false);
  object.readBinary(in);
}

// Returns the text of a BinarySerializerError, or an empty string when the read succeeds. Any
// other exception passes through and fails the test.
std::string binaryMessage(Base& object, const std::string& bytes) {
  try {
    readBinary(object, bytes);
  } catch (const BinarySerializerError& e) {
    return e.what();
  }
  return "";
}

// Element 0 is an inlier, element 1 is deleted and element 2 is a plain outlier. The resize
// default-constructs them, so each has its own id.
Container sample() {
  Container c;
  c.elements().resize(3);
  c[0].inlier = true;
  c[1].deleted = true;
  c[2].inlier = false;
  return c;
}

}  // namespace

TEST(CorrespondencyContainer, SizeAttributeAndMemory) {
  registerTypes();
  Container c;
  EXPECT_EQ(c.getAttributes().getAttributeS("Size"), "0");
  EXPECT_FALSE(c.getAttributes().isEditable("Size"));
  EXPECT_EQ(c.getMemUsage(), static_cast<int>(sizeof(Container)));
  Container s = sample();
  EXPECT_EQ(s.getAttributes().getAttributeS("Size"), "3") << "deleted elements count";
  EXPECT_EQ(s.getMemUsage(), static_cast<int>(sizeof(Container) + 3 * sizeof(TestCorrespondency)));

  // The sum wraps at 32 bits.
  CorrespondencyContainerT<HugeCorrespondency> huge;
  huge.elements().resize(3);
  // Three times 0x7FFFFFFF is 0x17FFFFFFD, which wraps to 0x7FFFFFFD. Adding the container size
  // takes it beyond the signed range, so the comparison is made on unsigned values.
  const uint32_t expected = static_cast<uint32_t>(sizeof(huge)) + 3u * 0x7FFFFFFFu;
  EXPECT_EQ(static_cast<uint32_t>(huge.getMemUsage()), expected);
}

TEST(CorrespondencyContainer, XmlSkipsDeletedAndWrongTags) {
  registerTypes();
  const std::string text = KRV::Testing::writeElement(sample(), "C");
  EXPECT_NE(text.find("<TestCorrespondency inlier='1'/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<TestCorrespondency inlier='0'/>"), std::string::npos) << text;
  // Starts with three elements, so a size of 2 after reading shows that the old content was
  // replaced and not extended.
  Container back = sample();
  {
    XMLSupport xml;
    std::istringstream in(text);
    xml.parse(in);
    ASSERT_TRUE(xml.enterChild("C"));
    back.read(xml);
  }
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].inlier);
  EXPECT_FALSE(back[1].inlier);
  EXPECT_FALSE(back[0].deleted);

  CapturedLog log;
  // The unknown tag is logged and skipped without ending the read, so the element after it still
  // counts. That last one has no inlier attribute and is accepted too.
  readXml(back, "<C><TestCorrespondency inlier='1'/><Other/><TestCorrespondency/></C>");
  EXPECT_EQ(back.size(), 2u);
  EXPECT_NE(log.lines.find("CorrespondencyContainer<TestCorrespondency>::read: Element has the wrong type \"Other\"\n"),
            std::string::npos)
      << log.lines;
  readXml(back, "<C/>");
  EXPECT_EQ(back.size(), 0u);
  EXPECT_EQ(KRV::Testing::writeElement(Container(), "C").find("TestCorrespondency"), std::string::npos);
}

TEST(CorrespondencyContainer, BinaryRecordsCurrentAndLegacy) {
  registerTypes();
  EXPECT_EQ(binary(Container()).size(), 12u);

  const std::string bytes = binary(sample());
  Container back;
  readBinary(back, bytes);
  ASSERT_EQ(back.size(), 3u) << "deleted elements are in the record";
  EXPECT_TRUE(back[0].inlier);
  // Element 1 was deleted in the sample, but the flag is lost on the way through the record.
  EXPECT_FALSE(back[1].deleted);

  // Count 0 empties the container.
  readBinary(back, binary(Container()));
  EXPECT_EQ(back.size(), 0u);

  // Legacy version 1.
  BinarySerializerOutputStream legacy;
  // The legacy layout is the version, the number of element types, the type name, a string the
  // reader ignores, the element count and then the elements.
  legacy.writeInt32(1);
  legacy.writeInt32(1);
  legacy.writeString("TestCorrespondency");
  legacy.writeString("ignored");
  legacy.writeInt32(1);
  TestCorrespondency one;
  one.inlier = true;
  // The element writes its own current version 2 here, as the container version and the element
  // version are independent.
  one.writeBinary(legacy);
  readBinary(back, std::string(reinterpret_cast<const char*>(legacy.getData()), legacy.getSize()));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_TRUE(back[0].inlier);

  // Refused records leave the content as it was.
  Container kept = sample();
  // The body writes the bytes of a record to be refused, and the message is the complete expected
  // error text.
  struct Case {
    std::function<void(BinarySerializerOutputStream&)> body;
    std::string message;
  };
  // The two unknown-version messages come without this prefix, so it is added only to the cases
  // that need it.
  const std::string prefix = "TestCorrespondencyContainer::readBinary: ";
  const Case cases[] = {
      {[](BinarySerializerOutputStream& o) { o.writeInt32(0); },
       "Unknown version when deserializing CorrespondencyContainer: 0"},
      {[](BinarySerializerOutputStream& o) { o.writeInt32(3); },
       "Unknown version when deserializing CorrespondencyContainer: 3"},
      {[](BinarySerializerOutputStream& o) {
         o.writeInt32(1);
         o.writeInt32(2);
       },
       prefix + "CorrespondencyContainer with multiple types of Correspondences are no longer supported."},
      {[](BinarySerializerOutputStream& o) {
         o.writeInt32(1);
         o.writeInt32(1);
         o.writeString("HomgPointsCorrespondency");
       },
       prefix + "Expected serialized Correspondences of type TestCorrespondency but found Correspondences of type "
                "HomgPointsCorrespondency"},
      // A count the stream cannot hold is refused before anything is reserved.
      {[](BinarySerializerOutputStream& o) {
         o.writeInt32(2);
         o.writeUInt32(0xFFFFFFFFu);
       },
       prefix + "the record announces 4294967295 elements but only 0 bytes follow"},
  };
  // The same container goes through all cases, so the size check after each one also covers what
  // the earlier refusals may have left behind.
  for (const Case& c : cases) {
    BinarySerializerOutputStream out;
    c.body(out);
    EXPECT_EQ(binaryMessage(kept, std::string(reinterpret_cast<const char*>(out.getData()), out.getSize())),
              c.message);
    EXPECT_EQ(kept.size(), 3u) << c.message;
  }
}

TEST(CorrespondencyContainer, CloneIsDeep) {
  registerTypes();
  Container source = sample();
  source.setTimeStamp(4.5);
  std::unique_ptr<DataBase> copy(source.clone());
  // The unique_ptr keeps ownership of the copy; this pointer is only a typed view of it.
  auto* clone = dynamic_cast<Container*>(copy.get());
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(clone->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // Equal ids show that cloning copies the elements instead of creating new ones, which would
    // draw fresh ids from the counter.
    EXPECT_EQ((*clone)[i].id, source[i].id);
    EXPECT_EQ((*clone)[i].deleted, source[i].deleted);
    EXPECT_EQ((*clone)[i].inlier, source[i].inlier);
  }
  EXPECT_EQ(clone->getTimeStamp(), 4.5);
  EXPECT_EQ(clone->getAttributes().getAttributeS("Size"), "3");
  // Shrinking the clone must change its own Size attribute and leave the source at three elements.
  clone->elements().pop_back();
  EXPECT_EQ(clone->getAttributes().getAttributeS("Size"), "2") << "bound to the clone";
  EXPECT_EQ(source.size(), 3u);
  EXPECT_TRUE(source.canSerialize());
}
