/*
 * Checks how camera calibrations are read from JSON files, looked up, merged from several
 * databases and written back. Helper functions build the JSON text, the fixture writes it to a
 * scratch folder, and the resulting URI goes to the database or to the calibration service.
 * Problems surface in three ways that the tests keep apart: an IssueException when a file is
 * refused, an entry in the returned issue list when loading goes on, and a log line alone for
 * small defects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <json/json.h>
#include <unistd.h>

#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "ApplicationFramework/KRVCameraCalibrationService.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

// The tests use the base class's scratch folder, its write helper, which returns a URI to load,
// and its captured log text.
class CalibrationFiles : public Testing::ScratchFolderTest {
 protected:
  CalibrationFiles() : ScratchFolderTest("kw_calib_") {}
};

// The focal lengths differ from each other, as do k3 and k4, so that a swap of axes or
// coefficients shows in the results. The principal point can be set for the same reason.
std::string intrinsics(int width, int height, double cx = 0.5, double cy = 0.5) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
         ",\"fx\":1.1,\"fy\":1.5,\"s\":0,\"cx\":" + std::to_string(cx) + ",\"cy\":" + std::to_string(cy) +
         ",\"k1\":0.1,\"k2\":0,\"k3\":0.01,\"k4\":0.02,\"k5\":0}";
}

// The extra text is pasted behind the last member, so it must start with a comma. Both intrinsics
// members get the same values.
std::string entry(const std::string& id, const std::string& extra = "", int version = 2,
                  const std::string& intr = intrinsics(640, 480)) {
  return "{\"type\":\"kwSDKCameraCalibration\",\"version\":" + std::to_string(version) + ",\"deviceID\":\"" + id +
         "\",\"calibrated\":true,\"intrinsics\":" + intr + ",\"intrinsicsDist\":" + intr + extra + "}";
}

// An index past the end throws instead of reading outside the list, so a missing issue fails the
// test cleanly.
int issueCode(const InitIssueList& issues, size_t i) { return issues.issues().at(i).getCode(); }

TEST_F(CalibrationFiles, BuiltInDatabaseLoadsWithoutIssues) {
  CameraCalibrationDB db;
  InitIssueList issues = CameraCalibrationDB::loadFile(db, "tracking-devices:/MainDevices.json");
  EXPECT_TRUE(issues.empty());
  // The entries also hold alternative IDs, so their number may exceed the 97 calibrations; the
  // written JSON has one element per calibration and must match exactly.
  EXPECT_GE(db.entries().size(), 97u);
  EXPECT_TRUE(CameraCalibrationDB::contains(db, "SMA520F_back_0"));
  EXPECT_EQ(CameraCalibrationDB::toJson(db).size(), 97u);
}

TEST_F(CalibrationFiles, LookupByAlternativeIDs) {
  CameraCalibrationDB db;
  const std::string uri = write("db.json", "[" + entry("main", ",\"alternativeDeviceIDs\":[5,\"alt\"],\"cameraName\":\"Cam\"") + "]");
  EXPECT_TRUE(CameraCalibrationDB::loadFile(db, uri).empty());
  // The number 5 is no valid ID: it is skipped with a log line, while the issue list stays empty
  // and "alt" is still taken.
  EXPECT_NE(logText().find("WARNING: Device main contains invalid entry in alternativeDeviceIDs.\n"), std::string::npos);
  EXPECT_EQ(CameraCalibrationDB::get(db, "alt").deviceID, "main");
  EXPECT_EQ(CameraCalibrationDB::get(db, "main").cameraName, "Cam");
  // One calibration is stored under two keys, "main" and "alt", and either key returns the entry
  // whose deviceID is "main".
  EXPECT_EQ(db.entries().size(), 2u);
  EXPECT_THROW(CameraCalibrationDB::get(db, "other"), std::out_of_range);
}

TEST_F(CalibrationFiles, LegacyPortraitCalibrationIsRotated) {
  CameraCalibrationDB db;
  // Only the version differs in kind: the version 1 entry in portrait format is rotated to
  // landscape, and its original is kept under the ID with "-portrait" added. The version 2 entry
  // of the same size stays as it is.
  const std::string uri = write("db.json", "[" + entry("phone", "", 1, intrinsics(480, 640, 0.4, 0.3)) + "," +
                                               entry("tablet", "", 2, intrinsics(480, 640)) + "]");
  EXPECT_TRUE(CameraCalibrationDB::loadFile(db, uri).empty());
  const auto portrait = CameraCalibrationDB::get(db, "phone-portrait").intrinsics;
  EXPECT_EQ(portrait.getWidth(), 480u);
  EXPECT_EQ(portrait.getHeight(), 640u);
  const auto rotated = CameraCalibrationDB::get(db, "phone").intrinsics;
  EXPECT_EQ(rotated.getWidth(), 640u);
  EXPECT_EQ(rotated.getHeight(), 480u);
  // Turning the image by a quarter swaps the axes: the new cx is 1 - 0.3 = 0.7, the new cy is the
  // old cx of 0.4, and the focal lengths 1.1 and 1.5 trade places. The tangential terms 0.01 and
  // 0.02 trade places as well, and one changes its sign.
  EXPECT_DOUBLE_EQ(rotated.getCxNorm(), 1.0 - 0.3);
  EXPECT_DOUBLE_EQ(rotated.getCyNorm(), 0.4);
  EXPECT_DOUBLE_EQ(rotated.getFxNorm(), 1.5);
  EXPECT_DOUBLE_EQ(rotated.getFyNorm(), 1.1);
  EXPECT_DOUBLE_EQ(rotated.getDistortionParameters().getP1(), 0.02);
  EXPECT_DOUBLE_EQ(rotated.getDistortionParameters().getP2(), -0.01);
  EXPECT_FALSE(CameraCalibrationDB::contains(db, "tablet-portrait"));
  EXPECT_EQ(CameraCalibrationDB::get(db, "tablet").intrinsics.getWidth(), 480u);
}

TEST_F(CalibrationFiles, ErrorsAndWarnings) {
  struct Case {
    std::string text;
    int code;
    std::string message;
  };
  // Code 11 stands for text that is no JSON, code 12 for JSON that is no valid calibration. An
  // empty message skips the comparison, since the parser's wording is not fixed here. The "x" at
  // the end of a message is the device ID, appended without a space.
  const Case cases[] = {
      {"{}", 12, "calibrations is no array"},
      {"[", 11, ""},
      {"[" + entry("a", "", 3) + "]", 12, "Wrong version number"},
      {"[{\"type\":\"other\"}]", 12, "Unsupported type value"},
      {"[" + entry("") + "]", 12, "Invalid deviceID"},
      {"[{\"type\":\"kwSDKCameraCalibration\",\"version\":2,\"deviceID\":\"x\",\"calibrated\":false}]", 12,
       "Device is not calibrated"},
      {"[{\"type\":\"kwSDKCameraCalibration\",\"version\":2,\"deviceID\":\"x\",\"calibrated\":true,\"intrinsics\":{}}]",
       12, "Invalid parameter \"intrinsics\"x"},
  };
  for (const auto& c : cases) {
    CameraCalibrationDB db;
    const std::string uri = write("bad.json", c.text);
    try {
      CameraCalibrationDB::loadFile(db, uri);
      // Reached only when the load did not throw, so a file that is wrongly accepted fails the
      // test.
      ADD_FAILURE() << c.text;
    } catch (const IssueException& e) {
      EXPECT_EQ(e.code, c.code) << c.text;
      EXPECT_EQ(e.info, uri);
      if (!c.message.empty()) EXPECT_EQ(e.message, c.message);
    }
  }
  // Values that pass the member checks but cannot be converted make the
  // calibration invalid as well (code 12, naming the member and the device).
  struct BadMember {
    std::string object, key;
    Json::Value value;
    std::string message;
  };
  Json::Value objectValue(Json::objectValue);
  const BadMember badMembers[] = {
      {"intrinsics", "width", 640.5, "Invalid parameter \"intrinsics\"x"},
      {"intrinsics", "height", -480, "Invalid parameter \"intrinsics\"x"},
      {"intrinsicsDist", "calibrationError", "abc", "Invalid parameter \"intrinsicsDist\"x"},
      {"intrinsicsDist", "k6", objectValue, "Invalid parameter \"intrinsicsDist\"x"},
      {"", "organization", objectValue, "Invalid parameter \"organization\"x"},
      {"", "cameraName", objectValue, "Invalid parameter \"cameraName\"x"},
  };
  // Each case starts from a valid entry and changes one member, so only that member can cause the
  // refusal. An empty object name means a member of the calibration itself.
  for (const auto& b : badMembers) {
    Json::Value calibration;
    ASSERT_TRUE(Json::Reader().parse(entry("x"), calibration));
    (b.object.empty() ? calibration : calibration[b.object])[b.key] = b.value;
    Json::Value file(Json::arrayValue);
    file.append(calibration);
    CameraCalibrationDB db;
    const std::string uri = write("member.json", file.toStyledString());
    try {
      CameraCalibrationDB::loadFile(db, uri);
      ADD_FAILURE() << b.object << "." << b.key;
    } catch (const IssueException& e) {
      EXPECT_EQ(e.code, 12) << b.key;
      EXPECT_EQ(e.message, b.message);
      EXPECT_EQ(e.info, uri);
    }
    // A refused calibration must leave nothing behind under its ID.
    EXPECT_FALSE(CameraCalibrationDB::contains(db, "x"));
  }
  // A version given as text is converted with a warning.
  CameraCalibrationDB db;
  // The search text "version":2 with its quotes is 11 characters long, which is the length
  // replaced. Both calls of the helper build the same string, so the position found in one holds
  // for the other.
  EXPECT_TRUE(CameraCalibrationDB::loadFile(db, write("text.json", "[" + entry("v", "").replace(
      entry("v", "").find("\"version\":2"), 11, "\"version\":\"2\"") + "]")).empty());
  EXPECT_TRUE(CameraCalibrationDB::contains(db, "v"));
  // A missing file is a warning.
  InitIssueList missing = CameraCalibrationDB::loadFile(db, "file:" + (dir / "none.json").string());
  ASSERT_EQ(missing.issues().size(), 1u);
  EXPECT_EQ(issueCode(missing, 0), 10);
  // A skew that is no number names "s (skew)".
  Json::Value bad;
  Json::Reader().parse(intrinsics(640, 480), bad);
  bad["s"] = "0";
  EXPECT_FALSE(isValidIntrinsicJson(bad));
  EXPECT_NE(logText().find("ERROR: isValidIntrinsicJson: s (skew) not a number\n"), std::string::npos);
  EXPECT_FALSE(isValidIntrinsicJson(Json::Value(3)));
}

TEST_F(CalibrationFiles, ReplacedIDsAndAddedDatabases) {
  const std::string first = write("a.json", "[" + entry("dev", ",\"alternativeDeviceIDs\":[\"alt\"]") + "]");
  const std::string second =
      write("b.json", "[" + entry("dev", ",\"cameraName\":\"second\"") + "," + entry("other", ",\"alternativeDeviceIDs\":[\"alt\"]") + "]");
  CameraCalibrationService service(first);
  // The constructor only notes the URI; nothing can be found until reload has run.
  EXPECT_FALSE(service.getIntrinsic("dev", 0));
  EXPECT_TRUE(service.addDatabase(second));
  EXPECT_FALSE(service.addDatabase(second));
  // Databases load in order and later ones win. The second "dev" replaces the first (code 13), and
  // "other" claims the alternative ID "alt" that is already taken (code 14, with both IDs in the
  // info).
  InitIssueList issues = service.reload();
  ASSERT_EQ(issues.issues().size(), 2u);
  EXPECT_EQ(issueCode(issues, 0), 13);
  EXPECT_EQ(issues.issues()[0].getInfo(), "dev");
  EXPECT_EQ(issueCode(issues, 1), 14);
  EXPECT_EQ(issues.issues()[1].getInfo(), "alt-other");
  EXPECT_EQ(CameraCalibrationDB::get(service.getDatabase(), "dev").cameraName, "second");
  EXPECT_TRUE(service.getIntrinsic("alt", 1));
  EXPECT_FALSE(service.getIntrinsic("alt", 2));

  // The default URI added by the host keeps the host's position.
  CameraCalibrationService ordered(first);
  ordered.addDatabase(second);
  // The first file is now loaded after the second, so its "dev" wins, and that one has no camera
  // name. Were it still loaded first, the name would be "second".
  ordered.addDatabase(first);
  ordered.reload();
  EXPECT_EQ(CameraCalibrationDB::get(ordered.getDatabase(), "dev").cameraName, "");
  ordered.clearAddedDatabases();
  EXPECT_TRUE(ordered.getAddedDatabaseURIs().empty());
}

TEST_F(CalibrationFiles, WriteAndReadBack) {
  CameraCalibrationDB db;
  CameraCalibrationDB::loadFile(
      db, write("in.json", "[" + entry("b", ",\"alternativeDeviceIDs\":[\"a\",\"c\"],\"organization\":\"O\"") + "," +
                               entry("z") + "]"));
  // The test does not create the folder "sub"; saving has to do that.
  const std::string out = "file:" + (dir / "sub" / "out.json").string();
  CameraCalibrationDB::saveFile(db, out);
  std::ifstream in(dir / "sub" / "out.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\t\"version\" : 2"), std::string::npos);
  Json::Value written;
  ASSERT_TRUE(Json::Reader().parse(text, written));
  // Four IDs (b, a, c and z) lead to two calibrations, and each is written once, with its
  // alternative IDs inside.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["deviceID"].asString(), "b");
  EXPECT_TRUE(written[0]["calibrated"].asBool());
  CameraCalibrationDB again;
  EXPECT_TRUE(CameraCalibrationDB::loadFile(again, out).empty());
  // Reading back must restore every key, the alternative ones included, not just the two
  // calibrations.
  ASSERT_EQ(again.entries().size(), db.entries().size());
  for (const auto& [id, e] : db.entries()) {
    const auto other = CameraCalibrationDB::get(again, id);
    EXPECT_EQ(other.deviceID, e.deviceID);
    EXPECT_EQ(other.alternativeDeviceIDs, e.alternativeDeviceIDs);
    EXPECT_EQ(other.organization, e.organization);
    // The tolerance leaves room for rounding when the number passes through text.
    EXPECT_NEAR(other.intrinsics.getFxNorm(), e.intrinsics.getFxNorm(), 1e-12);
  }
}

}  // namespace
