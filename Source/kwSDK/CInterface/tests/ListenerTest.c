/* Listener registration on a synchronous worker, and plug-in loading. */
#include "kwCAnswers.h"

/* Checks that image listeners are registered, called and removed as pairs of function and client
   data, and that refused calls return false with the expected log line. Frames are run on a
   synchronous worker, and the listener calls are counted around kwWorker_PollEvents. countImage
   bumps one shared counter whatever its client data, so the counter is zeroed before each measured
   poll. Captured log lines are shared too, so a step must account for its own before the next
   check. */
static int imageCalls = 0;
static void countImage(kwImageWrapper* image, void* c) {
  (void)image;
  (void)c;
  ++imageCalls;
}
static void noCalibrated(kwCalibratedImageWrapper* image, void* c) {
  (void)image;
  (void)c;
}

static void testRegistration(void) {
  kwWorker* worker = kwNew_SyncWorker();
  int a = 0, b = 0;
  kwWorker_Start(worker);
  /* Lines logged while the worker is created and started must not count towards the one-line check
     below. */
  kwClearLines();

  CHECK(!kwWorker_AddNodeDataImageListener(worker, "", "image", countImage, NULL));
  CHECK_ONE_LINE("ERROR: An exception occurred: Pipelinesetup has not been correctly initialized\n");

  runSync(worker, CREATE_EVENT_TEST_TRACKER, NULL);
  /* This call fails without logging, while the node form below, asked for "DebugImage", fails with
     an error line. */
  CHECK(!kwWorker_AddDebugImageListener(worker, countImage, NULL));
  CHECK_NO_LINE();
  CHECK(!kwWorker_AddNodeDataImageListener(worker, NULL, "DebugImage", countImage, NULL));
  CHECK_ONE_LINE_PREFIX("ERROR: An exception occurred: ");
  CHECK(!kwWorker_AddNodeDataImageListener(worker, NULL, "", countImage, NULL));
  CHECK_ONE_LINE("ERROR: An exception occurred: No valid node\n");
  CHECK(!kwWorker_AddNodeDataImageListener(worker, NULL, "extrinsic", countImage, NULL));
  CHECK_ONE_LINE("ERROR: An exception occurred: getOutput(extrinsic) empty or has wrong type\n");

  CHECK(!kwWorker_AddCalibratedImageListener(worker, noCalibrated, NULL, 1));
  CHECK_ONE_LINE("WARNING: Worker::addCalibratedImageListener: Image format not supported.");
  CHECK(kwWorker_AddCalibratedImageListener(worker, noCalibrated, NULL, 4));

  /* The same pair twice is called twice; removal takes one at a time. */
  CHECK(kwWorker_AddNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  CHECK(kwWorker_AddNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  CHECK(kwWorker_AddImageListener(worker, countImage, &b));
  runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  CHECK(kwWorker_RunOnceSync(worker));
  imageCalls = 0;
  CHECK(kwWorker_PollEvents(worker));
  /* Two entries with &a plus one with &b give three calls for one frame; the pointers only tell
     entries apart, as countImage never reads them. */
  CHECK(imageCalls == 3);
  CHECK(kwWorker_RemoveNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  CHECK(kwWorker_RemoveNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  CHECK(!kwWorker_RemoveNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));

  /* A new tracker drops the node listeners and keeps the plain ones. */
  CHECK(kwWorker_AddNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  runSync(worker, CREATE_EVENT_TEST_TRACKER, NULL);
  CHECK(!kwWorker_RemoveNodeDataImageListener(worker, "eventTestTracker_v1", "image", countImage, &a));
  CHECK(kwWorker_RunOnceSync(worker));
  imageCalls = 0;
  CHECK(kwWorker_PollEvents(worker));
  /* Only the plain &b entry is left; had the &a entry survived the new tracker, this would be 2. */
  CHECK(imageCalls == 1);

  CHECK(kwWorker_ClearListeners(worker));
  /* Removing an entry that is already cleared returns false and logs nothing, which CHECK_NO_LINE
     below confirms. */
  CHECK(!kwWorker_RemoveImageListener(worker, countImage, &b));
  CHECK(!kwWorker_RemoveCalibratedImageListener(worker, noCalibrated, NULL, 4));
  CHECK(kwWorker_RunOnceSync(worker));
  imageCalls = 0;
  CHECK(kwWorker_PollEvents(worker));
  CHECK(imageCalls == 0);
  CHECK_NO_LINE();
  kwDelete_Worker(worker);
}

/* The worker is never started here. A null name gets a message of its own, while the other two
   names fail through an exception that is logged and turned into false. */
static void testPlugins(void) {
  kwWorker* worker = kwNew_SyncWorker();
  kwClearLines();
  CHECK(!kwWorker_LoadPlugin(worker, NULL));
  CHECK_ONE_LINE("ERROR: Worker::loadPlugin: pluginName must not be a 'nullptr'\n");
  CHECK(!kwWorker_LoadPlugin(worker, "DoesNotExist"));
  CHECK_ONE_LINE_PREFIX("ERROR: An exception occurred: ");
  CHECK(!kwWorker_LoadPlugin(worker, "../escape"));
  CHECK_ONE_LINE_PREFIX("ERROR: An exception occurred: ");
  /* The mutex is free again. */
  CHECK(kwWorker_Lock(worker) && kwWorker_Unlock(worker));
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  kwStartCapture();
  testRegistration();
  testPlugins();
  return kwTestResult();
}
