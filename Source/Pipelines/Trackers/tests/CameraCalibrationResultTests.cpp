/*
 * Tests how a camera calibration result is built and how it reaches a database file.
 * makeCameraCalibrationResult turns two intrinsics records and a device into JSON with a
 * calibrated flag, writeCameraCalibrationResult takes that JSON together with a URI, and
 * CameraCalibrationDB reads the file back to judge what arrived. The write tests use a scratch
 * folder, and their error cases check the file as well as the exception, because a refused write
 * must neither create a file nor change an existing one. The application object is shared between
 * tests, so a database added to it has to be reset again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "Trackers/KRVCameraCalibrationResult.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

IntrinsicData calibratedIntrinsics(double error, double cxNorm = 0.5, double k1 = 0.0) {
  IntrinsicData i(Resolution(1280, 720), 1000.0 / 1280, 1000.0 / 720, cxNorm, 0.5, 0.0);
  i.setDistortionParameters(LensDistortionPerspective(k1, 0, 0, 0, 0, 0, 0, 0));
  i.calibrated(true);
  i.setCalibrationError(error);
  return i;
}

// Only the ID varies between callers; the remaining fields keep their defaults, which is why the
// result is expected to have an empty organization and no alternative IDs.
Pipeline::DeviceInfo device(const std::string& id) {
  Pipeline::DeviceInfo d;
  d.deviceID = id;
  d.cameraName = "Front";
  return d;
}

class CalibrationResultFiles : public Testing::ScratchFolderTest {
 protected:
  CalibrationResultFiles() : ScratchFolderTest("kw_calibresult_") {}
  // The same file is reached in two ways: through this URI by the code under test, and through dir
  // / name by the direct file checks.
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }
};

// Takes the calibration as any JSON value, so the error tests can pass a text or a damaged result
// through the same path as a good one.
Json::Value writeParams(const std::string& uri, const Json::Value& calibration) {
  Json::Value p(Json::objectValue);
  p["uri"] = uri;
  p["calibration"] = calibration;
  return p;
}

}  // namespace

TEST(CameraCalibrationResult, MembersInOrderAndPlausibility) {
  // The two records differ in error and k1, so a swap of intrinsics and intrinsicsDist would show
  // up in the checks below.
  const Json::Value r = makeCameraCalibrationResult(calibratedIntrinsics(0.3), calibratedIntrinsics(0.2, 0.5, -0.25),
                                                    device("cam-1"));
  const std::vector<std::string> expected{"intrinsics", "intrinsicsDist", "calibrated", "type", "version",
                                          "timestamp", "deviceID", "cameraName", "organization",
                                          "alternativeDeviceIDs"};
  // The equal count together with the isMember loop rules out both missing and additional members.
  // The order in the list is not compared.
  ASSERT_EQ(r.getMemberNames().size(), expected.size());
  for (const std::string& key : expected) EXPECT_TRUE(r.isMember(key)) << key;
  EXPECT_TRUE(r["calibrated"].asBool());
  EXPECT_EQ(r["type"].asString(), "kwSDKCameraCalibration");
  EXPECT_EQ(r["version"].asInt(), 1);
  EXPECT_GT(r["timestamp"].asDouble(), 0.0);
  EXPECT_EQ(r["deviceID"].asString(), "cam-1");
  EXPECT_EQ(r["cameraName"].asString(), "Front");
  EXPECT_EQ(r["organization"].asString(), "");
  EXPECT_TRUE(r["alternativeDeviceIDs"].isArray() && r["alternativeDeviceIDs"].empty());
  // The first argument must arrive under intrinsics, in the form the shared JSON conversion gives
  // it; the k1 check after it ties the second argument to intrinsicsDist.
  EXPECT_EQ(r["intrinsics"], JsonUtils::intrinsicsToJson(calibratedIntrinsics(0.3)));
  EXPECT_DOUBLE_EQ(r["intrinsicsDist"]["k1"].asDouble(), -0.25);

  // Either record implausible: not calibrated.
  struct Case {
    const char* name;
    IntrinsicData second;
  };
  // Has a good error and a good principal point, so the cleared flag alone must make the result
  // count as not calibrated.
  IntrinsicData notCalibrated = calibratedIntrinsics(0.3);
  notCalibrated.calibrated(false);
  // The first record stays good throughout, so each refusal comes from the second. An error of
  // 0.025 is still too small to be believed, and a principal point at 0.91 of the width lies too
  // far from the middle.
  for (const Case& c : {Case{"error 0.025", calibratedIntrinsics(0.025)}, Case{"error 0", calibratedIntrinsics(0.0)},
                        Case{"principal point off", calibratedIntrinsics(0.3, 0.91)},
                        Case{"not calibrated", notCalibrated}})
    EXPECT_FALSE(makeCameraCalibrationResult(calibratedIntrinsics(0.3), c.second, device("x"))["calibrated"].asBool())
        << c.name;
  // The accepted side of the same limits: 0.026 passes where 0.025 failed, and 0.89 passes where
  // 0.91 failed. Moving either limit past these values breaks one of the two checks.
  EXPECT_TRUE(makeCameraCalibrationResult(calibratedIntrinsics(0.026), calibratedIntrinsics(0.3, 0.89), device("x"))
                  ["calibrated"]
                      .asBool());
  EXPECT_EQ(Pipeline::DeviceInfo().deviceID, "Unknown");
  EXPECT_EQ(AbstractApplication::the()->getOrganizationName(), "");
}

TEST_F(CalibrationResultFiles, WriteCreatesUpdatesAndRefuses) {
  const std::string db = uri("sub/calib.json");
  const Json::Value good =
      makeCameraCalibrationResult(calibratedIntrinsics(0.3), calibratedIntrinsics(0.2), device("cam-1"));

  // A failed calibration creates no file.
  Json::Value failed = good;
  // Everything else stays valid, so the refusal can only come from the flag.
  failed["calibrated"] = false;
  try {
    writeCameraCalibrationResult(writeParams(db, failed));
    // FAIL records the failure and returns from the test; it throws nothing, so the handler below
    // cannot swallow it.
    FAIL() << "no exception";
  } catch (const CommandInternalProblem& e) {
    EXPECT_EQ(e.code, 702);
    EXPECT_NE(std::string(e.what()).find("A failed calibration cannot be written to " + db), std::string::npos);
  }
  // The refusal has to come before the file is opened for writing, otherwise an empty or partial
  // database would remain here.
  EXPECT_FALSE(std::filesystem::exists(dir / "sub/calib.json"));

  // Written twice under one device ID, beside another device: two entries.
  writeCameraCalibrationResult(writeParams(db, good));
  // The second write under cam-1 must replace the entry of the first. Appending would give three
  // entries after cam-2 is added, not two.
  writeCameraCalibrationResult(writeParams(db, good));
  writeCameraCalibrationResult(
      writeParams(db, makeCameraCalibrationResult(calibratedIntrinsics(0.4), calibratedIntrinsics(0.3),
                                                  device("cam-2"))));
  CameraCalibrationDB read;
  // loadFile returns the issues it met, so an empty list means that the written file was read
  // without complaint.
  EXPECT_TRUE(CameraCalibrationDB::loadFile(read, db).empty());
  EXPECT_EQ(read.entries().size(), 2u);
  EXPECT_TRUE(CameraCalibrationDB::contains(read, "cam-1"));
  // An ID in UTF-8 beyond ASCII is kept as it is.
  const std::string utf8Id = "Kamera-\xc3\xa4\xe2\x82\xac\xf0\x9f\x93\xb7";
  // The ID contains sequences of two, three and four bytes, so a check that accepts only the
  // shorter forms would fail here.
  writeCameraCalibrationResult(
      writeParams(uri("utf8.json"), makeCameraCalibrationResult(calibratedIntrinsics(0.4), calibratedIntrinsics(0.3),
                                                                device(utf8Id))));
  CameraCalibrationDB utf8;
  EXPECT_TRUE(CameraCalibrationDB::loadFile(utf8, uri("utf8.json")).empty());
  EXPECT_TRUE(CameraCalibrationDB::contains(utf8, utf8Id));
  EXPECT_TRUE(AbstractApplication::the()->addCameraCalibrationDB(db));
  // The application outlives this test. Without the reset the entries of cam-1 and cam-2 would
  // still be registered when a later test runs.
  AbstractApplication::the()->resetCameraCalibrationDB();

  // Entries the database refuses: 702 with its text, the file unchanged.
  std::ifstream before(dir / "sub/calib.json");
  // Keeps the complete text for the comparison at the end. The parentheses around the first
  // iterator are needed, since without them the line would declare a function.
  const std::string text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  struct Case {
    const char* key;
    Json::Value value;
    const char* message;
  };
  // IDs that are no UTF-8 would come back from the JSON file with their
  // bytes replaced, and never be found again under the camera's ID.
  Json::Value alternativeNoUtf8(Json::arrayValue);
  alternativeNoUtf8.append("alt-1");
  // The first alternative is valid and only the second is broken, a lead byte followed by a plain
  // character, so checking just the first element would not be enough.
  alternativeNoUtf8.append("alt-\xc3(");
  // The broken device IDs fail in different ways: a byte that never occurs in UTF-8, an encoded
  // surrogate, and an overlong two-byte form. A check that looks only at lead bytes and
  // continuation bytes would let the surrogate through.
  for (const Case& c : {Case{"type", "other", "Unsupported type value"}, Case{"version", 7, "Wrong version number"},
                        Case{"deviceID", "", "Invalid deviceID"}, Case{"deviceID", "cam-\xff", "Invalid deviceID"},
                        Case{"deviceID", "cam-\xed\xa0\x80", "Invalid deviceID"},
                        Case{"deviceID", "cam-\xc0\xaf", "Invalid deviceID"},
                        Case{"alternativeDeviceIDs", alternativeNoUtf8, "Invalid deviceID"}}) {
    // A fresh copy for each case, so that exactly one member is wrong and the message can be
    // traced to it.
    Json::Value bad = good;
    bad[c.key] = c.value;
    try {
      writeCameraCalibrationResult(writeParams(db, bad));
      // ADD_FAILURE lets the loop go on, so the remaining cases are still tried after one that was
      // wrongly accepted.
      ADD_FAILURE() << c.key;
    } catch (const CommandInternalProblem& e) {
      EXPECT_EQ(e.code, 702) << c.key;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.key << ": " << e.what();
    }
  }
  // Opened only after all refused writes, so the comparison sees what they left on disk.
  std::ifstream after(dir / "sub/calib.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), text);
}

TEST_F(CalibrationResultFiles, WriteParameterAndFileErrors) {
  const Json::Value good =
      makeCameraCalibrationResult(calibratedIntrinsics(0.3), calibratedIntrinsics(0.2), device("cam-1"));
  // A file that is no JSON: issue 11 naming the URI, the file kept.
  const std::string notJson = write("notjson.json", "{ not json");
  try {
    writeCameraCalibrationResult(writeParams(notJson, good));
    FAIL() << "no exception";
  } catch (const IssueException& e) {
    // Unlike the refusals with 702, an unreadable target is reported as an IssueException whose
    // info carries the URI, so the caller can tell which file is meant.
    EXPECT_EQ(e.code, 11);
    EXPECT_EQ(e.info, notJson);
  }
  std::ifstream kept(dir / "notjson.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), "{ not json");

  Json::Value noUri(Json::objectValue);
  noUri["calibration"] = good;
  // A missing uri is reported with the same exception type as one of the wrong type; the template
  // argument names the type that was expected.
  EXPECT_THROW(writeCameraCalibrationResult(noUri), ParameterWrongType<std::string>);
  EXPECT_THROW(writeCameraCalibrationResult(writeParams(uri("a.json"), Json::Value("text"))),
               ParameterWrongType<Json::Value>);
  // Neither an empty array nor a text may be converted silently to true or false, because this
  // flag decides whether anything is written.
  for (const Json::Value& flag : {Json::Value(Json::arrayValue), Json::Value("Gront")}) {
    Json::Value badFlag = good;
    badFlag["calibrated"] = flag;
    EXPECT_THROW(writeCameraCalibrationResult(writeParams(uri("a.json"), badFlag)), ParameterWrongType<bool>)
        << flag.toStyledString();
  }
  // The wrong calibration and both wrong flags were aimed at this file, so one check covers all
  // three.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.json"));
}

// A database file as the calibration node wrote it before its corners were
// moved into the SDK's pixel convention (its principal point half a pixel
// smaller than the SDK's convention would give): it reads as it always did,
// number for number, and keeps them when another camera's result is
// written into it.
TEST_F(CalibrationResultFiles, AnEarlierFileReadsBackUnchanged) {
  // The stored principal points are fractions of the image size: 0.499609375 * 1280 is column
  // 639.5 and 0.499305556 * 720 is row 359.5, half a pixel below 640 and 360. Any conversion on
  // reading or writing would change these numbers.
  const std::string earlier = R"([
  {
    "alternativeDeviceIDs" : [],
    "calibrated" : true,
    "cameraName" : "Front",
    "deviceID" : "earlier-cam",
    "intrinsics" : {"calibrationError" : 0.031, "cx" : 0.49960937500000002, "cy" : 0.49930555555555556,
                    "fx" : 0.78125, "fy" : 1.3888888888888888, "height" : 720, "k1" : 0, "k2" : 0, "k3" : 0,
                    "k4" : 0, "k5" : 0, "k6" : 0, "k7" : 0, "k8" : 0, "quality" : 0, "s" : 0, "width" : 1280},
    "intrinsicsDist" : {"calibrationError" : 0.029, "cx" : 0.49961328125, "cy" : 0.49931111111111111,
                        "fx" : 0.78131249999999997, "fy" : 1.3889999999999999, "height" : 720, "k1" : -0.25,
                        "k2" : 0.080000000000000002, "k3" : 0.00080000000000000004, "k4" : -0.00050000000000000001,
                        "k5" : 0, "k6" : 0, "k7" : 0, "k8" : 0, "quality" : 0, "s" : 0, "width" : 1280},
    "organization" : "",
    "type" : "kwSDKCameraCalibration",
    "version" : 2
  }
])";
  const std::string file = uri("earlier.json");
  {
    std::ofstream out((dir / "earlier.json").string());
    out << earlier;
  }
  // Parsed from the same text the file holds, so the comparisons below can demand exact equality
  // instead of a tolerance.
  const Json::Value stored = JsonUtils::parse(earlier)[0];
  // Run once on the file as it was and once after another camera was added. The ASSERT inside
  // leaves only this lambda, not the test.
  auto expectAsStored = [&](const CameraCalibrationDB& db) {
    ASSERT_TRUE(CameraCalibrationDB::contains(db, "earlier-cam"));
    const CameraCalibrationEntry entry = CameraCalibrationDB::get(db, "earlier-cam");
    for (const auto& [key, intrinsics] :
         {std::pair<std::string, IntrinsicData>{"intrinsics", entry.intrinsics}, {"intrinsicsDist", entry.intrinsicsDist}}) {
      // The same checks run for both records, so the trace adds to a failure message which of them
      // is meant.
      SCOPED_TRACE(key);
      const Json::Value& s = stored[key];
      EXPECT_EQ(intrinsics.getCxNorm(), s["cx"].asDouble());
      EXPECT_EQ(intrinsics.getCyNorm(), s["cy"].asDouble());
      EXPECT_EQ(intrinsics.getFxNorm(), s["fx"].asDouble());
      EXPECT_EQ(intrinsics.getFyNorm(), s["fy"].asDouble());
      EXPECT_EQ(intrinsics.getCalibrationError(), s["calibrationError"].asDouble());
      const auto& k = intrinsics.getDistortionParameters().getCoefficients();
      // The JSON keys count from 1 and the coefficients from 0, so k[0] is compared with k1 and
      // k[3] with k4.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(k[size_t(i)], s["k" + std::to_string(i + 1)].asDouble());
    }
  };
  CameraCalibrationDB db;
  EXPECT_TRUE(CameraCalibrationDB::loadFile(db, file).empty());
  expectAsStored(db);

  // Adding new-cam makes the writer load and store the whole database, so the older entry passes
  // through reading and writing once more.
  writeCameraCalibrationResult(writeParams(
      file, makeCameraCalibrationResult(calibratedIntrinsics(0.3), calibratedIntrinsics(0.2), device("new-cam"))));
  CameraCalibrationDB again;
  EXPECT_TRUE(CameraCalibrationDB::loadFile(again, file).empty());
  EXPECT_TRUE(CameraCalibrationDB::contains(again, "new-cam"));
  expectAsStored(again);
}
