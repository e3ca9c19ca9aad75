/* The command protocol on a synchronous worker, one frame's events and the
 * refusals of the synchronous operations on an asynchronous worker. */
#include "kwCAnswers.h"

/* Passes one synchronous worker through a series of tests that build on each other, then checks
   the refusals on a separate asynchronous worker. Each command goes through runSync, whose Answer
   holds what the callback received, while the log line checks look at the captured output. The
   tests without a tracker have to come before the one that loads it. The listeners registered for
   the event test tracker stay in place for the device test, and both read the results from the
   same static variables. */
static void testParseFailures(kwWorker* worker) {
  Answer* a;
  /* Starts as the opposite of what is expected, so that a call which leaves it untouched fails the
     check. */
  bool result = true;
  a = runSync(worker, NULL, &result);
  CHECK(!result && a->calls == 0);
  CHECK_ONE_LINE("ERROR: An exception occurred: No string has been given as argument\n");
  a = runSync(worker, "{", &result);
  CHECK(!result && a->calls == 0);
  CHECK_ONE_LINE_PREFIX("ERROR: An exception occurred: The given string is not valid json: ");
}

/* Needs a worker without a tracker, since "foo" must give error 406. Unlike unparsable input,
   these commands are processed: the result is true, the callback runs once and the failure is in
   its error text. */
static void testErrorsWithoutTracker(kwWorker* worker) {
  /* The error is compared in full, including the key order and the final newline. */
  struct Case {
    const char* command;
    const char* error;
  } cases[] = {
      {"{\"name\":\"foo\"}", "{\"commandName\":\"foo\",\"errorCode\":406,\"info\":\"\",\"message\":\"Tracker not allocated\"}\n"},
      {"{\"name\":\"createTracker\"}",
       "{\"commandName\":\"createTracker\",\"errorCode\":703,\"info\":\"param :: Object\",\"message\":\"Parameter "
       "\\\"param\\\" must have type: Object\"}\n"},
      {"{\"name\":\"createTracker\",\"param\":{}}",
       "{\"commandName\":\"createTracker\",\"errorCode\":703,\"info\":\"uri :: String\",\"message\":\"Parameter "
       "\\\"uri\\\" must have type: String\"}\n"},
      {"{\"name\":\"setTargetFPS\"}",
       "{\"commandName\":\"setTargetFPS\",\"errorCode\":703,\"info\":\"targetFPS :: Int32\",\"message\":\"Parameter "
       "\\\"targetFPS\\\" must have type: Int32\"}\n"},
      {"{\"name\":\"runTrackingOnce\"}",
       "{\"commandName\":\"runTrackingOnce\",\"errorCode\":702,\"info\":\"\",\"message\":\"runTrackingOnce failed\"}\n"},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    bool result = false;
    Answer* a = runSync(worker, cases[i].command, &result);
    CHECK(result);
    CHECK(a->calls == 1 && a->answerNull);
    CHECK_STR(a->error, cases[i].error);
  }
  {
    /* A number given as a string is converted and accepted with one logged warning, whereas a
       missing "targetFPS" is error 703 in the table above. */
    bool result = false;
    Answer* a = runSync(worker, "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":\"25\"}}", &result);
    CHECK(result && a->calls == 1 && a->errorNull && a->answerNull);
    CHECK(kwLineCount == 1 && strstr(kwLines[0], "Automatic conversion performed") != NULL);
    kwClearLines();
  }
}

/* The outer command is valid each time and only the configuration inside "str" is bad. A wrong
   type or version gives code 99, text that is not JSON gives 95. The configuration is escaped
   twice, once for JSON and once for C. */
static void testLoadingErrors(kwWorker* worker) {
  Answer* a = runSync(worker,
                      "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"other\\\","
                      "\\\"version\\\":1}\"}}",
                      NULL);
  CHECK(strstr(a->error, "\"errorCode\":99") != NULL);
  a = runSync(worker,
              "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTrackerConfig\\\","
              "\\\"version\\\":2}\"}}",
              NULL);
  CHECK(strstr(a->error, "\"errorCode\":99") != NULL);
  a = runSync(worker, "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{nope\"}}", NULL);
  CHECK(strstr(a->error, "\"errorCode\":95") != NULL);
  kwClearLines();
}

/* Listener kinds recorded in delivery order. */
static char order[256];
/* Four bytes hold exactly the one pixel of the event test tracker's image. */
static unsigned char imagePixel[4];
static uint32_t imageWidth;
static float poseT[3];
static bool poseValid;
static char trackingState[256];
static char performance[256];
/* Tells no delivery (event test tracker) from a single one (device). */
static int intrinsicCalls;

static void onImage(kwImageWrapper* image, void* c) {
  (void)c;
  strcat(order, "I");
  imageWidth = kwImageWrapper_GetWidth(image);
  kwImageWrapper_CopyToBuffer(image, imagePixel, sizeof imagePixel);
}
/* Reads the translation whether or not the pose is valid; the test expects 0, 1, 2 together with
   an invalid pose. */
static void onPose(kwExtrinsicDataWrapper* pose, void* c) {
  (void)c;
  strcat(order, "E");
  kwExtrinsicDataWrapper_GetT(pose, poseT, 3);
  poseValid = kwExtrinsicDataWrapper_GetValid(pose);
}
static void onIntrinsics(kwIntrinsicDataWrapper* i, void* c) {
  (void)i;
  (void)c;
  strcat(order, "K");
  ++intrinsicCalls;
}
/* snprintf cuts a text longer than 255 characters instead of writing past the buffer. */
static void onTracking(const char* json, void* c) {
  (void)c;
  strcat(order, "T");
  snprintf(trackingState, sizeof trackingState, "%s", json);
}
static void onPerformance(const char* json, void* c) {
  (void)c;
  strcat(order, "P");
  snprintf(performance, sizeof performance, "%s", json);
}
/* Checks the value inside the callback, so only its letter in the order string proves that it ran.
   2.0f is exact in binary, which makes the == comparison sound. */
static void onNodeTransform(kwSimilarityTransformWrapper* t, void* c) {
  (void)c;
  strcat(order, "S");
  CHECK(kwSimilarityTransformWrapper_GetValid(t) && kwSimilarityTransformWrapper_GetS(t) == 2.0f);
}

/* Loads the tracker, tries commands addressed to nodes, then registers the listeners, runs one
   frame and polls its events. */
static void testEventTestTracker(kwWorker* worker) {
  Answer* a = runSync(worker, CREATE_EVENT_TEST_TRACKER, NULL);
  CHECK_STR(a->answer, "{\"deviceType\":\"\",\"trackerType\":\"EventTestTracker\"}\n");

  a = runSync(worker, "{\"nodeName\":\"nope\",\"content\":{\"name\":\"x\"}}", NULL);
  CHECK_STR(a->error, "{\"commandName\":\"x\",\"errorCode\":401,\"info\":\"nope\",\"message\":\"\"}\n");
  kwClearLines(); /* the application's failed lookup */
  /* An empty node name is accepted, and "runTracking" succeeds through it with neither an error
     nor an answer text. */
  a = runSync(worker, "{\"nodeName\":\"\",\"content\":{\"name\":\"runTracking\"}}", NULL);
  CHECK(a->calls == 1 && a->errorNull && a->answerNull);
  {
    /* A command the node does not take makes the result false, yet the callback still gets an
       error, unlike the parse failures, where it is not called. */
    bool result = true;
    a = runSync(worker, "{\"name\":\"readInitData\",\"param\":{\"uri\":\"a\"}}", &result);
    CHECK(!result);
    CHECK_STR(a->error, "{\"commandName\":\"readInitData\",\"errorCode\":701,\"info\":\"eventTestTracker_v1\","
                        "\"message\":\"\"}\n");
  }

  CHECK(kwWorker_AddImageListener(worker, onImage, NULL));
  CHECK(kwWorker_AddExtrinsicDataListener(worker, onPose, NULL));
  CHECK(kwWorker_AddIntrinsicDataListener(worker, onIntrinsics, NULL));
  CHECK(kwWorker_AddTrackingStateListener(worker, onTracking, NULL));
  CHECK(kwWorker_AddPerformanceInfoListener(worker, onPerformance, NULL));
  CHECK(kwWorker_AddNodeDataSimilarityTransformListener(worker, "eventTestTracker_v1", "similarityTransform",
                                                        onNodeTransform, NULL));
  a = runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  CHECK(a->errorNull && a->answerNull);
  CHECK(kwWorker_RunOnceSync(worker));
  /* Cleared after the frame has run, so the letters recorded come from PollEvents alone. */
  order[0] = '\0';
  CHECK(kwWorker_PollEvents(worker));
  /* Delivery does not follow registration: the node's transform was registered last and arrives
     first. There is no "K", as this tracker delivers no intrinsics. */
  CHECK_STR(order, "SIETP");
  CHECK(imageWidth == 1 && imagePixel[0] == 0 && imagePixel[1] == 0 && imagePixel[2] == 0 && imagePixel[3] == 255);
  CHECK(poseT[0] == 0 && poseT[1] == 1 && poseT[2] == 2 && !poseValid);
  CHECK_STR(trackingState, "\"tracked\"\n");
  CHECK_STR(performance, "{\n\t\"processingTime\" : 0\n}\n");
  CHECK(intrinsicCalls == 0);
  /* A second poll without a new frame must deliver nothing, so each event is handed out once. */
  order[0] = '\0';
  CHECK(kwWorker_PollEvents(worker));
  CHECK_STR(order, "");
  CHECK_NO_LINE();
}

/* Loads a configuration with an input but no tracker. It registers no listeners of its own and
   relies on those added by testEventTestTracker. */
static void testDeviceOnly(kwWorker* worker) {
  Answer* a = runSync(worker,
                      "{\"name\":\"createTrackerFromString\",\"param\":{\"str\":\"{\\\"type\\\":\\\"KorvelleTracker"
                      "Config\\\",\\\"version\\\":1,\\\"inputs\\\":[{\\\"type\\\":\\\"EventTest\\\",\\\"name\\\":"
                      "\\\"dev\\\"}]}\"}}",
                      NULL);
  CHECK(strstr(a->answer, "\"deviceType\":\"DeviceEventTest\"") != NULL);
  /* The device declines commands it does not know, and has no attributes. */
  {
    bool result = true;
    a = runSync(worker, "{\"nodeName\":\"dev\",\"content\":{\"name\":\"nothing\"}}", &result);
    CHECK(!result);
    CHECK_STR(a->error, "{\"commandName\":\"nothing\",\"errorCode\":701,\"info\":\"dev\",\"message\":\"\"}\n");
    a = runSync(worker, "{\"nodeName\":\"dev\",\"content\":{\"name\":\"getAttribute\",\"param\":{\"att\":\"x\"}}}",
                &result);
    CHECK_STR(a->error, "{\"commandName\":\"getAttribute\",\"errorCode\":704,\"info\":\"param.att :: x :: dev\","
                        "\"message\":\"\"}\n");
  }
  /* Clears what the previous test left behind; otherwise the old "tracked" text would fail the
     check that no tracking state arrives. */
  intrinsicCalls = 0;
  trackingState[0] = '\0';
  imageWidth = 0;
  CHECK(kwWorker_RunOnceSync(worker));
  CHECK(kwWorker_PollEvents(worker));
  CHECK(imageWidth == 4);
  CHECK(intrinsicCalls == 1);
  CHECK_STR(trackingState, "");
  kwClearLines();
}

/* Uses its own worker, which is never started; the synchronous calls are refused all the same. */
static void testAsyncRefusals(void) {
  kwWorker* worker = kwNew_Worker();
  char text[256];
  kwClearLines();
/* Evaluates the call once, compares it with its failure value and expects exactly one warning. The
   name is passed separately because the log can use another one: kwWorker_SetNodeImageSync reports
   "setNodeInputSync". */
#define REFUSED(call, failure, name)                                                                    \
  do {                                                                                                  \
    CHECK((call) == (failure));                                                                         \
    snprintf(text, sizeof text, "WARNING: Worker::%s: This function only works for synchronous Worker " \
                                "instances\n", name);                                                   \
    CHECK_ONE_LINE(text);                                                                               \
  } while (0)
  REFUSED(kwWorker_RunOnceSync(worker), false, "runOnceSync");
  REFUSED(kwWorker_ProcessJsonCommandSync(worker, "{\"name\":\"x\"}", NULL, NULL), false, "processJsonCommandSync");
  REFUSED(kwWorker_ProcessJsonAndBinaryCommandSync(worker, "{\"name\":\"x\"}", "", 0, NULL, NULL), false,
          "processJsonAndBinaryCommandSync");
  REFUSED(kwWorker_GetImageSync(worker), NULL, "getImageSync");
  {
    kwImageWrapper* image = kwNew_ImageWrapper(3);
    REFUSED(kwWorker_SetNodeImageSync(worker, image, "a", "b"), false, "setNodeInputSync");
    kwDelete_ImageWrapper(image);
  }
  {
    /* Refused, the text is empty, but it is still a buffer the host releases. */
    char* state = NULL;
    /* The whole condition is compared with true, so the buffer must be non-null and start with the
       terminator; the assignment keeps the pointer for the release below. */
    REFUSED((state = kwWorker_GetNodeTrackingStateJsonSync(worker, "a")) != NULL && state[0] == '\0', true,
            "getNodeTrackingStateJsonSync");
    kwReleaseBinaryBuffer(state);
  }
#undef REFUSED
  /* Reported as a logged exception, not a warning, so REFUSED does not fit here. */
  CHECK(kwWorker_GetNodeImageSync(worker, "a", "b") == NULL);
  CHECK_ONE_LINE("ERROR: An exception occurred: Worker::getNodeOutputSync: This function only works for "
                 "synchronous Worker instances\n");
  /* The null image is reported first: the warning is about the image, although this worker would
     refuse the call anyway. */
  CHECK(!kwWorker_SetNodeImageSync(worker, NULL, "a", "b"));
  CHECK_ONE_LINE("WARNING: ImageWrapper object is nullptr.\n");
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  kwWorker* worker;
  /* Capture begins before the worker exists; the lines from creating and starting it are cleared
     below, so that the first one-line check starts from none. */
  kwStartCapture();
  worker = kwNew_SyncWorker();
  CHECK(worker != NULL);
  CHECK(kwWorker_Start(worker)); /* before loading: a start clears the application */
  CHECK(kwWorker_IsRunning(worker));
  kwClearLines();
  testParseFailures(worker);
  testErrorsWithoutTracker(worker);
  testLoadingErrors(worker);
  testEventTestTracker(worker);
  testDeviceOnly(worker);
  kwDelete_Worker(worker);
  testAsyncRefusals();
  return kwTestResult();
}
