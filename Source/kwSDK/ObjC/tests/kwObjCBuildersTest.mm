// The value objects built from the SDK's JSON texts, and their two methods.

#include "kwObjCTestSupport.h"

#include "kwObjCBuilders.h"

namespace {

using ObjCBuildersTest = ObjCTest;

TEST_F(ObjCBuildersTest, TrackingStateFillsObjectsAndInputs) {
  const char* text =
      "{\"objects\":[{\"name\":\"cup\",\"state\":\"tracked\",\"quality\":0.75,\"_InitInlierRatio\":0.5,"
      "\"_InitNumOfCorresp\":12,\"_TrackingInlierRatio\":0.25,\"_TrackingNumOfCorresp\":30,\"_SFHFrameDist\":1.5,"
      "\"_NumberOfPatternRecognitions\":2,\"_NumberOfTemplates\":3,\"_NumberOfTemplatesDynamic\":4,"
      "\"_NumberOfTemplatesStatic\":5,\"_NumberOfLineModels\":6,\"_AutoInitSetupProgress\":0.125,"
      "\"_TrackingImageWidth\":640,\"_TrackingImageHeight\":480,\"timeStamp\":1234567.25}],"
      "\"inputs\":[{\"name\":\"camera\",\"_WorldMappingStatus\":\"mapped\"},{\"name\":\"second\"}]}";
  kwTrackingState* state = nil;
  ASSERT_TRUE(kwBuildTrackingState(text, &state));
  ASSERT_NE(state, nil);
  ASSERT_EQ([state->objects count], 1u);
  kwTrackingObjectState* object = [state->objects objectAtIndex:0];
  EXPECT_STREQ([object->name UTF8String], "cup");
  EXPECT_STREQ([object->state UTF8String], "tracked");
  EXPECT_FLOAT_EQ(object->quality, 0.75f);
  EXPECT_FLOAT_EQ(object->_InitInlierRatio, 0.5f);
  EXPECT_EQ(object->_InitNumOfCorresp, 12);
  EXPECT_FLOAT_EQ(object->_TrackingInlierRatio, 0.25f);
  EXPECT_EQ(object->_TrackingNumOfCorresp, 30);
  EXPECT_FLOAT_EQ(object->_SFHFrameDist, 1.5f);
  EXPECT_EQ(object->_NumberOfPatternRecognitions, 2);
  EXPECT_EQ(object->_NumberOfTemplates, 3);
  EXPECT_EQ(object->_NumberOfTemplatesDynamic, 4);
  EXPECT_EQ(object->_NumberOfTemplatesStatic, 5);
  EXPECT_EQ(object->_NumberOfLineModels, 6);
  EXPECT_FLOAT_EQ(object->_AutoInitSetupProgress, 0.125f);
  EXPECT_EQ(object->_TrackingImageWidth, 640);
  EXPECT_EQ(object->_TrackingImageHeight, 480);
  EXPECT_DOUBLE_EQ(object->timeStamp, 1234567.25);
  ASSERT_EQ([state->inputs count], 2u);
  kwTrackingDeviceState* first = [state->inputs objectAtIndex:0];
  kwTrackingDeviceState* second = [state->inputs objectAtIndex:1];
  EXPECT_STREQ([first->name UTF8String], "camera");
  EXPECT_STREQ([first->_WorldMappingStatus UTF8String], "mapped");
  EXPECT_EQ(second->_WorldMappingStatus, nil);
  [state release];
}

// What each text gives: no result (false), a nil state, or a state with the
// counts and members below. Messages go to standard output.
struct TrackingStateCase {
  const char* text;
  bool result;
  bool isNil;
  int objects;  // -1: objects nil
  int inputs;   // -1: inputs nil
  const char* out;
};

TEST_F(ObjCBuildersTest, TrackingStateCases) {
  const TrackingStateCase cases[] = {
      {"{\"objects\":[]}", true, false, 0, -1, ""},
      {"{\"objects\":[5,{\"name\":\"a\"}]}", true, false, 1, -1, ""},
      {"{\"objects\":{\"name\":\"a\"},\"inputs\":[[],\"x\",{}]}", true, false, -1, 1, ""},
      {"[1,2]", true, true, 0, 0, "INTERNAL ERROR: Deserialization of trackingState not possible:[1,2]\n"},
      {"{", false, true, 0, 0, "INTERNAL ERROR: No valid JSON in Tracking info:{\n"},
      // Bare values at the top level are not JSON here (the event test tracker's state).
      {"\"tracked\"\n", false, true, 0, 0, "INTERNAL ERROR: No valid JSON in Tracking info:\"tracked\"\n\n"},
      {"5", false, true, 0, 0, "INTERNAL ERROR: No valid JSON in Tracking info:5\n"},
      // GNUstep's reader raises on this truncated escape instead of failing.
      {"\"\\", false, true, 0, 0, "INTERNAL ERROR: No valid JSON in Tracking info:\"\\\n"},
      {"", false, true, 0, 0, "INTERNAL ERROR: No valid JSON in Tracking info:\n"},
  };
  for (const TrackingStateCase& c : cases) {
    SCOPED_TRACE(c.text);
    StreamCapture capture;
    kwTrackingState* state = (kwTrackingState*)0x1;
    EXPECT_EQ(kwBuildTrackingState(c.text, &state), c.result);
    EXPECT_EQ(capture.out(), c.out);
    if (c.isNil) {
      EXPECT_EQ(state, nil);
      continue;
    }
    ASSERT_NE(state, nil);
    EXPECT_EQ(state->objects == nil ? -1 : (int)[state->objects count], c.objects);
    EXPECT_EQ(state->inputs == nil ? -1 : (int)[state->inputs count], c.inputs);
    [state release];
  }
}

// The JSON reader throws on texts nested beyond its depth limit, and these
// frames cannot catch it: such texts are refused before they are read.
TEST_F(ObjCBuildersTest, TextsNestedTooDeeplyAreRefused) {
  const std::string unclosed(5000, '[');
  const std::string closed = std::string(300, '[') + std::string(300, ']');
  const std::string inStrings = "{\"a\":\"" + std::string(5000, '[') + "\\\"\"}";
  for (const std::string& text : {unclosed, closed}) {
    StreamCapture capture;
    kwTrackingState* state = (kwTrackingState*)0x1;
    EXPECT_FALSE(kwBuildTrackingState(text.c_str(), &state));
    EXPECT_EQ(state, nil);
    Json::Value root;
    EXPECT_FALSE(kwParseJsonText(text.c_str(), &root));
  }
  // Brackets inside strings do not count, and a text within the limit is read.
  Json::Value root;
  EXPECT_TRUE(kwParseJsonText(inStrings.c_str(), &root));
  EXPECT_EQ(root["a"].asString(), std::string(5000, '[') + "\"");
  const std::string withinLimit = std::string(200, '[') + std::string(200, ']');
  EXPECT_TRUE(kwParseJsonText(withinLimit.c_str(), &root));
}

TEST_F(ObjCBuildersTest, TrackingStateMembersOfAnotherKindCountAsAbsent) {
  kwTrackingState* state = nil;
  ASSERT_TRUE(kwBuildTrackingState(
      "{\"objects\":[{\"quality\":null,\"name\":5,\"state\":{},\"_InitNumOfCorresp\":[1],"
      "\"timeStamp\":\"2.5\"},{\"name\":\"b\"}]}",
      &state));
  ASSERT_EQ([state->objects count], 2u);
  kwTrackingObjectState* odd = [state->objects objectAtIndex:0];
  EXPECT_EQ(odd->quality, 0.0f);
  EXPECT_EQ(odd->name, nil);
  EXPECT_EQ(odd->state, nil);
  EXPECT_EQ(odd->_InitNumOfCorresp, 0);
  EXPECT_DOUBLE_EQ(odd->timeStamp, 2.5);
  kwTrackingObjectState* plain = [state->objects objectAtIndex:1];
  EXPECT_EQ(plain->quality, 0.0f);
  EXPECT_EQ(plain->state, nil);
  [state release];
}

TEST_F(ObjCBuildersTest, ModelPropertiesCases) {
  {
    NSMutableArray* models = kwBuildModelProperties(
        "{\"info\":[{\"name\":\"cup\",\"uri\":\"file:cup.obj\",\"modelHash\":\"h\",\"enabled\":true,"
        "\"occluder\":false,\"subMeshCount\":2,\"triangleCount\":12},3,{\"enabled\":\"x\",\"name\":[]}]}");
    ASSERT_EQ([models count], 2u);
    kwModelProperties* cup = [models objectAtIndex:0];
    EXPECT_STREQ([cup->name UTF8String], "cup");
    EXPECT_STREQ([cup->uri UTF8String], "file:cup.obj");
    EXPECT_STREQ([cup->modelHash UTF8String], "h");
    EXPECT_TRUE(cup->enabled);
    EXPECT_FALSE(cup->occluder);
    EXPECT_EQ(cup->subMeshCount, 2);
    EXPECT_EQ(cup->triangleCount, 12);
    kwModelProperties* odd = [models objectAtIndex:1];
    EXPECT_EQ(odd->name, nil);
    EXPECT_FALSE(odd->enabled);
    [models release];
  }
  const struct {
    const char* text;
    const char* out;
  } nothing[] = {
      {"{\"info\":[]}", ""},
      {"{\"info\":{}}", ""},
      {"{}", ""},
      {"{\"info\":[3]}", ""},
      {"[1]", "ModelProperties answer:[1]\n"},
      {"{", "INTERNAL ERROR: No valid JSON in modelStatesAnswer:{\n"},
      {"[\"\\", "INTERNAL ERROR: No valid JSON in modelStatesAnswer:[\"\\\n"},
  };
  for (const auto& c : nothing) {
    SCOPED_TRACE(c.text);
    StreamCapture capture;
    NSMutableArray* models = kwBuildModelProperties(c.text);
    // {"info":[3]} has one element but no model: an empty array, delivered.
    if (strcmp(c.text, "{\"info\":[3]}") == 0) {
      EXPECT_EQ([models count], 0u);
    } else {
      EXPECT_EQ(models, nil);
    }
    [models release];
    EXPECT_EQ(capture.out(), c.out);
  }
}

TEST_F(ObjCBuildersTest, ToStringPutsTrianglesBeforeSubMeshes) {
  kwModelProperties* model = [[kwModelProperties alloc] init];
  model->name = [[NSString alloc] initWithUTF8String:"cup"];
  model->enabled = YES;
  model->triangleCount = 12;
  model->subMeshCount = 2;
  EXPECT_STREQ([[model toString] UTF8String],
               "Model Properties:\n name     :cup\n uri      :(null)\n modelHash:(null)\n enabled  :1\n"
               " occluder :0\n triangles:12\n subMeshes:2\n");
  [model release];
}

TEST_F(ObjCBuildersTest, IssuesFromWarningsAndErrors) {
  KWIssues* warnings = kwBuildWarnings(
      "// comment\n{\"warnings\":[{\"code\":3,\"info\":\"i\",\"message\":\"m\"},{\"code\":\"x\",\"info\":5},7]}");
  ASSERT_NE(warnings, nil);
  ASSERT_EQ([warnings->issues count], 3u);
  KWIssue* first = [warnings->issues objectAtIndex:0];
  EXPECT_EQ(first->code, 3);
  EXPECT_STREQ([first->info UTF8String], "i");
  EXPECT_STREQ([first->message UTF8String], "m");
  KWIssue* odd = [warnings->issues objectAtIndex:1];
  EXPECT_EQ(odd->code, 0);
  EXPECT_STREQ([odd->info UTF8String], "");
  EXPECT_FALSE([warnings->issues isKindOfClass:[NSMutableArray class]]);
  [warnings release];

  KWIssues* none = kwBuildWarnings("{\"trackerType\":\"T\"}");
  ASSERT_NE(none, nil);
  ASSERT_NE(none->issues, nil);
  EXPECT_EQ([none->issues count], 0u);
  [none release];
  EXPECT_EQ(kwBuildWarnings("{"), nil);

  KWIssues* error =
      kwBuildError("{\"commandName\":\"createTracker\",\"errorCode\":5,\"info\":\"i\",\"message\":\"m\"}\n");
  ASSERT_EQ([error->issues count], 1u);
  KWIssue* issue = [error->issues objectAtIndex:0];
  EXPECT_EQ(issue->code, 5);
  EXPECT_STREQ([issue->info UTF8String], "i");
  EXPECT_STREQ([issue->message UTF8String], "m");
  [error release];
  EXPECT_EQ(kwBuildError("not json"), nil);
  KWIssues* bare = kwBuildError("[1]");
  ASSERT_EQ([bare->issues count], 1u);
  EXPECT_EQ(((KWIssue*)[bare->issues objectAtIndex:0])->code, 0);
  [bare release];
}

TEST_F(ObjCBuildersTest, HasCode) {
  KWIssues* empty = [[KWIssues alloc] init];
  EXPECT_FALSE([empty hasCode:0]);
  empty->issues = [[NSArray alloc] init];
  EXPECT_FALSE([empty hasCode:0]);
  [empty release];
  KWIssues* issues = kwBuildWarnings("{\"warnings\":[{\"code\":3},{\"code\":7}]}");
  EXPECT_TRUE([issues hasCode:7]);
  EXPECT_TRUE([issues hasCode:3]);
  EXPECT_FALSE([issues hasCode:5]);
  [issues release];
}

}  // namespace

namespace {

// The leak check of every test above relies on these counts.
TEST(ObjCObjectCountsTest, SeeALiveObject) {
  ObjectCounts before;
  KWIssue* issue = [[KWIssue alloc] init];
  ASSERT_EQ(before.changes().size(), 1u);
  EXPECT_EQ(before.changes()[0].rfind("KWIssue: ", 0), 0u);
  [issue release];
  EXPECT_TRUE(before.changes().empty());
}

}  // namespace
