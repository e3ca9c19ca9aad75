/*
 * Checks the storable wrappers around intrinsics and around a whole camera. Objects are saved to
 * XML files or written to binary records, read into fresh objects and compared, and failed loads
 * are provoked to see what is reported. Time stamps and names get their own checks, because the
 * wrappers carry them beside the wrapped value and copying treats them differently.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "FileIO/KRVBinarySerializer.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

using KRV::Testing::CapturedLog;

using KRV::Testing::writeElement;

// Files are saved into a scratch folder of this process and test.
class CameraFiles : public Testing::ScratchFolderTest {
 protected:
  CameraFiles() : ScratchFolderTest("kw_camera_files_") {}
};

}  // namespace

TEST_F(CameraFiles, IntrinsicDataPerspectiveDefaultXmlTextAndFiles) {
  IntrinsicDataPerspective object;
  const std::string text = writeElement(object, "IntrinsicDataPerspective");
  // An uncalibrated default is still written in full. Its calibration error is the largest double,
  // shown with 15 significant digits.
  for (const char* expected :
       {"calibrated='0'", "CalibrationError='1.79769313486232e+308'", "<Image_Resolution h='480' w='640'/>",
        "<Normalized_Principal_Point cx='5.0000000000e-01' cy='5.0000000000e-01'/>",
        "<Normalized_Focal_Length_and_Skew fx='1.1400000000e+00' fy='1.5200000000e+00' s='0.0000000000e+00'/>",
        "k8='0.0000000000e+00'"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  const std::string path = file("intrinsics.xml");
  IntrinsicDataPerspective calibrated(640, 480, 1.1, 1.4, 0.49, 0.51, 0.001);
  // The value has more digits than the file keeps: 15 significant digits are written, so
  // 0.123456789012346 comes back.
  calibrated.setCalibrationError(0.123456789012345678);
  calibrated.setDistortionParameters({0.1, -0.2, 0.001, 0.002, 0.05, 0.01, 0.02, 0.03});
  ASSERT_TRUE(calibrated.save(path));
  IntrinsicDataPerspective loaded;
  ASSERT_TRUE(loaded.load(path));
  EXPECT_TRUE(loaded.getIntrinsicData().getCalibrated());
  EXPECT_NEAR(loaded.getIntrinsicData().getCalibrationError(), 0.123456789012346, 1e-15);
  EXPECT_NEAR(loaded.getIntrinsicData().getSkewNorm(), 0.001, 1e-13);
  EXPECT_NEAR(loaded.getDistortionParameters().getK6(), 0.03, 1e-12);

  CapturedLog log;
  IntrinsicDataPerspective other;
  ExtrinsicData pose;
  // Saving the pose to the same path replaces the intrinsics with a well-formed file of another
  // type. The load must then return false and log the absent tag.
  ASSERT_TRUE(pose.save(path));
  EXPECT_FALSE(other.load(path));
  EXPECT_NE(log.lines.find("IntrinsicDataPerspective::load no tag IntrinsicDataPerspective found in file"),
            std::string::npos);
  // A missing file takes the exception path inside load, which turns it into false and a log line.
  // Callers therefore have to check the result.
  EXPECT_FALSE(other.load(file("missing-intrinsics.xml")));
  EXPECT_NE(log.lines.find("IntrinsicDataPerspective::load exception occured while loading"), std::string::npos);
}

TEST(IntrinsicDataPerspective, BinaryRecordKeepsFiveCoefficients) {
  IntrinsicDataPerspective object(640, 480, 1.1, 1.4, 0.49, 0.51, 0.0);
  object.setDistortionParameters({0.1, -0.2, 0.001, 0.002, 0.05, 0.01, 0.02, 0.03});
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  // The exact size pins the record layout. XML keeps eight coefficients, but this record holds the
  // first five, so the last three read back as 0.
  EXPECT_EQ(out.getSize(), 125);
  BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  IntrinsicDataPerspective back;
  back.readBinary(in);
  EXPECT_EQ(back.getDistortionParameters(), LensDistortionPerspective(0.1, -0.2, 0.001, 0.002, 0.05, 0, 0, 0));
  EXPECT_TRUE(back.getIntrinsicData().getCalibrated());

  // The record starts with a 16-bit version. This one holds nothing but the version 3, which must
  // be refused by number before further fields are read.
  BinarySerializerOutputStream v3;
  v3.writeInt16(int16_t(3));
  BinarySerializerInputStream v3in;
  v3in.setData(v3.getData(), v3.getSize());
  try {
    back.readBinary(v3in);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("3"), std::string::npos);
  }
}

TEST(IntrinsicDataPerspective, AssignmentNamesAndTimeStamps) {
  IntrinsicData value(Resolution(640, 480), 1.1, 1.4, 0.5, 0.5, 0.0);
  value.setTimeStamp(12.5);
  IntrinsicDataPerspective assigned;
  // Assignment copies the value's time stamp into the DataBase part as well, while construction
  // leaves that part at 0. The wrapper's own getTimeStamp reports 12.5 after construction.
  assigned = value;
  EXPECT_EQ(assigned.DataBase::getTimeStamp(), 12.5);
  IntrinsicDataPerspective constructed(value);
  EXPECT_EQ(constructed.DataBase::getTimeStamp(), 0.0);
  EXPECT_EQ(constructed.getTimeStamp(), 12.5);
  // The clone comes back as a raw pointer that the caller owns, and its name is empty although its
  // contents compare equal.
  std::unique_ptr<IntrinsicDataPerspective> clone(constructed.clone());
  EXPECT_TRUE(clone->getName().empty());
  EXPECT_TRUE(*clone == constructed);
}

TEST_F(CameraFiles, CameraPerspectiveRecordsAndTimeStamps) {
  CameraPerspective object(IntrinsicData(Resolution(640, 480), 1.1, 1.4, 0.5, 0.5, 0.0),
                           EuclideanTransform(OXM::Math::VectorF<double, 3>(1, 2, 3), {}, true));
  object.setTimeStamp(5.0);
  EXPECT_EQ(object.getTimeStamp(), 5.0);
  // Setting the time on the wrapper must reach the camera inside it.
  EXPECT_EQ(object.getCamera().getTimeStamp(), 5.0);
  BinarySerializerOutputStream out;
  object.writeBinary(out);
  EXPECT_EQ(out.getSize(), 204);
  BinarySerializerInputStream in;
  in.setData(out.getData(), out.getSize());
  CameraPerspective back;
  back.readBinary(in);
  // The extra parentheses keep the macro from splitting its argument at the comma in the template
  // list.
  EXPECT_EQ(back.getCamera().getExtrinsicData().getTranslation(), (OXM::Math::VectorF<double, 3>(1, 2, 3)));

  const std::string path = file("camera.xml");
  ASSERT_TRUE(object.save(path));
  CameraPerspective loaded;
  ASSERT_TRUE(loaded.load(path));
  EXPECT_TRUE(loaded.getCamera().getIntrinsicData() == object.getCamera().getIntrinsicData());
  // Loading must leave the derived P up to date, not marked for a later refresh.
  EXPECT_FALSE(loaded.getCamera().isPStale());
  std::unique_ptr<CameraPerspective> clone(object.clone());
  EXPECT_TRUE(clone->getName().empty());
}
