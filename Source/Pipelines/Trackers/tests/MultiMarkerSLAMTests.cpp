// The marker-SLAM node without images: its configuration as template
// variables, the structure checks of load, its modes, commands and results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Marker/KRVMarker.h"
#include "MultiMarkerSLAMTestSupport.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "Trackers/KRVMultiMarkerSLAMConfig.h"
#include "TrackingFramework/Base/KRVWorld.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using KRV::Testing::markerEntry;
using KRV::Testing::slamConfiguration;
using KRV::Testing::TestMarkerSLAM;
using testing::HasSubstr;

namespace {

// Codes of four rows of four cells, as the template's markers have.
const char *const kCodeA = "1010;0101;1100;0011";
const char *const kCodeB = "0101;1010;0011;1100";
// The second row, 0011, differs from the second rows of the other two codes (0101 and 1010), so a
// check of CODELINE_2 alone can tell that this marker kept its place in a list.
const char *const kCodeC = "1100;0011;1100;0011";

// An absent key and a null entry both read as "<undefined>". A test can therefore expect that a
// variable was not set, as for CODELINE_5, and a missing variable shows up as a plain text
// mismatch instead of a null dereference.
std::string text(const cpptempl::data_map &map, const std::string &key) {
  const cpptempl::data_ptr *value = map.find(key);
  return value && *value ? (*value)->getString() : std::string("<undefined>");
}

// Expects variables with at least one marker. The result is a reference, so callers keep `data` in
// a named local for as long as they read from it.
const cpptempl::data_map &firstMarker(const cpptempl::data_map &data) {
  return (*data.find("MULTIMARKER_LIST"))->getList().at(0)->getMap();
}

// The array type is set before the loop, so an empty list still gives a JSON array and not a null
// value.
Json::Value markers(std::initializer_list<Json::Value> entries) {
  Json::Value array(Json::arrayValue);
  for (const Json::Value &entry : entries)
    array.append(entry);
  return array;
}

// Sends a command by name alone, with the rest of the description left at its defaults. The answer
// comes back as JSON; a refused command arrives as an exception, which the tests match by type,
// code or message.
Json::Value command(TestMarkerSLAM &node, const std::string &name) {
  JsonCommandDescription description;
  description.name = name;
  return node.processJsonCommand(description);
}

// `index` is the marker's position in the configuration's "markers", the same number that
// MARKER_IDX carries into the template. The lookup goes through the node's current scope each
// time, so after another load it reads the scope the node holds then.
std::shared_ptr<Marker> markerOf(TestMarkerSLAM &node, int index) {
  return node.getActionScope().dataSet->get<Marker>(
      "World.Marker_" + std::to_string(index) + ".Marker");
}

} // namespace

TEST(MultiMarkerSLAMVariables, OneMarkerWithDefaults) {
  Json::Value entry = markerEntry("1010;0101;1100;0011", "FIXED");
  entry["useForInit"] = true;
  // Starts as the opposite of the expected result: the configuration has no "trackingOnly", so
  // only an assignment inside the call can turn this to false.
  bool trackingOnly = true;
  const cpptempl::data_map data = MultiMarkerSLAMConfig::fillTemplateData(
      slamConfiguration(markers({entry})), trackingOnly);
  EXPECT_FALSE(trackingOnly);
  EXPECT_EQ(text(data, "MARKER_COUNT"), "1");
  EXPECT_EQ(text(data, "KEEPIMAGESINMEMORY"), "0");
  EXPECT_EQ(text(data, "TRACKINGONLY"), "0");
  const cpptempl::data_map &marker = firstMarker(data);
  // Only the code, the constraint and "useForInit" are configured; the other values are defaults.
  // The half size follows from the size, 50 / 2 = 25. Default vectors are written with commas,
  // while configured ones are written with spaces, as the next test shows. Four code rows give
  // four CODELINE variables and no fifth.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MARKER_IDX", "0"},
      {"USEFORINIT", "1"},
      {"MARKER_SIZE", "50"},
      {"MARKER_HALFSIZE", "25"},
      {"RECONSTRUCTION_STATE", "LOCAL"},
      {"T_FIX", "0, 0, 0"},
      {"R_FIX", "0, 0, 0, 1"},
      {"CONSTR_DIR", "0, 0, 0"},
      {"CONSTR_OFFS", "0, 0, 0"},
      {"CONSTR_TYPE", "0"},
      {"CODELINE_1", "1010"},
      {"CODELINE_2", "0101"},
      {"CODELINE_3", "1100"},
      {"CODELINE_4", "0011"},
      {"CODELINE_5", "<undefined>"}};
  for (const auto &[key, value] : expected)
    EXPECT_EQ(text(marker, key), value) << key;
}

TEST(MultiMarkerSLAMVariables, ValueTexts) {
  struct Row {
    const char *json; // members added to a FREE marker with code kCodeA
    const char *variable;
    const char *expected;
    const char *warning; // part of the logged text, "" for none
  };
  const Row rows[] = {
      {R"({"markerOffset": [0.1, 0, 2]})", "T_FIX",
       "0.100000 0.000000 2.000000", ""},
      {R"({"size": 0.1})", "MARKER_SIZE", "0.10000000000000001", ""},
      {R"({"size": 0.1})", "MARKER_HALFSIZE", "0.050000000000000003", ""},
      {R"({"markerOffset": [1, 2]})", "T_FIX", "0, 0, 0",
       "A parameter cannot be parsed and will be ignored: "},
      {R"({"markerOffset": [1, "a", 2]})", "T_FIX", "0, 0, 0",
       "A parameter cannot be parsed and will be ignored: "},
      {R"({"markerOffset": null})", "T_FIX", "0, 0, 0", ""},
      // x, y, z, w in the configuration; w, x, y, z in the data-set element.
      {R"({"markerOrientation": "[0, 0, 0, 1]"})", "R_FIX",
       "1.000000 0.000000 0.000000 0.000000", "Automatic conversion performed"},
      {R"({"markerOrientation": [0.5, -0.5, 0.5, 0.5]})", "R_FIX",
       "0.500000 0.500000 -0.500000 0.500000", ""},
      {R"({"subspaceDirection": [0, 0, 1]})", "CONSTR_DIR",
       "0.000000 0.000000 1.000000", ""},
      {R"({"subspaceOffset": [3, 2, 1]})", "CONSTR_OFFS",
       "3.000000 2.000000 1.000000", ""},
      {R"({"constraintType": "fixed"})", "CONSTR_TYPE", "3",
       "MultiMarkerSLAM_v1: Unknown constraint type \"fixed\"\n"},
      {R"({"constraintType": "LINE"})", "CONSTR_TYPE", "1", ""},
      {R"({"constraintType": "PLANE"})", "CONSTR_TYPE", "2", ""},
      {R"({"code": "0000;0000;0000;0000"})", "CODELINE_4", "0000",
       "MultiMarkerSLAM_v1: Marker 0 in \"markers\": \"code\" "
       "\"0000;0000;0000;0000\" has no white cell, so it matches any dark "
       "square\n"},
      {R"({"code": "1010;0101;1100;0011"})", "CODELINE_5", "<undefined>", ""},
      {R"({"reconstructionState": "BUNDLED"})", "RECONSTRUCTION_STATE",
       "BUNDLED", ""},
      {R"({"useForInit": "true"})", "USEFORINIT", "1",
       "Automatic conversion performed"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.json);
    Json::Value entry = markerEntry(kCodeA);
    const Json::Value extra = JsonUtils::parse(row.json);
    // Members are assigned by key, so a row can replace the entry's "code" or "constraintType" as
    // well as add new members.
    for (const std::string &key : extra.getMemberNames())
      entry[key] = extra[key];
    // Created anew for each row and just before the conversion, so that `lines` holds the messages
    // of this row only.
    CapturedLog log;
    bool trackingOnly = false;
    const cpptempl::data_map data = MultiMarkerSLAMConfig::fillTemplateData(
        slamConfiguration(markers({entry})), trackingOnly);
    EXPECT_EQ(text(firstMarker(data), row.variable), row.expected);
    // The empty text needs its own branch because every string contains it. Here it means that
    // nothing at all may be logged, so an unexpected warning fails the row.
    if (*row.warning)
      EXPECT_THAT(log.lines, HasSubstr(row.warning));
    else
      EXPECT_EQ(log.lines, "");
  }
}

TEST(MultiMarkerSLAMVariables, TopLevelFlagsAndMarkerOrder) {
  Json::Value configuration = slamConfiguration(
      markers({markerEntry(kCodeA), markerEntry(kCodeB), markerEntry(kCodeC)}));
  configuration["keepImagesInMemory"] = true;
  // The flag is true here and false inside "parameters", so the result tells which of the two
  // places was read.
  configuration["trackingOnly"] = true;
  configuration["parameters"]["trackingOnly"] =
      false; // not read from "parameters"
  bool trackingOnly = false;
  const cpptempl::data_map data =
      MultiMarkerSLAMConfig::fillTemplateData(configuration, trackingOnly);
  EXPECT_TRUE(trackingOnly);
  EXPECT_EQ(text(data, "KEEPIMAGESINMEMORY"), "1");
  EXPECT_EQ(text(data, "TRACKINGONLY"), "1");
  EXPECT_EQ(text(data, "MARKER_COUNT"), "3");
  // The list must keep the order of the configuration: MARKER_IDX counts from 0, and the last
  // check finds the second row of kCodeC, 0011, at index 2.
  const auto &list = (*data.find("MULTIMARKER_LIST"))->getList();
  ASSERT_EQ(list.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(text(list[i]->getMap(), "MARKER_IDX"), std::to_string(i));
  EXPECT_EQ(text(list[2]->getMap(), "CODELINE_2"), "0011");
}

TEST(MultiMarkerSLAMLoad, RefusedConfigurationsAndTemplates) {
  // The configuration is a function, so each row alters its own copy of `good` when its turn comes
  // and the shared value stays intact for the rows after it. `message` needs to be only a part of
  // the exception text; the empty one of the "template missing" row accepts any text, so that row
  // checks just that the load throws.
  struct Row {
    const char *name;
    std::function<Json::Value()> configuration;
    const char *variant;
    const char *message;
  };
  const Json::Value good =
      slamConfiguration(markers({markerEntry("1010;0101;1100;0011")}));
  const Row rows[] = {
      {"no parameters",
       [&] {
         Json::Value c = good;
         c.removeMember("parameters");
         return c;
       },
       "runnable", "Parameter \"parameters\" must have type: Object"},
      {"parameters not an object",
       [&] {
         Json::Value c = good;
         c["parameters"] = 3;
         return c;
       },
       "runnable", "Parameter \"parameters\" must have type: Object"},
      {"markers inside parameters",
       [&] {
         Json::Value c = good;
         c["parameters"]["markers"] = c["markers"];
         c.removeMember("markers");
         return c;
       },
       "runnable", "\"markers\""},
      {"no markers",
       [&] {
         Json::Value c = good;
         c["markers"] = Json::arrayValue;
         return c;
       },
       "runnable", "\"markers\""},
      {"marker without code",
       [&] {
         Json::Value c = good;
         c["markers"][0].removeMember("code");
         return c;
       },
       "runnable", "\"code\""},
      {"marker without constraint",
       [&] {
         Json::Value c = good;
         c["markers"][0].removeMember("constraintType");
         return c;
       },
       "runnable", "\"constraintType\""},
      {"size of the wrong type",
       [&] {
         Json::Value c = good;
         c["markers"][0]["size"] = Json::objectValue;
         return c;
       },
       "runnable", "\"size\""},
      // Codes and sizes the template's 4 x 4 markers cannot use, named by
      // the marker's index in "markers" and the key.
      {"code with an empty row",
       [&] {
         // Four cells per row are not enough by themselves: the number of rows counts too, and an
         // empty row is not skipped. This first code row spells out the full message; the code
         // rows after it check only its beginning.
         Json::Value c = good;
         c["markers"][0]["code"] = "1010;;0101";
         return c;
       },
       "runnable",
       "Marker 0 in \"markers\": parameter \"code\" must be four rows of "
       "four cells '0' or '1' separated by \";\" (for example "
       "\"1010;0101;1100;0011\"), but was \"1010;;0101\""},
      {"6 x 6 code of the second marker",
       [&] {
         Json::Value c = good;
         c["markers"].append(markerEntry(
             "101010;010101;110011;001100;111000;000111"));
         return c;
       },
       "runnable", "Marker 1 in \"markers\": parameter \"code\" must be"},
      {"empty code",
       [&] {
         Json::Value c = good;
         c["markers"][0]["code"] = "";
         return c;
       },
       "runnable", "Marker 0 in \"markers\": parameter \"code\" must be"},
      {"code with a fifth, empty row",
       [&] {
         // The first four rows are valid, but the closing semicolon starts a fifth, empty row, so
         // the code is refused instead of being cut to four rows.
         Json::Value c = good;
         c["markers"][0]["code"] = "1010;0101;1100;0011;";
         return c;
       },
       "runnable", "Marker 0 in \"markers\": parameter \"code\" must be"},
      {"code with a cell other than 0 and 1",
       [&] {
         Json::Value c = good;
         c["markers"][0]["code"] = "1010;0101;1100;0x11";
         return c;
       },
       "runnable", "Marker 0 in \"markers\": parameter \"code\" must be"},
      {"negative size",
       [&] {
         Json::Value c = good;
         // The faulty entry is the second one, so the message must name marker 1. A check that
         // reported a fixed index 0 would fail here.
         c["markers"].append(markerEntry("0101;1010;0011;1100"));
         c["markers"][1]["size"] = -300;
         return c;
       },
       "runnable",
       "Marker 1 in \"markers\": parameter \"size\" must be a finite "
       "number greater than 0, but was -300"},
      {"size 0",
       [&] {
         Json::Value c = good;
         c["markers"][0]["size"] = 0;
         return c;
       },
       "runnable", "Marker 0 in \"markers\": parameter \"size\" must be"},
      {"infinite size",
       [&] {
         Json::Value c = good;
         // Infinity is greater than 0, so a test of the sign alone would let it through; the size
         // must be finite as well.
         c["markers"][0]["size"] = std::numeric_limits<double>::infinity();
         return c;
       },
       "runnable", "but was inf"},
      {"template without ResetAP", [&] { return good; }, "noReset",
       "expected AP structure mismatch in kwt file!"},
      {"data set without World", [&] { return good; }, "noWorld",
       "expected dataset structure mismatch in kwt file!"},
      {"template missing", [&] { return good; }, "absent", ""},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // A new node for each row, so that nothing a refused load left behind can influence the next
    // row.
    TestMarkerSLAM node(row.variant);
    try {
      node.load(row.configuration());
      // Reached only if the load did not throw. ADD_FAILURE records the failure without leaving
      // the test, so the remaining rows still run.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
      EXPECT_THAT(std::string(e.what()), HasSubstr(row.message));
    }
  }
  // The kinds of the first rows.
  TestMarkerSLAM node;
  // The loop above catches std::exception and compares texts, so it cannot tell exception types
  // apart. These checks fix the types: a missing "markers" and an empty one are different errors,
  // and a template of the wrong structure is an internal one.
  Json::Value inside = good;
  inside["parameters"]["markers"] = inside["markers"];
  inside.removeMember("markers");
  EXPECT_THROW(node.load(inside), ParameterArrayNotIterable);
  Json::Value empty = good;
  empty["markers"] = Json::arrayValue;
  EXPECT_THROW(node.load(empty), ParameterArrayEmpty);
  TestMarkerSLAM noReset("noReset");
  EXPECT_THROW(noReset.load(good), InternalError);
}

TEST(MultiMarkerSLAMLoad, AFailedLoadKeepsWhatItAssignedBeforeTheFailure) {
  // There is no rollback: a second load that fails keeps what it assigned
  // before the failing step (the debug level and the mode first, then the
  // scope and the entries) and the first load's members after it.
  struct Row {
    const char *name;
    const char *variant; // of the second load
    bool noMarkers;      // the second configuration's "markers" is empty
    const char *message;
    bool newScope;    // the scope and the entries are the second load's
    int worldMarkers; // the markers "getResults" reports; -1: no world
    bool newPipes;    // the commands switch the second scope's pipes
  };
  // The rows stop the load at later and later points. Empty "markers" fail before the new scope is
  // assigned, so the first load's single marker is still reported. Without the world the new scope
  // is in place, but the commands still act on the first pipes. Without "ResetAP" the world with
  // its two markers and the new pipes have both been taken over before the failure.
  const Row rows[] = {
      {"markers empty", "runnable", true, "\"markers\"", false, 1, false},
      {"data set without World", "noWorld", false,
       "expected dataset structure mismatch in kwt file!", true, -1, false},
      {"template without ResetAP", "noReset", false,
       "expected AP structure mismatch in kwt file!", true, 2, true},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestMarkerSLAM node;
    ASSERT_TRUE(
        node.load(slamConfiguration(markers({markerEntry(kCodeA)}))).empty());
    // These shared pointers keep the first load's objects alive during the second load. No new
    // object can then take the address of an old one, which makes the pointer comparisons below
    // reliable.
    const std::shared_ptr<DataSet> firstData = node.getActionScope().dataSet;
    const std::shared_ptr<ActionPipe> firstPipes =
        node.getActionScope().actionPipe;
    const std::shared_ptr<Image> firstImage = node.getImage();
    const std::shared_ptr<ExtrinsicData> firstPose = node.getExtrinsicData();
    const std::shared_ptr<IntrinsicDataPerspective> firstIntrinsics =
        node.getIntrinsicData();

    // Level 2 and tracking only both differ from what the first load set, so the checks after the
    // failure can see that the second load assigned them.
    Json::Value parameters(Json::objectValue);
    parameters["debugLevel"] = 2;
    Json::Value extra(Json::objectValue);
    extra["trackingOnly"] = true;
    node.setVariant(row.variant);
    try {
      node.load(slamConfiguration(
          row.noMarkers ? Json::Value(Json::arrayValue)
                        : markers({markerEntry(kCodeA), markerEntry(kCodeB)}),
          parameters, extra));
      ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
      EXPECT_THAT(std::string(e.what()), HasSubstr(row.message));
    }

    EXPECT_EQ(node.getDebugLevel(), 2);
    EXPECT_TRUE(node.isTrackingOnly());
    const ActionScope &scope = node.getActionScope();
    // Compared with `newScope` in both directions: a row fails when an object was replaced too
    // early as well as when it was kept too long.
    EXPECT_EQ(scope.dataSet != firstData, row.newScope);
    EXPECT_EQ(node.getImage() != firstImage, row.newScope);
    EXPECT_EQ(node.getExtrinsicData() != firstPose, row.newScope);
    EXPECT_EQ(node.getIntrinsicData() != firstIntrinsics, row.newScope);
    if (row.newScope) {
      EXPECT_EQ(node.getImage(), scope.dataSet->get<Image>("CurrentImageRGBA"));
      // The pipe states of the last step were never set: the second scope's
      // pipes are as its template has them.
      EXPECT_TRUE(scope.actionPipe->find("AlignmentAP")->isEnabled());
      EXPECT_FALSE(scope.actionPipe->find("MarkerReconAP")->isEnabled());
    }
    // "getResults" prints a line per marker, which would clutter the test output. The capture is
    // ended after both branches, because a capture has to be closed before the next row can start
    // one.
    testing::internal::CaptureStdout();
    if (row.worldMarkers < 0) {
      EXPECT_THROW(command(node, "getResults"), CommandInternalProblem);
    } else {
      EXPECT_EQ(command(node, "getResults")["markers"].size(),
                Json::ArrayIndex(row.worldMarkers));
    }
    testing::internal::GetCapturedStdout();
    // The commands switch the pipes the node holds: the first load's unless
    // the pipe lookup of the second ran.
    command(node, "track");
    // The first load left "MarkerReconAP" enabled. If "track" still acts on the first pipes, it is
    // now disabled; if it acted on the second scope's pipes, the first one stays enabled. The
    // expected value is therefore `newPipes` itself and not its opposite.
    EXPECT_EQ(firstPipes->find("MarkerReconAP")->isEnabled(), row.newPipes);
    if (row.newScope) {
      // In the second scope the pipe starts disabled, so it is enabled afterwards only if the
      // node's commands reach this scope.
      command(node, "reconstruct");
      EXPECT_EQ(scope.actionPipe->find("MarkerReconAP")->isEnabled(),
                row.newPipes);
    }
  }
}

TEST(MultiMarkerSLAMLoad, ModesPipesAndEntries) {
  for (bool trackingOnly : {false, true}) {
    SCOPED_TRACE(trackingOnly);
    Json::Value configuration =
        slamConfiguration(markers({markerEntry("1010;0101;1100;0011")}));
    configuration["trackingOnly"] = trackingOnly;
    TestMarkerSLAM node;
    CapturedLog log;
    EXPECT_TRUE(node.load(configuration).empty());
    EXPECT_THAT(log.lines, HasSubstr(trackingOnly ? "tracking only!\n"
                                                  : "with reconstruction!\n"));
    EXPECT_EQ(node.isTrackingOnly(), trackingOnly);
    const ActionScope &scope = node.getActionScope();
    EXPECT_TRUE(scope.actionPipe->find("ImageSourceAP")->isEnabled());
    EXPECT_TRUE(scope.actionPipe->find("MarkerTrackAP")->isEnabled());
    // Of the pipes checked here, this is the one that depends on the mode. Image source and
    // tracking run in both modes, alignment and reset in neither.
    EXPECT_EQ(scope.actionPipe->find("MarkerReconAP")->isEnabled(),
              !trackingOnly);
    EXPECT_FALSE(scope.actionPipe->find("AlignmentAP")->isEnabled());
    EXPECT_FALSE(scope.actionPipe->find("ResetAP")->isEnabled());
    // The intrinsics the template's actions read exist and are the output.
    ASSERT_NE(node.getIntrinsicData(), nullptr);
    // Compares pointers, not values: the output must be the very object in the data set, because a
    // copy would not follow later changes to the entry. The image and the pose below are held to
    // the same rule.
    EXPECT_EQ(node.getIntrinsicData(),
              scope.dataSet->get<IntrinsicDataPerspective>("IntrinsicData"));
    EXPECT_EQ(node.getImage(), scope.dataSet->get<Image>("CurrentImageRGBA"));
    EXPECT_EQ(node.getExtrinsicData(),
              scope.dataSet->get<ExtrinsicData>("VisualizationExtrinsicData"));
    // Before any frame the state is an empty JSON object and not null, and the comparison tells
    // the two apart.
    EXPECT_EQ(node.getTrackingStateJson(), Json::Value(Json::objectValue));
    // The alignment pipe holds no actions.
    auto alignment = std::dynamic_pointer_cast<ActionPipe>(
        scope.actionPipe->find("AlignmentAP"));
    ASSERT_NE(alignment, nullptr);
    EXPECT_EQ(alignment->size(), 0u);
    // Before any frame the pose output is the data set's built-in value,
    // not calibrated, so invalid (the rotation is stored w first).
    const ExtrinsicData &start = *node.getExtrinsicData();
    EXPECT_FALSE(start.isValid());
    const double t[3] = {-0.04697232388, 0.05941475838, 0.3195489074};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(start.getT()[i], t[i], 1e-10) << i;
    EXPECT_NEAR(start.getR().w, 0.05166041008, 1e-10);
    EXPECT_NEAR(start.getR().x, 0.04152938958, 1e-10);
    EXPECT_NEAR(start.getR().y, 0.4778141096, 1e-10);
    EXPECT_NEAR(start.getR().z, -0.8759567276, 1e-10);
    ASSERT_NE(markerOf(node, 0), nullptr);
    EXPECT_EQ(markerOf(node, 0)->getCell(1, 1), 1);
    EXPECT_EQ(markerOf(node, 0)->getCell(1, 2), 0);
  }
  // An "IntrinsicData" of the template is kept; a nested "ResetAP" is found.
  TestMarkerSLAM own("rgbIntrinsics");
  own.load(slamConfiguration(markers({markerEntry(kCodeA)})));
  EXPECT_NE(own.getIntrinsicData(), nullptr);
  // The pipe lookup must not be limited to the top level: in this variant "ResetAP" sits inside
  // "ImageSourceAP", and the load has to succeed all the same.
  TestMarkerSLAM nested("nestedReset");
  EXPECT_NO_THROW(nested.load(slamConfiguration(markers({markerEntry(kCodeA)}))));
}

TEST(MultiMarkerSLAMLoad, InputsReachTheDataSet) {
  TestMarkerSLAM node;
  node.load(slamConfiguration(markers({markerEntry(kCodeA)})));
  const std::shared_ptr<Image> rgbaEntry = node.getImage();
  auto grey = std::make_shared<ImageGREY>();
  // Twelve pixels with the values 0, 10, ... 110, which all fit into eight bits. Pixel 5 holds 50,
  // and the checks below look for that number in a colour channel of both converted images.
  grey->allocate(4, 3);
  for (std::size_t i = 0; i < grey->getPixelCount(); ++i)
    grey->getPixels()[i].value = static_cast<uint8_t>(10 * i);
  ASSERT_TRUE(node.callSetter("image", grey));
  EXPECT_EQ(node.getImage(),
            rgbaEntry); // the same object, now holding the frame
  auto rgba = std::dynamic_pointer_cast<ImageRGBA>(rgbaEntry);
  ASSERT_EQ(rgba->getWidth(), 4u);
  EXPECT_EQ(rgba->getPixels()[5].r, 50);
  auto rgb = node.getActionScope().dataSet->get<ImageRGB>("CurrentImageRGB");
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(rgb->getHeight(), 3u);
  EXPECT_EQ(rgb->getPixels()[5].g, 50);

  auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
  // The numbers put the principal point (320, 240) at the centre of the 640 x 480 image, with a
  // focal length of 600 in both directions.
  intrinsic->getIntrinsicData() =
      IntrinsicData(Resolution(640, 480),
                    IntrinsicData::Matrix3(600.0, 0.0, 320.0, 0.0, 600.0, 240.0,
                                           0.0, 0.0, 1.0));
  const std::shared_ptr<IntrinsicDataPerspective> entry =
      node.getIntrinsicData();
  ASSERT_TRUE(node.callSetter("intrinsic", intrinsic));
  // The setter fills the existing entry and does not replace it, so whoever already holds the
  // entry sees the new values. That is why `entry` is fetched before the call and read after it.
  EXPECT_EQ(node.getIntrinsicData(), entry);
  EXPECT_DOUBLE_EQ(entry->getIntrinsicData().getFx(), 600.0);
  EXPECT_FALSE(node.callSetter("intrinsic", grey)); // another type is refused
}

TEST(MultiMarkerSLAMLoad, CreatedByNameWithRecordingDefaults) {
  std::unique_ptr<Base> created =
      TypeFactory::create("PipelineInterface", "MultiMarkerSLAM_v1");
  // `created` keeps the ownership; this pointer is only a view of the same object and is valid as
  // long as `created` lives.
  auto *node = dynamic_cast<MultiMarkerSLAM_v1 *>(created.get());
  ASSERT_NE(node, nullptr);
  const ImageRecorderSettings &settings = node->getRecordingSettings();
  EXPECT_TRUE(settings.recordToNewDir);
  EXPECT_FALSE(settings.recordOnStartup || settings.writeDepthData ||
               settings.recordAdditional || settings.extendibleTracking);
  EXPECT_EQ(settings.filePrefix, "image_");
  EXPECT_EQ(settings.recordFolder,
            "local-storage-dir:/Korvelle/records/record");
  EXPECT_EQ(settings.recordImageType, "jpg");
  // The state of a node that was never loaded: it already counts as reconstructing, while the
  // frame writer and the image output are still null.
  EXPECT_EQ(node->getStateText(), "reconstructing");
  EXPECT_EQ(node->getDebugLevel(), 0);
  EXPECT_EQ(node->getFrameWriter(), nullptr);
  EXPECT_EQ(node->getImage(), nullptr);
  EXPECT_EQ(node->getTemplateURI(),
            "tracking-pipelines:MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt");
}

TEST(MultiMarkerSLAMLoad, ShippedTemplate) {
  // The node itself and not the test subclass, so the load goes through its own template URI
  // instead of a variant of the test scheme.
  MultiMarkerSLAM_v1 node;
  const Json::Value configuration =
      slamConfiguration(markers({markerEntry("1010;0101;1100;0011")}));
  if (!KRV::Testing::missingActionTypes().empty()) {
    // Until the reconstruction's actions exist the shipped pipes cannot be
    // read.
    EXPECT_THAT(
        [&] { node.load(configuration); },
        testing::ThrowsMessage<std::exception>(HasSubstr("Unknown typename")));
    return;
  }
  EXPECT_TRUE(node.load(configuration).empty());
  EXPECT_NE(node.getIntrinsicData(), nullptr);
}

TEST(MultiMarkerSLAMLoad, RecordingFollowsDebugLevel) {
  // The process id keeps test programs that run at the same time out of each other's folder. Ids
  // can be reused, so the folder is also emptied before the test starts.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kw_mmslam_record_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Json::Value parameters(Json::objectValue);
  parameters["recordOnStartup"] = true;
  parameters["recordToNewDir"] = false;
  parameters["recordImageType"] = "png";
  // The prefix joins the folder with the beginning of the file names, so the record's files go
  // directly into `dir`.
  parameters["recordURIPrefix"] = "file:" + (dir / "frame_").string();
  parameters["debugLevel"] = 2;
  {
    // The node lives in its own block because the record is completed only when the node is
    // destroyed; "sequenceInfo.json" is checked after the block ends.
    TestMarkerSLAM node;
    node.load(slamConfiguration(markers({markerEntry(kCodeA)}), parameters));
    auto image = std::make_shared<ImageGREY>();
    image->allocate(8, 6);
    ASSERT_TRUE(node.callSetter("image", image));
    const FrameSequenceWriter *writer = node.getFrameWriter();
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(node.apply());
    EXPECT_TRUE(node.apply());
    EXPECT_EQ(node.getDebugLevel(), 2);

    // A second load without a recording keeps the writer; at level 1 nothing
    // more is written.
    parameters["recordOnStartup"] = false;
    parameters["debugLevel"] = 1;
    node.load(slamConfiguration(markers({markerEntry(kCodeA)}), parameters));
    EXPECT_EQ(node.getFrameWriter(), writer);
    // The image is set again because the second load brings a new data set, whose image entry does
    // not hold the earlier frame.
    ASSERT_TRUE(node.callSetter("image", image));
    EXPECT_TRUE(node.apply());
    // Frames are written in the background, so the count is final only after this wait. The cast
    // is needed because the node hands out its writer as const.
    const_cast<FrameSequenceWriter *>(writer)->waitUntilWritten();
    // Two frames from the two `apply` calls at level 2; the third call, at level 1, adds none
    // although the writer still exists.
    EXPECT_EQ(writer->getFramesWritten(), 2u);
    // Out of range keeps the level.
    parameters["debugLevel"] = 7;
    CapturedLog log;
    node.load(slamConfiguration(markers({markerEntry(kCodeA)}), parameters));
    // The rejected 7 leaves the 1 of the load before it, not the initial 0.
    EXPECT_EQ(node.getDebugLevel(), 1);
  } // the writer finishes its record with the node
  EXPECT_TRUE(std::filesystem::exists(dir / "sequenceInfo.json"));
  std::filesystem::remove_all(dir);
}

TEST(MultiMarkerSLAMCommands, ModesAnswersAndPipes) {
  TestMarkerSLAM node;
  node.load(slamConfiguration(markers({markerEntry(kCodeA)})));
  const ActionScope &scope = node.getActionScope();
  auto enabled = [&](const char *pipe) {
    return scope.actionPipe->find(pipe)->isEnabled();
  };
  struct Row {
    const char *command;
    const char *message;
    bool reconstruction;
  };
  // The order matters because each command is checked against the state the one before it left.
  // The second "track" switches reconstruction off again, so that "reset" is seen to turn it back
  // on and not merely to leave it on.
  const Row rows[] = {{"track", "tracking only ...", false},
                      {"reconstruct", "tracking with reconstruction ...", true},
                      {"track", "tracking only ...", false},
                      {"reset", "reconstruction resetted ...", true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.command);
    Json::Value expected(Json::objectValue);
    expected["message"] = row.message;
    EXPECT_EQ(command(node, row.command), expected);
    EXPECT_TRUE(enabled("ImageSourceAP"));
    EXPECT_TRUE(enabled("MarkerTrackAP"));
    EXPECT_EQ(enabled("MarkerReconAP"), row.reconstruction);
    EXPECT_FALSE(enabled("AlignmentAP"));
    EXPECT_FALSE(enabled("ResetAP"));
  }
  // Command names are case-sensitive: "getResults" exists, "getresults" does not.
  EXPECT_THROW(command(node, "getresults"), CommandNotSupported);

  testing::internal::CaptureStdout();
  std::string value = "unchanged";
  InitIssueList issues;
  EXPECT_FALSE(node.getAttribute("anything", &value));
  EXPECT_FALSE(node.setAttribute("anything", "1", issues));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MultiMarkerSLAM_v1::getAttribute()!\nMultiMarkerSLAM_v1::"
            "setAttribute()!\n");
  EXPECT_EQ(value, "unchanged");
}

TEST(MultiMarkerSLAMCommands, ResetLeavesTheInitialAndFixedMarkers) {
  Json::Value first = markerEntry("1010;0101;1100;0011", "FIXED");
  first["useForInit"] = true;
  Json::Value aligned = markerEntry("1100;1100;0011;0011");
  aligned["reconstructionState"] = "ALIGNED";
  // FIXED without UseForInit: the marker's state follows its flag, so it is
  // reset.
  Json::Value fixed = markerEntry("0110;1001;1001;0110");
  fixed["reconstructionState"] = "FIXED";
  TestMarkerSLAM node;
  node.load(slamConfiguration(markers({first, aligned, fixed})));
  // The result is dropped because the call is made for its effect on the marker. The configuration
  // gives this marker no "reconstructionState", so its template variable is LOCAL, while the check
  // after the reset expects FIXED.
  markerOf(node, 0)->isFixed(); // the initial marker states FIXED
  const ActionScope &scope = node.getActionScope();
  auto object =
      scope.dataSet->get<TrackedObject>("World_Aligned.TrackedObject");
  // Puts marker 1 into the aligned object by hand, since no frame is processed here that could do
  // so. The reset must take it out again, which the null lookup below confirms.
  object->set("Marker_1", markerOf(node, 1));
  // The "Resetting marker" messages appear at debug level. The level belongs to the one log shared
  // by the whole program, so it is remembered here and put back right after the command.
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  CapturedLog log;
  command(node, "reset");
  Log::the().setLogLevel(level);
  EXPECT_THAT(log.lines, HasSubstr("Resetting marker #1\n"));
  EXPECT_THAT(log.lines, HasSubstr("Resetting marker #2\n"));
  EXPECT_THAT(log.lines, testing::Not(HasSubstr("Resetting marker #0")));
  EXPECT_EQ(markerOf(node, 0)->getAlignmentState().getId(), Marker::FIXED);
  EXPECT_EQ(markerOf(node, 1)->getAlignmentState().getId(), Marker::LOCAL);
  EXPECT_EQ(markerOf(node, 2)->getAlignmentState().getId(), Marker::LOCAL);
  EXPECT_EQ(object->get<Marker>("Marker_1"), nullptr);
  // The pipe must not stay enabled after the command, or the reset would run again with the
  // following frames.
  EXPECT_FALSE(scope.actionPipe->find("ResetAP")->isEnabled());
}

TEST(MultiMarkerSLAMCommands, WorldsWithoutMarkersOrWithoutWorld) {
  TestMarkerSLAM node;
  node.load(slamConfiguration(markers({markerEntry(kCodeA)})));
  const ActionScope &scope = node.getActionScope();
  auto world = scope.dataSet->get<World>("World");
  // Removes the only marker but leaves the world in place. The commands then differ: "getResults"
  // answers with a null "markers" instead of an empty array, while "reset" throws with code 702.
  world->erase("Marker_0");
  Json::Value none(Json::objectValue);
  none["markers"] = Json::Value();
  EXPECT_EQ(command(node, "getResults"), none);
  try {
    command(node, "reset");
    ADD_FAILURE() << "reset without markers";
  } catch (const CommandInternalProblem &e) {
    EXPECT_EQ(e.code, 702);
    EXPECT_EQ(e.message, "No markers found to reset!");
  }
  // "track" re-reads the world: once it is gone, the commands say so.
  scope.dataSet->erase("World");
  command(node, "track");
  for (const char *name : {"reset", "getResults"}) {
    SCOPED_TRACE(name);
    try {
      command(node, name);
      ADD_FAILURE() << "no world";
    } catch (const CommandInternalProblem &e) {
      EXPECT_EQ(e.message,
                "MultiMarkerSLAM_v1: the data set holds no marker world");
    }
  }
  TestMarkerSLAM unloaded;
  // A node that was never loaded refuses the command, yet `apply` still reports success.
  EXPECT_THROW(command(unloaded, "reset"), CommandInternalProblem);
  EXPECT_TRUE(unloaded.apply());
}

TEST(MultiMarkerSLAMCommands, ResultsLoadBackAsTheSameMarkers) {
  // The code is not symmetric, so rows and columns can be told apart. Read by columns it is 1000,
  // 0101, 0011, 0001, the form `getPattern` gives further down, while the results must return the
  // rows as configured.
  Json::Value plane = markerEntry("1000;0100;0010;0111", "PLANE");
  plane["size"] = 40;
  plane["markerOffset"] = Json::arrayValue;
  for (double v : {10.0, -20.0, 5.0})
    plane["markerOffset"].append(v);
  plane["markerOrientation"] = Json::arrayValue;
  // A unit quaternion, since 0.36 + 0.64 = 1, so normalizing it would not change the values
  // compared below.
  for (double v : {0.0, 0.6, 0.0, 0.8})
    plane["markerOrientation"].append(v); // x, y, z, w
  plane["subspaceDirection"] = Json::arrayValue;
  for (double v : {0.0, 0.0, 1.0})
    plane["subspaceDirection"].append(v);
  Json::Value first = markerEntry("1010;0101;1100;0011", "FIXED");
  first["useForInit"] = true;

  TestMarkerSLAM node;
  node.load(slamConfiguration(markers({first, plane})));
  testing::internal::CaptureStdout();
  const Json::Value results = command(node, "getResults");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Marker #0\nMarker #1\n");
  ASSERT_EQ(results["markers"].size(), 2u);
  const Json::Value &a = results["markers"][0];
  const Json::Value &b = results["markers"][1];
  EXPECT_EQ(a["code"], "1010;0101;1100;0011");
  EXPECT_TRUE(a["useForInit"].asBool());
  EXPECT_EQ(a["constraintType"], "FIXED");
  EXPECT_EQ(b["code"],
            "1000;0100;0010;0111"); // rows, not the transposed columns
  EXPECT_EQ(b["constraintType"], "PLANE");
  EXPECT_EQ(b["reconstructionState"], "LOCAL");
  EXPECT_DOUBLE_EQ(b["size"].asDouble(), 40.0);
  // The offset passes through the six-decimal text of the template variable, so it is compared
  // with a tolerance. The size is written with full precision and can be compared as a double.
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(b["markerOffset"][i].asDouble(),
                plane["markerOffset"][i].asDouble(), 1e-5);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(b["markerOrientation"][i].asDouble(),
                plane["markerOrientation"][i].asDouble(), 1e-6)
        << i;
  EXPECT_NEAR(b["subspaceDirection"][2].asDouble(), 1.0, 1e-12);
  EXPECT_EQ(markerOf(node, 1)->getPattern(),
            "1000;0101;0011;0001"); // the attribute keeps its column form

  // The results as a configuration give the same variables and markers.
  bool trackingOnly = false;
  const cpptempl::data_map again = MultiMarkerSLAMConfig::fillTemplateData(
      slamConfiguration(results["markers"]), trackingOnly);
  TestMarkerSLAM reloaded;
  // The reported markers serve directly as the "markers" of a configuration, so `getResults` must
  // use the same keys, value forms and x, y, z, w order that `load` reads.
  reloaded.load(slamConfiguration(results["markers"]));
  testing::internal::CaptureStdout();
  const Json::Value second = command(reloaded, "getResults");
  testing::internal::GetCapturedStdout();
  // Exact equality, without a tolerance: whatever rounding the first pass brought in, a second
  // pass must not change the values any further.
  EXPECT_EQ(second, results);
  const cpptempl::data_map third = MultiMarkerSLAMConfig::fillTemplateData(
      slamConfiguration(second["markers"]), trackingOnly);
  const auto &list2 = (*again.find("MULTIMARKER_LIST"))->getList();
  const auto &list3 = (*third.find("MULTIMARKER_LIST"))->getList();
  ASSERT_EQ(list2.size(), list3.size());
  for (std::size_t i = 0; i < list2.size(); ++i)
    for (const auto &[key, value] : list2[i]->getMap())
      EXPECT_EQ(text(list3[i]->getMap(), key), value->getString());
  EXPECT_EQ(markerOf(reloaded, 1)->getCode(), markerOf(node, 1)->getCode());
}

TEST(MultiMarkerSLAMLoad, KeptImagesAndTheHistoryCleanUp) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Json::Value configuration = slamConfiguration(markers({markerEntry(kCodeA)}));
    configuration["keepImagesInMemory"] = keep;
    TestMarkerSLAM node;
    node.load(configuration);
    const std::shared_ptr<Action> store = node.getActionScope().actionPipe->find("SFHAddImage");
    ASSERT_NE(store, nullptr);
    // The action that stores images follows "keepImagesInMemory" directly, in both directions.
    EXPECT_EQ(store->isEnabled(), keep);
    // The template's "_sAdditionalDataKey" names no attribute of the action:
    // the image is filed under its type name.
    EXPECT_EQ(store->getAttributes().getAttributeS("AdditionalDataKey"), "");
    const std::shared_ptr<Action> cleanUp = node.getActionScope().actionPipe->find("SFHCleanUp");
    ASSERT_NE(cleanUp, nullptr);
    // The history clean-up is off whether images are kept or not; it does not follow the flag.
    EXPECT_FALSE(cleanUp->isEnabled());
    EXPECT_EQ(cleanUp->getAttributes().getAttributeS("EntityFeatureType"), "MarkerTempl");
  }
}
