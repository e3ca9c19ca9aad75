// The files built into the SDK: names, counts, decoded bytes equal to the
// files under resources/, the calibration database's structure and the
// calibration-cube descriptions' fixed facts.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"

namespace fs = std::filesystem;

namespace {

// The path comes from a macro set by the build, so the tests need the source tree's resources at
// run time.
const fs::path kResourceDir = KW_RESOURCE_DIR;

// Binary mode prevents newline translation, which would break the byte comparison on Windows. A
// file that can't be opened yields an empty string instead of an error, so callers have to treat
// empty as suspicious.
std::string readDisk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string readVFS(const std::string& uri, bool* ok) { return KRV::getVFSContext()->getResource(VFS::URI(uri))->getData(ok); }

// A scheme that is missing or isn't a memory scheme makes the cast return null and the result
// empty, which the caller sees as a wrong count.
std::vector<std::string> schemeNames(const std::string& scheme) {
  auto mem = std::dynamic_pointer_cast<VFS::MemScheme>(KRV::getVFSContext()->getScheme(scheme));
  return mem ? mem->getNames() : std::vector<std::string>();
}

// Every file below resources/<scheme>, as '/'-separated names.
std::vector<std::string> filesOnDisk(const std::string& scheme) {
  std::vector<std::string> names;
  const fs::path root = kResourceDir / scheme;
  // Directory iteration has no specified order, hence the sort below. generic_string() gives '/'
  // on Windows too, which matches the embedded names.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), root).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// The fixed counts catch a file that was added to or removed from both the table and the disk,
// which the comparison of the two lists alone would accept. A deliberate change to the resources
// therefore needs a new count here.
TEST(EmbeddedResourcesTest, EveryFileIsEmbeddedAndDecodesToItsBytes) {
  const std::pair<const char*, std::size_t> schemes[] = {{"tracking-devices", 12}, {"tracking-pipelines", 30}};
  for (const auto& [scheme, count] : schemes) {
    SCOPED_TRACE(scheme);
    const std::vector<std::string> names = schemeNames(scheme);
    EXPECT_EQ(names.size(), count);
    // Compares order as well as content: filesOnDisk is sorted, so the scheme has to list its
    // names in sorted order.
    EXPECT_EQ(names, filesOnDisk(scheme));
    for (const std::string& name : names) {
      bool ok = false;
      const std::string bytes = readVFS(std::string(scheme) + ":" + name, &ok);
      EXPECT_TRUE(ok) << name;
      EXPECT_EQ(bytes, readDisk(kResourceDir / scheme / name)) << name;
      // Needed besides the comparison above, because an unreadable file on disk reads as empty and
      // would equal empty embedded data.
      EXPECT_FALSE(bytes.empty()) << name;
    }
  }
}

// The names of one set(...) list of the build's resource table, in order.
std::vector<std::string> tableOrder(const std::string& variable) {
  // With "set(X a b)" the text is cut to "set(X a b", the first word "set(X" is dropped and {a, b}
  // remains. Names must contain neither blanks nor ')'. If the variable isn't found, start is npos
  // and substr throws std::out_of_range, which fails the test.
  const std::string text = readDisk(kResourceDir / "KwResources.cmake");
  const std::size_t start = text.find("set(" + variable);
  const std::size_t end = text.find(')', start);
  std::istringstream in(text.substr(start, end - start));
  std::vector<std::string> names;
  std::string word;
  in >> word;  // "set(" followed by the variable
  while (in >> word) names.push_back(word);
  return names;
}

// Checks the sequence in the build's table, which the sorted comparison of the previous test can't
// see. Adding, removing or moving an entry means editing these lists in step with
// KwResources.cmake.
TEST(EmbeddedResourcesTest, ResourcesAreAddedInTableOrder) {
  const std::vector<std::string> devices{
      "DeviceUEyeCameraMultiView_v1/DeviceUEyeCameraMultiView.kwt", "DeviceUEyeCameraMultiView_v1/APTemplate_VideoSource.kwt",
      "DeviceCamera_v1/DeviceCamera.kwt", "DeviceCamera_v1/VideoSource_Linux.kwt", "DeviceCamera_v1/VideoSource_Windows.kwt",
      "DeviceCamera_v1/VideoSource_iOS.kwt", "DeviceCamera_v1/VideoSource_Android.kwt", "DeviceCamera_v1/VideoSource_MacOS.kwt",
      "DeviceCamera_v1/VideoSource_HoloLens.kwt", "DeviceAzureKinect_v1/DeviceAzureKinect.kwt",
      "DeviceAzureKinect_v1/APTemplate_VideoSource.kwt", "MainDevices.json"};
  EXPECT_EQ(tableOrder("KW_TRACKING_DEVICES_RESOURCES"), devices);
  // The list is put together from 7 names here, 20 cube files and 3 closing templates, which makes
  // the 30 entries expected of this scheme above.
  std::vector<std::string> pipelines{
      "CameraCalibration_v1/APTemplate_CameraCalibration.kwt", "CameraCalibration_v1/DSTemplate_CameraCalibration.kwt",
      "CameraCalibration_v1/CameraCalibration.kwt", "CalibrationCubeReconstruction_v1/CalibrationCubeReconstruction.kwt",
      "MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt", "MultiMarkerSLAM_v1/DSTemplate_MultiMarkerSLAM.kwt",
      "MultiMarkerSLAM_v1/APTemplate_MultiMarkerSLAM.kwt"};
  for (const char* serial : {"0005_40_49", "0001_16201814", "0007_15_24", "0011_0515253545", "A3_5x5", "0002_10_19",
                             "Omvard_01", "0010_0010203040", "0012_0204", "Omvard_02", "0013_0313233343", "0006_05_14",
                             "0002_26202224", "0009_35_44", "0013_0919293948", "0008_25_34", "0003_20_29", "A4_2x2",
                             "0001_00_2x2", "0001_00_09"})
    pipelines.push_back(std::string("MultiViewCubeCalibration_v1/CalibrationCubes/Cube_") + serial + ".xml");
  for (const char* name : {"APTemplate_VisualOutput.kwt", "DSTemplate.kwt", "MultiViewCubeCalibration.kwt"})
    pipelines.push_back(std::string("MultiViewCubeCalibration_v1/") + name);
  EXPECT_EQ(tableOrder("KW_TRACKING_PIPELINES_RESOURCES"), pipelines);
}

// Pins the lookup rules: one slash after the colon is optional, the scheme name ignores case, and
// the file name does not.
TEST(EmbeddedResourcesTest, NamesAreExactAndSchemesAreSeparate) {
  bool ok = false;
  const std::string withSlash = readVFS("tracking-devices:/MainDevices.json", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(readVFS("tracking-devices:MainDevices.json", &ok), withSlash);
  EXPECT_EQ(readVFS("TRACKING-DEVICES:MainDevices.json", &ok), withSlash);
  // Differs from the stored name only in its first letter. The failed lookup is reported by an
  // empty string together with ok set to false.
  EXPECT_EQ(readVFS("tracking-devices:mainDevices.json", &ok), "");
  EXPECT_FALSE(ok);
  readVFS("tracking-pipelines:CameraCalibration_v1/CameraCalibration.kwt", &ok);
  EXPECT_TRUE(ok);
  // The name that was just found in the other scheme must fail here, which shows that the two
  // schemes don't share their files.
  readVFS("tracking-devices:CameraCalibration_v1/CameraCalibration.kwt", &ok);
  EXPECT_FALSE(ok);
  // The embedded files are read-only, so writing to an existing name has to report failure.
  EXPECT_FALSE(KRV::getVFSContext()->getResource(VFS::URI("tracking-devices:MainDevices.json"))->setData("x"));
}

// Expected IDs in database order. The test compares entry i with element i, so a new device has to
// be inserted at the same position in both. The checks on db[0] and db[80] further down depend on
// these positions too.
const char* const kDeviceIDs[] = {
    "SMA520F_back_0", "iPhoneXR", "iPhoneXSMax", "iPadPro11", "iPadPro129.3", "SMT820_back_0-portrait",
    "SMT820_back_0", "Nokia61_back_0", "macOS_LogitechCamera", "macOS_PhilipsSPC2050NC", "SGP511-portrait", "SGP511",
    "SGP771-portrait", "SGP771", "SMG928F-portrait", "SMG928F", "iPhone62_BackCamera-portrait", "iPhone62_BackCamera",
    "iPhone84_BackCamera-portrait", "iPhone84_BackCamera", "macOS_HDWebcamC525", "iPhone21_BackCamera-portrait",
    "iPhone21_BackCamera", "iPhone31_BackCamera-portrait", "iPhone31_BackCamera", "iPhone41_BackCamera-portrait",
    "iPhone41_BackCamera", "iPad21_BackCamera-portrait", "iPad21_BackCamera", "iPad25_BackCamera-portrait",
    "iPad25_BackCamera", "iPad31_BackCamera-portrait", "iPad31_BackCamera", "iPhone51_BackCamera-portrait",
    "iPhone51_BackCamera", "iPhone71_BackCamera-portrait", "iPhone71_BackCamera", "iPhone81_BackCamera-portrait",
    "iPhone81_BackCamera", "iPhone82_BackCamera-portrait", "iPhone82_BackCamera", "iPhone91_BackCamera-portrait",
    "iPhone91_BackCamera", "iPhone92_BackCamera-portrait", "iPhone92_BackCamera", "iPhone106_BackCamera-portrait",
    "iPhone106_BackCamera", "iPad35_BackCamera-portrait", "iPad35_BackCamera", "iPad47_BackCamera-portrait",
    "iPad47_BackCamera", "iPad53_BackCamera-portrait", "iPad53_BackCamera", "iPad51_BackCamera-portrait",
    "iPad51_BackCamera", "iPad63_BackCamera-portrait", "iPad63_BackCamera", "iPad611_BackCamera-portrait",
    "iPad611_BackCamera", "iPad73_BackCamera-portrait", "iPad73_BackCamera", "iPad71_BackCamera-portrait",
    "iPad71_BackCamera", "iPad67_BackCamera-portrait", "iPad67_BackCamera", "D6503_back_0-portrait", "D6503_back_0",
    "HTCOneM9_back_0-portrait", "HTCOneM9_back_0", "iPadAir2_rear_video", "LogitechC525", "Windows_HDWebcamC615",
    "LogitechC920_FHD", "LogitechC920_HD", "Windows_HDProWebcamC920", "Windows_LogitechHDProWebcamC920",
    "Nexus5-portrait", "Nexus5", "PixelXL", "SMG900FD-portrait", "SMG900FD", "SMG920F-portrait", "SMG920F",
    "SMT805-portrait", "SMT805", "SMT813-portrait", "SMT813", "Windows_MicrosoftLifeCamStudioTM", "SurfacePro3_rear",
    "SurfacePro4", "SMG950F_back_0-portrait", "SMG950F_back_0", "SMG960F_back_0", "SMG975F_back_0", "SMG975F_back_2",
    "Pixel3_back_0", "Pixel2XL_back_0"};

// Reads and parses the database through the shared context. Failures here are EXPECTs, which don't
// stop the caller; it has to check the returned value itself before using it.
Json::Value calibrationDatabase() {
  bool ok = false;
  const std::string text = readVFS("tracking-devices:/MainDevices.json", &ok);
  EXPECT_TRUE(ok);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
  return root;
}

TEST(EmbeddedResourcesTest, CalibrationDatabaseHoldsTheFixedDevicesInOrder) {
  const Json::Value db = calibrationDatabase();
  ASSERT_TRUE(db.isArray());
  // An ASSERT, because the loop indexes kDeviceIDs by the database's size and a longer database
  // would read past the array.
  ASSERT_EQ(db.size(), std::size(kDeviceIDs));
  int version1 = 0, emptyAlternatives = 0, zeroDistortion = 0, withDistortion = 0;
  unsigned longestAlternatives = 0;
  std::set<std::string> ids;
  // These have to be present as numbers in both intrinsics blocks. k6 to k8 are left out, so an
  // entry may lack them.
  const char* const numbers[] = {"cx", "cy", "fx", "fy", "s", "k1", "k2", "k3", "k4", "k5", "width", "height"};
  for (Json::ArrayIndex i = 0; i < db.size(); ++i) {
    const Json::Value& entry = db[i];
    SCOPED_TRACE(kDeviceIDs[i]);
    EXPECT_EQ(entry["deviceID"].asString(), kDeviceIDs[i]);
    EXPECT_EQ(entry["type"].asString(), "kwSDKCameraCalibration");
    EXPECT_TRUE(entry["calibrated"].isBool() && entry["calibrated"].asBool());
    EXPECT_TRUE(entry["timestamp"].isNumeric());
    EXPECT_TRUE(entry["cameraName"].isString() && entry["organization"].isString());
    const int version = entry["version"].asInt();
    EXPECT_TRUE(version == 1 || version == 2);
    if (version == 1) {
      ++version1;
      // Legacy portrait entries would be duplicated with rotated intrinsics and replace other IDs.
      EXPECT_GE(entry["intrinsics"]["width"].asInt(), entry["intrinsics"]["height"].asInt());
    }
    for (const char* member : {"intrinsics", "intrinsicsDist"}) {
      const Json::Value& intrinsics = entry[member];
      for (const char* number : numbers) EXPECT_TRUE(intrinsics[number].isNumeric()) << member << "." << number;
    }
    bool allZero = true;
    // A missing member reads as null, and null converts to 0.0, so absent k6 to k8 count as zero.
    // One non-zero coefficient is enough to clear the flag.
    for (int k = 1; k <= 8; ++k) allZero = allZero && entry["intrinsics"]["k" + std::to_string(k)].asDouble() == 0.0;
    // Adds the bool as 0 or 1, so the sum is the number of entries whose coefficients are zero
    // throughout.
    zeroDistortion += allZero;
    bool anyDist = false;
    // The opposite test on the other block: one non-zero coefficient among the eight sets the
    // flag.
    for (int k = 1; k <= 8; ++k) anyDist = anyDist || entry["intrinsicsDist"]["k" + std::to_string(k)].asDouble() != 0.0;
    withDistortion += anyDist;
    // No ID occurs twice, so loading the database replaces nothing.
    EXPECT_TRUE(ids.insert(entry["deviceID"].asString()).second);
    const Json::Value& alternatives = entry["alternativeDeviceIDs"];
    ASSERT_TRUE(alternatives.isArray());
    emptyAlternatives += alternatives.empty();
    longestAlternatives = std::max(longestAlternatives, alternatives.size());
    for (const Json::Value& alternative : alternatives) {
      ASSERT_TRUE(alternative.isString());
      // Alternatives go into the same set as the main IDs, so a clash is caught between two
      // alternatives, within one entry, and between an alternative and another entry's main ID,
      // whichever comes first.
      EXPECT_TRUE(ids.insert(alternative.asString()).second) << alternative.asString();
    }
  }
  // Totals over the whole database, which catch changes that the checks per entry would let
  // through. For example, 62 entries have zero "intrinsics" coefficients, so filling in k1 for one
  // of them gives 61 and fails. Update them along with the data.
  EXPECT_EQ(version1, 11);
  EXPECT_EQ(emptyAlternatives, 14);
  EXPECT_EQ(longestAlternatives, 37u);
  EXPECT_EQ(zeroDistortion, 62);
  EXPECT_EQ(withDistortion, 71);

  // A spot check of a version 1 entry: 640 by 360 is landscape, as the loop above demands of that
  // version.
  const Json::Value& a5 = db[0];
  EXPECT_EQ(a5["cameraName"].asString(), "Samsung Galaxy A5");
  EXPECT_EQ(a5["version"].asInt(), 1);
  EXPECT_EQ(a5["intrinsics"]["width"].asInt(), 640);
  EXPECT_EQ(a5["intrinsics"]["height"].asInt(), 360);
  EXPECT_TRUE(a5["alternativeDeviceIDs"].empty());
  const Json::Value& s5 = db[80];
  // Stops here if an insertion has moved the entry, so the checks below don't report the values of
  // some other device.
  ASSERT_EQ(s5["deviceID"].asString(), "SMG900FD");
  EXPECT_EQ(s5["cameraName"].asString(), "Samsung Galaxy S5");
  EXPECT_EQ(s5["intrinsics"]["width"].asInt(), 800);
  EXPECT_EQ(s5["intrinsics"]["height"].asInt(), 480);
  // This entry reaches the maximum of 37 found by the loop.
  EXPECT_EQ(s5["alternativeDeviceIDs"].size(), 37u);
  EXPECT_EQ(s5["alternativeDeviceIDs"][0].asString(), "SMG900F");
  EXPECT_EQ(s5["alternativeDeviceIDs"][1].asString(), "SMG900F_back_0");
}

// The attributes of every "<Tag ...>" start tag of a document, in order.
std::vector<std::map<std::string, std::string>> startTags(const std::string& xml, const std::string& tag) {
  std::vector<std::map<std::string, std::string>> result;
  // The trailing space keeps longer tag names from matching: "<CharucoCube " does not match
  // "<CharucoCubes>". It also means that a tag without attributes is not returned.
  const std::string open = "<" + tag + " ";
  for (std::size_t pos = xml.find(open); pos != std::string::npos; pos = xml.find(open, pos + 1)) {
    // Takes the first '>' as the end of the tag, so attribute values must not contain that
    // character.
    const std::size_t end = xml.find('>', pos);
    std::map<std::string, std::string> attributes;
    std::size_t p = pos + open.size();
    while (p < end) {
      const std::size_t eq = xml.find('=', p);
      // Ends the scan when the next '=' belongs to later text. After the last attribute of a
      // self-closing tag, p stands on "/>" and this is the way out of the loop.
      if (eq == std::string::npos || eq > end) break;
      // The value ends at the same kind of quote that opened it, so single and double quotes both
      // work. No blank may stand between '=' and the quote.
      const char quote = xml[eq + 1];
      const std::size_t close = xml.find(quote, eq + 2);
      std::string name = xml.substr(p, eq - p);
      // From the second attribute on, the name starts with the separating blank: in a="1" b="2"
      // the second pass cuts out " b", which is stored as "b". Line breaks and tabs are not
      // stripped.
      name.erase(0, name.find_first_not_of(' '));
      // Skips '=' and the opening quote. In a="12" eq is 1 and close is 5, so 2 characters are
      // taken from position 3.
      attributes[name] = xml.substr(eq + 2, close - eq - 2);
      p = close + 1;
    }
    result.push_back(attributes);
  }
  return result;
}

// Expected facts of one cube file. Sizes and counts are strings because they are compared with the
// attribute text as written: "0.10" in a file would not match "0.1".
struct Cube {
  const char* serial;
  std::size_t boards;
  const char* squares;
  const char* squareSize;
  const char* markerSize;
  // Needs one ID per board, in document order, because the test indexes it by board number. The
  // order need not be ascending, as in {16, 20, 18, 14}.
  std::vector<int> firstIds;
  const char* dictionary;
  const char* cubeKey;
};

TEST(EmbeddedResourcesTest, CubeDescriptions) {
  // The first IDs leave room for the markers of each board. A 2 by 2 ChArUco board carries 2
  // markers, so IDs starting at 48 end at 49, the last of a 50-marker dictionary. A 9 by 9 board
  // carries 40, so the sixth board uses 200 to 239 and needs the dictionary of 250.
  const Cube cubes[] = {
      {"0005_40_49", 5, "2", "0.1", "0.05", {40, 42, 44, 46, 48}, "DICT_4X4_50", "CharucoCube"},
      {"0001_16201814", 4, "2", "0.071", "0.0355", {16, 20, 18, 14}, "DICT_4X4_50", "CharucoCube"},
      {"0007_15_24", 5, "2", "0.1", "0.05", {15, 17, 19, 21, 23}, "DICT_4X4_50", "CharucoCube"},
      {"0011_0515253545", 5, "2", "0.05", "0.025", {5, 15, 25, 35, 45}, "DICT_4X4_50", "TrackedObject"},
      {"A3_5x5", 1, "5", "0.04", "0.02", {0}, "DICT_4X4_50", "CharucoCube"},
      {"0002_10_19", 5, "2", "0.1", "0.05", {10, 12, 14, 16, 18}, "DICT_4X4_50", "CharucoCube"},
      {"Omvard_01", 6, "9", "0.005", "0.0035", {0, 40, 80, 120, 160, 200}, "DICT_4X4_250", "CharucoCube"},
      {"0010_0010203040", 5, "2", "0.1", "0.05", {0, 10, 20, 30, 40}, "DICT_4X4_50", "CharucoCube"},
      {"0012_0204", 2, "2", "0.3", "0.15", {2, 4}, "DICT_4X4_50", "CharucoCube"},
      {"Omvard_02", 6, "9", "0.004", "0.00233", {0, 40, 80, 120, 160, 200}, "DICT_4X4_250", "CharucoCube"},
      {"0013_0313233343", 5, "2", "0.1", "0.05", {3, 13, 23, 33, 43}, "DICT_4X4_50", "CharucoCube"},
      {"0006_05_14", 5, "2", "0.1", "0.05", {5, 7, 9, 11, 13}, "DICT_4X4_50", "CharucoCube"},
      {"0002_26202224", 4, "2", "0.071", "0.0355", {26, 20, 22, 24}, "DICT_4X4_50", "CharucoCube"},
      {"0009_35_44", 5, "2", "0.1", "0.05", {35, 37, 39, 41, 43}, "DICT_4X4_50", "CharucoCube"},
      {"0013_0919293948", 5, "2", "0.1", "0.05", {9, 19, 29, 39, 48}, "DICT_4X4_50", "TrackedObject"},
      {"0008_25_34", 5, "2", "0.1", "0.05", {25, 27, 29, 31, 33}, "DICT_4X4_50", "CharucoCube"},
      {"0003_20_29", 5, "2", "0.1", "0.05", {20, 22, 24, 26, 28}, "DICT_4X4_50", "CharucoCube"},
      {"A4_2x2", 1, "2", "0.05", "0.025", {0}, "DICT_4X4_50", "CharucoCube"},
      {"0001_00_2x2", 1, "2", "0.1", "0.05", {0}, "DICT_4X4_50", "CharucoCube"},
      {"0001_00_09", 5, "2", "0.1", "0.05", {0, 2, 4, 6, 8}, "DICT_4X4_50", "CharucoCube"},
  };
  // The 7 cubes out of 20 whose files have no "<ExtrinsicData " element. A serial mistyped here
  // would make its cube fail the comparison at the end of the loop.
  const std::set<std::string> withoutExtrinsic{"A3_5x5", "A4_2x2", "0001_00_2x2", "Omvard_01", "Omvard_02",
                                               "0012_0204", "0013_0313233343"};
  for (const Cube& cube : cubes) {
    SCOPED_TRACE(cube.serial);
    bool ok = false;
    const std::string xml =
        readVFS(std::string("tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_") + cube.serial + ".xml", &ok);
    // Without the file the remaining checks would fail one after another, so the test stops at the
    // cube named by the trace.
    ASSERT_TRUE(ok);
    // Declaration, root, then the cube as the root's first element.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvelle2 version='2.0'>\n  <CharucoCube ", 0), 0u);
    const auto cubeTags = startTags(xml, "CharucoCube");
    // Guards the access to element 0 on the next line. at() throws on a missing attribute, which
    // also ends the test as a failure.
    ASSERT_EQ(cubeTags.size(), 1u);
    EXPECT_EQ(cubeTags[0].at("key"), cube.cubeKey);
    const auto boards = startTags(xml, "CharucoBoard");
    // Has to match before the loop, since firstIds holds just as many entries as the expected
    // count.
    ASSERT_EQ(boards.size(), cube.boards);
    for (std::size_t i = 0; i < boards.size(); ++i) {
      EXPECT_EQ(boards[i].at("FirstMarkerIdx"), std::to_string(cube.firstIds[i]));
      EXPECT_EQ(boards[i].at("NbSquaresX"), cube.squares);
      EXPECT_EQ(boards[i].at("NbSquaresY"), cube.squares);
      EXPECT_EQ(boards[i].at("SquaresSize"), cube.squareSize);
      EXPECT_EQ(boards[i].at("MarkerSize"), cube.markerSize);
      EXPECT_EQ(boards[i].at("DictionaryType"), cube.dictionary);
    }
    // One cube differs from the rest in the state of its first board. The states of the other
    // boards aren't checked.
    const std::string firstState = std::string(cube.serial) == "0012_0204" ? "BUNDLED" : "FIXED";
    EXPECT_EQ(boards[0].at("AlignmentState"), firstState);
    // Compares two truth values, so it fails both when a listed cube has the element and when an
    // unlisted cube lacks it.
    EXPECT_EQ(xml.find("<ExtrinsicData ") == std::string::npos, withoutExtrinsic.count(cube.serial) == 1);
  }
  bool ok = false;
  const std::string omvard =
      readVFS("tracking-pipelines:MultiViewCubeCalibration_v1/CalibrationCubes/Cube_Omvard_01.xml", &ok);
  EXPECT_NE(omvard.find("key=\"CharucoBoard_nZ\""), std::string::npos);
  // Matches the raw text including line break, indentation and the blank before ']', so
  // reformatting the file fails here even with equal values. The 0.045 equals nine squares of
  // 0.005, the figures given for this cube in the table.
  EXPECT_NE(omvard.find("<R rotation=\"0 1 0 0\"/>\n        <t translation=\"[0 0.045 -0.05 ]\"/>"), std::string::npos);
}

}  // namespace
