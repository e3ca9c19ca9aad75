/*
 * Checks the free functions that write transforms, intrinsics and cameras as XML and read them
 * back. Most tests build text through a small document helper, compare it in full or in part,
 * parse it again and inspect both the value and where the reader stands afterwards. Others feed
 * hand-written XML with swapped, missing or unknown children to fix which faults are tolerated and
 * what is logged. The last tests cover whole objects, identified by their registered type name, as
 * strings and as files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Base/KRVBase.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::LogCapture;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A data object of a fixed registered name, written as one attribute.
template <const char* Name>
class Named : public Base {
 public:
  const TypeDescriptor& getType() const override {
    // Being static inside a template, the descriptor exists once per Name, so two instantiations
    // report different type names.
    static const TypeDescriptor descriptor = makeTypeDescriptor<Named>(Name, "DataBase");
    return descriptor;
  }
  void write(XMLSupport& xml) const override { xml.setAttributeValue("v", value); }
  void read(XMLSupport& xml) override { xml.getAttributeValue("v", value); }
  double value = 0;
};
// A pointer template argument cannot refer to a string literal, so the names are arrays with
// static storage.
constexpr char kIntrinsicName[] = "IntrinsicDataPerspective";
constexpr char kExtrinsicName[] = "ExtrinsicData";

// Runs body inside an element E under the root and returns the finished text. The writer is closed
// before the stream is read so that the end tags are in it.
std::string document(const std::function<void(XMLSupport&)>& body) {
  std::ostringstream out;
  XMLSupport xml;
  xml.openWriteStream(&out);
  xml.addChild("E");
  body(xml);
  xml.leaveElement();
  xml.close();
  return out.str();
}

// The stream is gone when this returns, so the callers count on parse having taken in the whole
// text.
void openText(XMLSupport& xml, const std::string& text) {
  std::istringstream in(text);
  xml.parse(in);
}

IntrinsicData sampleIntrinsics() {
  // Carries more digits than the XML keeps, so the round-trip tests can see where rounding
  // happens.
  IntrinsicData i(Resolution(640, 480), 1.123456789012345, 1.4, 0.5, 0.5, 0.001);
  i.setCalibrationError(0.123456789012345678);
  i.setDistortionParameters(LensDistortionPerspective(0.1, -0.2, 0.01, 0.02, 0.3, 0, 0, 0));
  return i;
}

}  // namespace

TEST(XMLSerialization, ValueTexts) {
  const std::string text = document([](XMLSupport& xml) {
    XMLSerialization::writeValues(xml, "q", OXM::Math::QuaternionT<double>(1, 0, 0, 0));
    XMLSerialization::writeValues(xml, "v", OXM::Math::VectorF<double, 3>(0.1, 2, -3));
  });
  // Numbers are written with up to 17 significant digits, which is why 0.1 appears as
  // 0.10000000000000001. Vectors are bracketed with a space before the closing bracket;
  // quaternions are bare, w first.
  EXPECT_EQ(text, kDecl + "<Korvelle2 version='2.0'>\n  <E q='1 0 0 0' v='[0.10000000000000001 2 -3 ]'/>\n</Korvelle2>");

  XMLSupport xml;
  // Here E is the document element itself, so its attributes are readable without entering a
  // child. The uneven spaces in v must not matter, whereas the x in bad must make the read fail.
  openText(xml, "<E q='0.5 0.5 0.5 0.5' v='[ 1 2  3]' bad='[1 x 3 ]'/>");
  OXM::Math::QuaternionT<double> q;
  OXM::Math::VectorF<double, 3> v;
  EXPECT_TRUE(XMLSerialization::readValues(xml, "q", q));
  EXPECT_EQ(q.z, 0.5);
  EXPECT_TRUE(XMLSerialization::readValues(xml, "v", v));
  EXPECT_EQ(v[2], 3);
  EXPECT_FALSE(XMLSerialization::readValues(xml, "bad", v));
  EXPECT_FALSE(XMLSerialization::readValues(xml, "missing", q));
}

TEST(XMLSerialization, EuclideanTransformLayoutAndWarnings) {
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(1, 2, 3),
                                OXM::Math::QuaternionT<double>(0, 1, 0, 0), true);
  const std::string text = document([&](XMLSupport& xml) { XMLSerialization::write(xml, pose, 0.25); });
  EXPECT_EQ(text, kDecl +
                      "<Korvelle2 version='2.0'>\n  <E bUseQuaternion='1' calibrated='1' t='0.25'>\n"
                      "    <R rotation='0 1 0 0'/>\n    <t translation='[1 2 3 ]'/>\n  </E>\n</Korvelle2>");
  XMLSupport xml;
  openText(xml, text);
  ASSERT_TRUE(xml.enterChild("E"));
  const auto [back, timestamp] = XMLSerialization::readEuclideanTransform(xml);
  EXPECT_EQ(back, pose);
  EXPECT_EQ(timestamp, 0.25);
  // Reading has to leave the reader on the element it started from, or a caller walking through
  // siblings would lose its place.
  EXPECT_EQ(xml.getElementName(), "E");

  XMLSupport swapped;
  // The children are expected in a fixed order, R and then t. With the two swapped, both are
  // reported and skipped, leaving identity parts; calibrated='1' still makes the result valid, and
  // the absent time reads as 0.
  openText(swapped, "<E calibrated='1'><t translation='[1 2 3 ]'/><R rotation='0 1 0 0'/></E>");
  LogCapture log;
  const auto [identity, none] = XMLSerialization::readEuclideanTransform(swapped);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"WARNING: ExtrinsicData::read expected \"R\" and got \"t\"!!!!!\n",
                                                 "WARNING: ExtrinsicData::read expected \"t\" and got \"R\"!!!!!\n"}));
  EXPECT_EQ(identity.getTranslation()[0], 0);
  EXPECT_EQ(identity.getRotation().w, 1);
  EXPECT_TRUE(identity.isValid());
  EXPECT_EQ(none, 0);
}

TEST(XMLSerialization, IntrinsicsLayoutAndRoundTrip) {
  const IntrinsicData intrinsics = sampleIntrinsics();
  const std::string text = document([&](XMLSupport& xml) { XMLSerialization::write(xml, intrinsics); });
  // The calibration error is written with 15 significant digits, the other values with ten
  // decimals in exponent form. That is why fx comes back as 1.123456789 below.
  EXPECT_NE(text.find("<E CalibrationError='0.123456789012346' calibrated='1'>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Image_Resolution h='480' w='640'/>"), std::string::npos);
  EXPECT_NE(text.find("<Normalized_Principal_Point cx='5.0000000000e-01' cy='5.0000000000e-01'/>"), std::string::npos);
  EXPECT_NE(text.find("<Normalized_Focal_Length_and_Skew fx='1.1234567890e+00' fy='1.4000000000e+00' "
                      "s='1.0000000000e-03'/>"),
            std::string::npos);
  EXPECT_NE(text.find("<Lens_Distortion k1="), std::string::npos);

  XMLSupport xml;
  openText(xml, text);
  ASSERT_TRUE(xml.enterChild("E"));
  IntrinsicData back;
  XMLSerialization::read(xml, back);
  EXPECT_EQ(xml.getElementName(), "E");
  EXPECT_TRUE(back.getCalibrated());
  EXPECT_EQ(back.getResolution(), Resolution(640, 480));
  EXPECT_DOUBLE_EQ(back.getFxNorm(), 1.123456789);
  EXPECT_EQ(back.getCalibrationError(), 0.123456789012346);
  EXPECT_EQ(back.getDistortionParameters().getK2(), -0.2);
}

// Rounded to 15 digits, the largest double becomes 1.79769313486232e+308, which lies just above
// the representable range. A plain conversion would overflow to infinity, so the reader has to
// bring it back to DBL_MAX.
TEST(XMLSerialization, UnsetCalibrationErrorSurvivesTheRoundTrip) {
  IntrinsicData intrinsics = sampleIntrinsics();
  intrinsics.setCalibrationError(DBL_MAX);
  const std::string text = document([&](XMLSupport& xml) { XMLSerialization::write(xml, intrinsics); });
  EXPECT_NE(text.find("CalibrationError='1.79769313486232e+308'"), std::string::npos);
  XMLSupport xml;
  openText(xml, text);
  xml.enterChild("E");
  IntrinsicData back;
  // Set to another value first, so that DBL_MAX can come from nothing but the read.
  back.setCalibrationError(1);
  XMLSerialization::read(xml, back);
  EXPECT_EQ(back.getCalibrationError(), DBL_MAX);
}

TEST(XMLSerialization, IntrinsicsChildrenInAnyOrder) {
  XMLSupport xml;
  // Unlike the transform's children, these are found by name. The focal length arrives before the
  // resolution here, yet fx must end up as 1.5 * 100 = 150, so pixel values have to reflect both.
  openText(xml,
           "<I calibrated='1'><Normalized_Focal_Length_and_Skew fx='1.5' fy='2' s='0'/>"
           "<Normalized_Principal_Point cx='0.25'/><Image_Resolution w='100' h='50'/></I>");
  IntrinsicData back;
  XMLSerialization::read(xml, back);
  EXPECT_EQ(back.getResolution(), Resolution(100, 50));
  EXPECT_EQ(back.getFxNorm(), 1.5);
  EXPECT_EQ(back.getCxNorm(), 0.25);
  EXPECT_EQ(back.getCyNorm(), 0.5);  // absent: kept
  EXPECT_DOUBLE_EQ(back.getFx(), 150);
}

TEST(XMLSerialization, CameraLayoutUnknownMembersAndEmptyElement) {
  Camera camera(sampleIntrinsics(), EuclideanTransform::identity());
  camera.setTimeStamp(2.5);
  const std::string text = document([&](XMLSupport& xml) { XMLSerialization::write(xml, camera); });
  EXPECT_NE(text.find("<IntrinsicDataPerspective CalibrationError="), std::string::npos);
  // The camera's time stamp is stored as attribute t of its extrinsic element.
  EXPECT_NE(text.find("<ExtrinsicData bUseQuaternion='1' calibrated='1' t='2.5'>"), std::string::npos);

  std::string withFoo = text;
  // An unknown child placed between the two known ones must cost one warning and no data: the pose
  // after it still has to be read.
  withFoo.insert(withFoo.find("<ExtrinsicData"), "<Foo/>");
  XMLSupport xml;
  openText(xml, withFoo);
  xml.enterChild("E");
  Camera back;
  LogCapture log;
  XMLSerialization::read(xml, back);
  EXPECT_EQ(log.lines, std::vector<std::string>{"WARNING: Camera::read unknown member \"Foo\"\n"});
  EXPECT_EQ(xml.getElementName(), "E");
  EXPECT_TRUE(back.getExtrinsicData().isValid());
  EXPECT_NEAR(back.getIntrinsicData().getFxNorm(), camera.getIntrinsicData().getFxNorm(), 1e-10);

  XMLSupport empty;
  openText(empty, "<E/>");
  Camera unchanged(sampleIntrinsics(), EuclideanTransform::identity());
  // An element without children changes nothing in the camera and must not move the reader off E.
  XMLSerialization::read(empty, unchanged);
  EXPECT_EQ(empty.getElementName(), "E");
  EXPECT_EQ(unchanged.getIntrinsicData(), sampleIntrinsics());
}

TEST(XMLSerialization, WriteToStringAndLegacyRead) {
  Named<kIntrinsicName> object;
  object.value = 0.5;
  const std::string text = XMLSerialization::writeToString(object);
  EXPECT_EQ(text, kDecl + "<Korvelle2 version='2.0'>\n  <IntrinsicDataPerspective v='0.5'/>\n</Korvelle2>");
  EXPECT_EQ(XMLSerialization::Legacy::read<Named<kIntrinsicName>>(text)->value, 0.5);
  // A document element without children is compared by its own name.
  EXPECT_EQ(XMLSerialization::Legacy::read<Named<kIntrinsicName>>("<IntrinsicDataPerspective v='2'/>")->value, 2);
  try {
    // The text is well formed but holds another registered type. That is reported with both names,
    // while malformed text further down gives a ParsingException.
    XMLSerialization::Legacy::read<Named<kIntrinsicName>>(XMLSerialization::writeToString(Named<kExtrinsicName>()));
    FAIL();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "XMLSerialization::Legacy::read: Expected type IntrinsicDataPerspective but got ExtrinsicData");
  }
  EXPECT_THROW(XMLSerialization::Legacy::read<Named<kIntrinsicName>>("<broken"), ParsingException);
}

TEST(XMLSerialization, ReadLegacyXMLFile) {
  // The process id in the folder name keeps test processes running at the same time apart.
  const auto folder = std::filesystem::temp_directory_path() / ("kwlegacy" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Named<kIntrinsicName> object;
  object.value = 4;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream((folder / "frame_0001_intrinsics.xml").string()) << XMLSerialization::writeToString(object);
  const std::string base = (folder / "frame_0001").string();
  // The path is put together as base, underscore, suffix and ".xml", here
  // frame_0001_intrinsics.xml.
  const auto found = XMLSerialization::readLegacyXMLFile<Named<kIntrinsicName>>(base, "intrinsics", "hint");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((*found)->value, 4);

  LogCapture log;
  // A missing file is an expected case: the result is empty, and the warning names the full path
  // followed by the caller's hint.
  EXPECT_FALSE(XMLSerialization::readLegacyXMLFile<Named<kIntrinsicName>>(base, "pose", "Using defaults.").has_value());
  EXPECT_EQ(log.lines, std::vector<std::string>{"WARNING: Did not find \"" + base + "_pose.xml\". Using defaults.\n"});
  std::filesystem::remove_all(folder);
}
