/* Hostile input to the model tracker through the C interface, on the short
 * box orbit that ModelTrackerBoxSequence writes (KW_BOX_SCENARIO_DIR):
 *
 *   - quality-grid voxel counts whose product wraps in 64 bits are refused,
 *     in the configuration and by "setAttribute", naming "voxelCount";
 *   - "setInitPose" refuses quaternions whose norm is zero, denormal or
 *     overflows, and matrices that are short or no rotation, and keeps the
 *     pose it had; a sound quaternion of any size is normalised;
 *   - more "additionalInitPoses" than the search may try in a frame are
 *     refused, and Stop during a search over the most it may hold returns
 *     after the pose being tracked, not after the whole search. */
#include <math.h>
#include <pthread.h>

#include "kwCAnswers.h"
#include "kwCScenarioFiles.h"
#include "kwCSoftwareDriver.h"

static const char* folder;
static char configText[65536];

/* The scenario's configuration with `extra` (members of "parameters",
 * starting with a comma) after "metric", in configText; 0 on failure. */
static int configWith(const char* extra) {
  char path[4096];
  char *text, *edited;
  int count = 0;
  char replacement[60000];
  snprintf(path, sizeof path, "%s/boxTracker.json", folder);
  text = kwReadWholeFile(path, NULL);
  CHECK(text != NULL);
  if (!text) return 0;
  snprintf(replacement, sizeof replacement, "\"metric\" : \"mm\"%s", extra);
  edited = kwReplaceAll(text, "\"metric\" : \"mm\"", replacement, &count);
  free(text);
  CHECK(count == 1 && edited != NULL);
  if (!edited || count != 1) {
    free(edited);
    return 0;
  }
  snprintf(configText, sizeof configText, "%s", edited);
  free(edited);
  return 1;
}

static const char* kHugeGrid =
    "{\"origin\":[0,0,0],\"voxelSize\":[1,1,1],\"voxelCount\":[2097152,2097152,4194304]}";

static void testQualityGridCounts(void) {
  char extra[512], command[1024];
  kwWorker* worker = kwNew_SyncWorker();
  Answer* a;
  snprintf(extra, sizeof extra, ",\"qualityGrid\":%s", kHugeGrid);
  if (configWith(extra)) {
    a = createTracker(worker, configText);
    CHECK(!a->errorNull);
    CHECK(strstr(a->error, "voxelCount") != NULL);
    if (!strstr(a->error, "voxelCount")) fprintf(stderr, "createTracker with the huge grid: %s\n", a->error);
  }
  if (configWith("")) {
    a = createTracker(worker, configText);
    CHECK(a->errorNull);
    /* The attribute takes the grid as JSON text, its quotes escaped. */
    {
      char escaped[512];
      size_t n = 0;
      const char* c;
      for (c = kHugeGrid; *c && n + 2 < sizeof escaped; ++c) {
        if (*c == '"') escaped[n++] = '\\';
        escaped[n++] = *c;
      }
      escaped[n] = 0;
      snprintf(command, sizeof command, "{\"name\":\"setAttribute\",\"param\":{\"att\":\"qualityGrid\",\"val\":\"%s\"}}",
               escaped);
    }
    a = runSync(worker, command, NULL);
    CHECK(!a->errorNull && strstr(a->error, "voxelCount") != NULL);
    if (a->errorNull || !strstr(a->error, "voxelCount")) fprintf(stderr, "setAttribute qualityGrid: %s\n", a->error);
    /* The tracker goes on: a frame runs. */
    a = runSync(worker, "{\"name\":\"runTracking\"}", NULL);
    CHECK(a->errorNull);
    CHECK(kwWorker_RunOnceSync(worker));
  }
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
}

static void testInitPoseRotations(void) {
  static const char* const refused[] = {
      "{\"t\":[0,0,500],\"r\":[0,0,0,0]}",
      "{\"t\":[0,0,500],\"r\":[1e-320,1e-320,1e-320,1e-320]}",
      "{\"t\":[0,0,500],\"r\":[1e308,1e308,1e308,1e308]}",
      "[1,0,0,0, 0,1,0,0, 0,0,1,0, 4]",
      "[2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,-500,1]",
  };
  static const char* const expected[] = {
      "must be a rotation quaternion", "must be a rotation quaternion", "must be a rotation quaternion",
      "a matrix needs 16 numbers", "is not a rotation",
  };
  char command[1024];
  kwWorker* worker = kwNew_SyncWorker();
  Answer* a;
  size_t i;
  if (!configWith("")) return;
  a = createTracker(worker, configText);
  CHECK(a->errorNull);
  a = runSync(worker, "{\"name\":\"setInitPose\",\"param\":{\"t\":[1,2,3],\"r\":[0,0,0,1e300]}}", NULL);
  CHECK(a->errorNull);
  for (i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    snprintf(command, sizeof command, "{\"name\":\"setInitPose\",\"param\":%s}", refused[i]);
    a = runSync(worker, command, NULL);
    CHECK(!a->errorNull && strstr(a->error, "'initPose' parameter has wrong format: ") != NULL &&
          strstr(a->error, expected[i]) != NULL);
    if (a->errorNull || !strstr(a->error, expected[i])) fprintf(stderr, "setInitPose %s: %s\n", refused[i], a->error);
  }
  /* The pose set before stays, normalised, and holds no NaN. */
  a = runSync(worker, "{\"name\":\"getInitPose\"}", NULL);
  CHECK(a->errorNull && strstr(a->answer, "nan") == NULL && strstr(a->answer, "null") == NULL);
  CHECK(strstr(a->answer, "1.0") != NULL && strstr(a->answer, "3.0") != NULL);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
  kwClearLines();
}

/* additionalInitPoses with `count` poses far from the object (each tried
 * with a full edge tracking), in configText. */
static int configWithInitPoses(int count) {
  static char extra[60000];
  size_t n = (size_t)snprintf(extra, sizeof extra, ",\"additionalInitPoses\":[");
  int i;
  for (i = 0; i < count && n + 64 < sizeof extra; ++i)
    n += (size_t)snprintf(extra + n, sizeof extra - n, "%s{\"t\":[%d,0,900],\"r\":[0,0,0,1]}", i ? "," : "",
                          i % 7 - 3);
  CHECK(i == count);
  snprintf(extra + n, sizeof extra - n, "]");
  return configWith(extra);
}

static Answer pushed;

static int waitForAnswer(kwWorker* worker, double seconds) {
  const double until = kwNow() + seconds;
  while (pushed.calls == 0 && kwNow() < until) {
    kwWorker_ProcessCallbacks(worker);
    kwSleepMs(5);
  }
  return pushed.calls != 0;
}

static void testInitPoseBoundAndStop(void) {
  char path[4096], command[8192];
  kwWorker* worker;
  double started, stopTook;
  Answer* a;
  /* One more than the bound: refused before a pose is read. */
  worker = kwNew_SyncWorker();
  if (configWithInitPoses(1001)) {
    snprintf(path, sizeof path, "%s/tooManyInitPoses.json", folder);
    CHECK(kwWriteWholeFile(path, configText));
    snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:%s\"}}", path);
    a = runSync(worker, command, NULL);
    CHECK(!a->errorNull && strstr(a->error, "may hold at most 1000 poses, not 1001") != NULL);
    if (a->errorNull || !strstr(a->error, "at most 1000")) fprintf(stderr, "1001 init poses: %s\n", a->error);
  }
  kwDelete_Worker(worker);

  /* The most it may hold, on the worker's thread: the first frame searches
   * them all (synchronous configuration), and Stop comes meanwhile. */
  if (!configWithInitPoses(1000)) return;
  snprintf(path, sizeof path, "%s/manyInitPoses.json", folder);
  CHECK(kwWriteWholeFile(path, configText));
  worker = kwNew_Worker();
  CHECK(kwWorker_Start(worker));
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:%s\"}}", path);
  memset(&pushed, 0, sizeof pushed);
  CHECK(kwWorker_PushJsonCommand(worker, command, recordAnswer, &pushed));
  CHECK(waitForAnswer(worker, 120.0) && pushed.errorNull);
  memset(&pushed, 0, sizeof pushed);
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", recordAnswer, &pushed));
  CHECK(waitForAnswer(worker, 30.0) && pushed.errorNull);
  /* A thousand tracked poses take well over a second (about 14 s under
   * AddressSanitizer); the search is under way now. Stop waits for the pose
   * being tracked and the unloading (about 0.6 s under AddressSanitizer). */
  kwSleepMs(500);
  started = kwNow();
  CHECK(kwWorker_Stop(worker));
  stopTook = kwNow() - started;
  printf("Stop during the init-pose search took %.3f s\n", stopTook);
  CHECK(stopTook < 3.0);
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  folder = getenv("KW_BOX_SCENARIO_DIR");
  kwKeepSoftwareDriverLoaded();
  kwStartCapture();
  CHECK(folder != NULL);
  if (folder) {
    testQualityGridCounts();
    testInitPoseRotations();
    testInitPoseBoundAndStop();
  }
  return kwTestResult();
}
