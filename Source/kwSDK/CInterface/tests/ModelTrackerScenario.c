/* The model tracker end to end through the C interface, on the rendered box
 * demo (100 frames: the box in view in 0-49, leaving in 50-59, outside in
 * 60-69, back in view from 70 on, seen from where the tracker never was).
 * One scenario per process, named by the first argument:
 *
 *   synchronous   the bundled configuration ("synchronous" true), created by
 *                 URI on a synchronous worker and run over the whole
 *                 sequence with the tracking-state and pose listeners; the
 *                 run meets kwHost's criteria of the box sequence, and the
 *                 auto-init is READY from frame 0 on (its templates come from
 *                 the build-time cache).
 *   asynchronous  the same with "synchronous" false: the tracking steps that
 *                 search run on the tracker's background task while the host
 *                 feeds frames at a camera's pace. The tracked frames meet
 *                 the accuracy limits of the box sequence, and at least
 *                 80 % of the frames the criteria count are tracked.
 *   resumed       the bundled configuration over the frames a host sees
 *                 when each search of the lost box takes a few frames: the
 *                 box leaves, every third frame is searched while it is
 *                 outside, and the search that finds it again runs on frame
 *                 72, after which tracking resumes at frame 76. Every
 *                 tracked frame meets the box sequence's per-frame limits,
 *                 and the box is tracked again after it re-entered.
 *   initData      after a short tracked run: "writeInitData" to a ".binz"
 *                 file read back by a fresh tracker's "initDataURI",
 *                 "getInitData"/"setInitData" through the JSON-and-binary
 *                 command queue, "writeLineModelData"/"readLineModelData",
 *                 and "resetHard", which drops the learned templates and the
 *                 line models but keeps the loaded templates.
 *
 * The demo folder (rendered by the release tree) comes in KW_DEMO_DIR. */
#include <math.h>

#include "kwCAnswers.h"
#include "kwCSoftwareDriver.h"
#include "kwCScenarioFiles.h"
#include "kwHostCriteria.h"
#include "kwHostPoses.h"
#include "kwHostSdkPose.h"

enum { kSequenceFrames = 100, kStateSize = 16384 };

/* What the listeners saw of one frame step. */
typedef struct FrameRecord {
  int states;
  char state[kStateSize];
  int hasPose;
  kwHostPose pose;
} FrameRecord;

static const char* demoFolder;
static char scratch[1024];

/* The SDK's warnings and errors, for the record of the run. */
static void printProblems(const char* text, void* clientData) {
  (void)clientData;
  if (strncmp(text, "WARNING", 7) == 0 || strncmp(text, "ERROR", 5) == 0) fprintf(stderr, "[sdk] %s", text);
}

static void recordState(const char* json, void* clientData) {
  FrameRecord* frame = (FrameRecord*)clientData;
  ++frame->states;
  snprintf(frame->state, sizeof frame->state, "%s", json ? json : "");
}

static void recordPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  FrameRecord* frame = (FrameRecord*)clientData;
  frame->hasPose = kwHostPoseFromSdk(pose, &frame->pose);
}

/* The text after the member name `key` and its ':', or NULL. */
static const char* memberValue(const char* json, const char* key) {
  char quoted[128];
  const char* p = json;
  snprintf(quoted, sizeof quoted, "\"%s\"", key);
  while (p && (p = strstr(p, quoted)) != NULL) {
    p += strlen(quoted);
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p != ':') continue;
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    return p;
  }
  return NULL;
}

/* The integer member `key` of the tracking state; -1 when it has none. */
static int memberInt(const char* json, const char* key) {
  const char* value = memberValue(json, key);
  return value ? atoi(value) : -1;
}

static int memberIs(const char* json, const char* key, const char* quotedValue) {
  const char* value = memberValue(json, key);
  return value && strncmp(value, quotedValue, strlen(quotedValue)) == 0;
}

/* Runs one frame step and delivers its events into `frame`. */
static void step(kwWorker* worker, FrameRecord* frame) {
  memset(frame, 0, sizeof *frame);
  CHECK(kwWorker_RunOnceSync(worker));
  kwWorker_PollEvents(worker);
  kwWorker_ProcessCallbacks(worker);
}

static double secondsNow(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void sleepUntil(double when) {
  const double left = when - secondsNow();
  struct timespec pause;
  if (left <= 0.0) return;
  pause.tv_sec = (time_t)left;
  pause.tv_nsec = (long)((left - (double)pause.tv_sec) * 1e9);
  nanosleep(&pause, NULL);
}

/* A synchronous worker with the listeners, the tracker of `configUri`
 * created and tracking. */
static kwWorker* startTracker(const char* configUri, FrameRecord* frame) {
  char command[8192];
  kwWorker* worker = kwNew_SyncWorker();
  Answer* a;
  /* Started, so that queued commands run with the next RunOnceSync. */
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_AddTrackingStateListener(worker, recordState, frame));
  CHECK(kwWorker_AddExtrinsicDataListener(worker, recordPose, frame));
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"%s\"}}", configUri);
  a = runSync(worker, command, NULL);
  CHECK(a->errorNull);
  if (!a->errorNull) fprintf(stderr, "createTracker %s: %s\n", configUri, a->error);
  a = runSync(worker, "{\"name\":\"runTracking\"}", NULL);
  CHECK(a->errorNull);
  return worker;
}

static void stopTracker(kwWorker* worker) {
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
}

/* A folder of the scenario's own that the demo's "project-dir:" URIs resolve
 * in: the model, the auto-init cache and (unless the scenario makes its own)
 * the frames linked from the demo folder, and the bundled configuration
 * edited by (from, to) pairs written as `name`. Returns the configuration's
 * URI. */
static const char* writeConfiguration(const char* name, const char* const* edits, int editCount, int linkSequence) {
  static char uri[4200];
  static const char* linked[] = {"box.obj", "box.mtl", "box.png", "autoInitCache"};
  char path[4096];
  char* text;
  size_t i;
  int e;
  for (i = 0; i < sizeof linked / sizeof linked[0]; ++i) {
    snprintf(path, sizeof path, "%s/%s", scratch, linked[i]);
    if (kwFileSize(path) < 0) CHECK(kwLinkInto(scratch, demoFolder, linked[i]));
  }
  snprintf(path, sizeof path, "%s/sequence", scratch);
  if (linkSequence && kwFileSize(path) < 0) CHECK(kwLinkInto(scratch, demoFolder, "sequence"));
  snprintf(path, sizeof path, "%s/boxTracker.json", demoFolder);
  text = kwReadWholeFile(path, NULL);
  CHECK(text != NULL);
  if (!text) return "";
  for (e = 0; e < editCount; ++e) {
    int count = 0;
    char* edited = kwReplaceAll(text, edits[2 * e], edits[2 * e + 1], &count);
    CHECK(count == 1);
    if (count != 1) fprintf(stderr, "the bundled configuration has %d times '%s'\n", count, edits[2 * e]);
    free(text);
    text = edited;
  }
  snprintf(path, sizeof path, "%s/%s", scratch, name);
  CHECK(kwWriteWholeFile(path, text));
  free(text);
  snprintf(uri, sizeof uri, "file:%s", path);
  return uri;
}

/* The run's frames with their errors against the ground truth; frames
 * without a tracking state count as lost. */
static void evaluateFrame(const FrameRecord* record, const kwHostPose* truth, kwHostFrame* frame) {
  frame->state = record->states ? kwHostStateFromJson(record->state) : kwHostState_Lost;
  frame->translationError = frame->rotationError = NAN;
  if (record->hasPose) kwHostPoseError(&record->pose, truth, &frame->translationError, &frame->rotationError);
}

static void printFrame(int index, const FrameRecord* record, const kwHostFrame* frame) {
  if (record->hasPose)
    printf("frame %d: %s t = (%.2f, %.2f, %.2f) error %.2f mm, %.2f deg\n", index, kwHostStateName(frame->state),
           record->pose.t[0], record->pose.t[1], record->pose.t[2], frame->translationError, frame->rotationError);
  else
    printf("frame %d: %s, no pose\n", index, kwHostStateName(frame->state));
}

/* How fast the host feeds the frames: the next frame comes `framePeriod`
 * seconds after the previous one while the tracker tracks, and
 * `searchPeriod` seconds after a frame it did not track. */
typedef struct Pacing {
  double framePeriod;
  double searchPeriod;
} Pacing;

/* Runs the whole sequence with the tracker of `configUri` and checks it
 * against `criteria`. Every tracking state that has the auto-init keys says
 * "READY"; with `readyFromFirstFrame` the first one has them already (a
 * first step in the background has nothing to report yet). */
static void runSequence(const char* configUri, const kwHostCriteria* criteria, Pacing pacing,
                        int readyFromFirstFrame) {
  static FrameRecord record;
  static kwHostPose truth[kSequenceFrames + 1];
  kwHostFrame frames[kSequenceFrames];
  char path[4096], error[512], summaryText[256];
  kwHostSummary summary;
  kwWorker* worker;
  int count, i, firstAutoInit = -1;
  double begin, next;

  snprintf(path, sizeof path, "%s/groundTruth.txt", demoFolder);
  count = kwHostReadPoseFile(path, truth, kSequenceFrames + 1, error, sizeof error);
  CHECK(count == kSequenceFrames);
  if (count != kSequenceFrames) {
    fprintf(stderr, "%s: %d poses (%s)\n", path, count, count < 0 ? error : "");
    return;
  }

  begin = secondsNow();
  worker = startTracker(configUri, &record);
  printf("loaded in %.2f s\n", secondsNow() - begin);
  begin = next = secondsNow();
  for (i = 0; i < count; ++i) {
    step(worker, &record);
    CHECK(record.states == 1);
    if (memberValue(record.state, "_AutoInitSetupState")) {
      if (firstAutoInit < 0) firstAutoInit = i;
      CHECK(memberIs(record.state, "_AutoInitSetupState", "\"READY\""));
    }
    evaluateFrame(&record, &truth[i], &frames[i]);
    printFrame(i, &record, &frames[i]);
    if (getenv("KW_SCENARIO_VERBOSE")) printf("%.3f s: %s", secondsNow() - begin, record.state);
    next += frames[i].state == kwHostState_Tracked ? pacing.framePeriod : pacing.searchPeriod;
    sleepUntil(next);
  }
  printf("%d frames in %.2f s\n", count, secondsNow() - begin);
  stopTracker(worker);

  CHECK(readyFromFirstFrame ? firstAutoInit == 0 : firstAutoInit >= 0);
  kwHostEvaluate(criteria, frames, count, &summary);
  kwHostFormatSummary(&summary, summaryText, sizeof summaryText);
  printf("%s\n", summaryText);
  CHECK(summary.passed);
  if (!summary.passed) fprintf(stderr, "failed: %s\n", summary.failure);
}

static void testSynchronous(void) {
  char uri[4096];
  const kwHostCriteria criteria = kwHostBoxSequenceCriteria();
  const Pacing asFastAsItTracks = {0.0, 0.0};
  snprintf(uri, sizeof uri, "file:%s/boxTracker.json", demoFolder);
  runSequence(uri, &criteria, asFastAsItTracks, 1);
}

/* The positive number in the environment variable `name`, else `fallback`. */
static double numberFromEnvironment(const char* name, double fallback) {
  const char* text = getenv(name);
  const double value = text ? atof(text) : 0.0;
  return value > 0.0 ? value : fallback;
}

/* The frames come at a camera's 30 per second while the box is tracked. A
 * search runs on the background task while frames go by, and the step
 * after it starts from the pose of the frame it searched; the demo box
 * moves about 5 mm and 2 degrees a frame, so the host waits a little after
 * a frame the tracker did not track (KW_SCENARIO_SEARCH_MS, longer in the
 * sanitizer trees, whose searches are slower). Under ThreadSanitizer a
 * search takes many frames at any pace that keeps the run short: that tree
 * asks a smaller tracked share (KW_SCENARIO_TRACKED_PERCENT) and looks for
 * races. */
static void testAsynchronous(void) {
  static const char* const edits[] = {"\"synchronous\": true", "\"synchronous\": false"};
  kwHostCriteria criteria = kwHostBoxSequenceCriteria();
  Pacing pacing;
  pacing.framePeriod = numberFromEnvironment("KW_SCENARIO_FRAME_MS", 33.0) / 1000.0;
  pacing.searchPeriod = numberFromEnvironment("KW_SCENARIO_SEARCH_MS", 400.0) / 1000.0;
  /* The same frames are counted, with a lower share tracked. */
  criteria.minTrackedFraction = numberFromEnvironment("KW_SCENARIO_TRACKED_PERCENT", 80.0) / 100.0;
  /* The per-frame limits are the box sequence's own (5 mm, 5 degrees), as in
   * the synchronous run: where a side face turns into view (frames 35 and
   * 36) the step starts from the feature-point prediction, which follows
   * the turn, with a line model rendered where the prediction has the same
   * faces towards the camera, not one from the cache or the background that
   * lacks the new face and takes its crease for the silhouette. */
  criteria.maxReentryDelay = criteria.frameCount - criteria.backInView - 1;
  runSequence(writeConfiguration("boxTrackerAsync.json", edits, 1, 1), &criteria, pacing, 0);
}

/* A sequence folder of the scenario's own: its frame i (image and
 * intrinsics) links the demo's frame sources[i]. */
static void linkSequenceFrames(const int* sources, int count) {
  static const char* suffixes[] = {".png", "_intrDisp.xml"};
  char folder[2048], from[4096], to[4096];
  int i, s;
  snprintf(folder, sizeof folder, "%s/sequence", scratch);
  CHECK(mkdir(folder, 0755) == 0);
  for (i = 0; i < count; ++i)
    for (s = 0; s < 2; ++s) {
      snprintf(from, sizeof from, "%s/sequence/frame%05d%s", demoFolder, sources[i], suffixes[s]);
      snprintf(to, sizeof to, "%s/frame%05d%s", folder, i, suffixes[s]);
      CHECK(symlink(from, to) == 0);
    }
}

/* The frames of the resumed scenario, by their number in the demo. */
static int resumedFrames(int* frames, int capacity) {
  int count = 0, f;
  for (f = 0; f <= 53 && count < capacity; ++f) frames[count++] = f;
  for (f = 54; f <= 69 && count < capacity; f += 3) frames[count++] = f;
  if (count < capacity) frames[count++] = 72;
  for (f = 76; f <= 85 && count < capacity; ++f) frames[count++] = f;
  return count;
}

static void testResumed(void) {
  static FrameRecord record;
  static kwHostPose truth[kSequenceFrames + 1];
  static kwHostFrame frames[kSequenceFrames];
  int sources[kSequenceFrames];
  char path[4096], error[512], summaryText[256];
  const int count = resumedFrames(sources, kSequenceFrames);
  const kwHostCriteria box = kwHostBoxSequenceCriteria();
  kwHostCriteria criteria = kwHostSequenceCriteria(box.maxTranslation, box.maxRotation, 0.8);
  kwHostSummary summary;
  kwWorker* worker;
  int i, trackedAfterReentry = 0;

  criteria.maxMeanTranslation = box.maxMeanTranslation;
  criteria.maxMeanRotation = box.maxMeanRotation;

  snprintf(path, sizeof path, "%s/groundTruth.txt", demoFolder);
  CHECK(kwHostReadPoseFile(path, truth, kSequenceFrames + 1, error, sizeof error) == kSequenceFrames);
  linkSequenceFrames(sources, count);

  worker = startTracker(writeConfiguration("boxTracker.json", NULL, 0, 0), &record);
  for (i = 0; i < count; ++i) {
    step(worker, &record);
    CHECK(record.states == 1);
    evaluateFrame(&record, &truth[sources[i]], &frames[i]);
    printf("(demo frame %d) ", sources[i]);
    printFrame(i, &record, &frames[i]);
    if (sources[i] >= 76 && frames[i].state == kwHostState_Tracked) ++trackedAfterReentry;
  }
  stopTracker(worker);

  kwHostEvaluate(&criteria, frames, count, &summary);
  kwHostFormatSummary(&summary, summaryText, sizeof summaryText);
  printf("%s\n", summaryText);
  CHECK(summary.passed);
  if (!summary.passed) fprintf(stderr, "failed: %s\n", summary.failure);
  /* Re-found: of the ten frames from 76 on, all but the first are tracked. */
  CHECK(trackedAfterReentry >= 9);
  if (trackedAfterReentry < 9) fprintf(stderr, "%d frames tracked after the re-entry\n", trackedAfterReentry);
}

/* One JSON-and-binary command's answer. */
typedef struct BinaryAnswer {
  int calls;
  int errorNull;
  char error[1024];
  char* block;
  uint32_t size;
  int terminated; /* the block has a 0 byte after its size */
} BinaryAnswer;

static void recordBinaryAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                               void* clientData) {
  BinaryAnswer* a = (BinaryAnswer*)clientData;
  (void)answer;
  ++a->calls;
  a->errorNull = error == NULL;
  snprintf(a->error, sizeof a->error, "%s", error ? error : "");
  a->size = size;
  a->terminated = block != NULL && block[size] == 0;
  a->block = NULL;
  if (block) {
    a->block = (char*)malloc(size ? size : 1);
    if (a->block) memcpy(a->block, block, size);
  }
  kwReleaseBinaryBuffer((void*)block);
}

/* Queues a JSON-and-binary command and runs it with the next RunOnceSync
 * (tracking is paused meanwhile, so no frame is stepped). */
static void runBinaryCommand(kwWorker* worker, const char* command, const void* block, uint32_t size,
                             BinaryAnswer* answer) {
  memset(answer, 0, sizeof *answer);
  CHECK(runSync(worker, "{\"name\":\"pauseTracking\"}", NULL)->errorNull);
  CHECK(kwWorker_PushJsonAndBinaryCommand(worker, command, block, size, recordBinaryAnswer, answer));
  CHECK(kwWorker_RunOnceSync(worker));
  CHECK(kwWorker_ProcessCallbacks(worker));
  CHECK(answer->calls == 1);
  CHECK(runSync(worker, "{\"name\":\"runTracking\"}", NULL)->errorNull);
}

static void runUriCommand(kwWorker* worker, const char* name, const char* uri) {
  char command[4096];
  Answer* a;
  snprintf(command, sizeof command, "{\"name\":\"%s\",\"param\":{\"uri\":\"%s\"}}", name, uri);
  a = runSync(worker, command, NULL);
  CHECK(a->errorNull);
  if (!a->errorNull) fprintf(stderr, "%s: %s\n", name, a->error);
}

static void printCounts(const char* when, const FrameRecord* record) {
  printf("%s: %s, templates learned %d, loaded %d, line models %d\n", when,
         kwHostStateName(kwHostStateFromJson(record->state)), memberInt(record->state, "_NumberOfTemplatesDynamic"),
         memberInt(record->state, "_NumberOfTemplatesStatic"), memberInt(record->state, "_NumberOfLineModels"));
}

/* The frames of the init-data scenario: the first of the sequence, in which
 * the tracker learns, then frames with the box outside the image, on which
 * a step learns nothing and renders only the line model of its start pose. */
enum { kFirstRun = 7, kTrackedFrames = 14, kOutsideFrames = 6, kFirstOutsideFrame = 60 };

static void linkInitDataSequence(void) {
  int sources[kTrackedFrames + kOutsideFrames];
  int i;
  for (i = 0; i < kTrackedFrames + kOutsideFrames; ++i)
    sources[i] = i < kTrackedFrames ? i : kFirstOutsideFrame + i - kTrackedFrames;
  linkSequenceFrames(sources, kTrackedFrames + kOutsideFrames);
}

static int countTracked(kwWorker* worker, FrameRecord* record, int steps) {
  int i, tracked = 0;
  for (i = 0; i < steps; ++i) {
    step(worker, record);
    tracked += kwHostStateFromJson(record->state) == kwHostState_Tracked;
  }
  return tracked;
}

static void testInitData(void) {
  static FrameRecord record;
  char initDataUri[2048], lineModelUri[2048], configUri[4200], initDataConfigUri[4200], initDataEdit[4096];
  /* The tracker learns a template from the third tracked frame in a row on
     wherever it has none within 3 degrees and 10 mm. */
  static const char* learning =
      "\"metric\": \"mm\",\n      \"learnTemplates\": true,\n      \"frameCounterThreshold\": 3,\n"
      "      \"keyFrameDistance\": 5,\n      \"keyFrameRotation\": 3,";
  const char* edits[2];
  BinaryAnswer got, set;
  kwWorker* worker;
  int firstLearned, learned, lineModels;
  long fileSize;

  linkInitDataSequence();
  edits[0] = "\"metric\": \"mm\",";
  edits[1] = learning;
  snprintf(configUri, sizeof configUri, "%s", writeConfiguration("boxTracker.json", edits, 1, 0));
  snprintf(initDataUri, sizeof initDataUri, "file:%s/initData.binz", scratch);
  snprintf(lineModelUri, sizeof lineModelUri, "file:%s/lineModels.binz", scratch);
  snprintf(initDataEdit, sizeof initDataEdit, "%s\n      \"initDataURI\": \"%s\",", learning, initDataUri);
  edits[1] = initDataEdit;
  snprintf(initDataConfigUri, sizeof initDataConfigUri, "%s",
           writeConfiguration("boxTrackerInitData.json", edits, 1, 0));

  /* A short tracked run learns templates and renders line models. */
  worker = startTracker(configUri, &record);
  CHECK(countTracked(worker, &record, kFirstRun) >= kFirstRun - 1);
  printCounts("after the first tracked frames", &record);
  CHECK(memberIs(record.state, "_AutoInitSetupState", "\"READY\""));
  firstLearned = memberInt(record.state, "_NumberOfTemplatesDynamic");
  CHECK(firstLearned > 0);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == 0);

  /* The init data as a block: the learned templates move to the loaded
     ones, which the block and the file written next hold. */
  memset(&got, 0, sizeof got);
  runBinaryCommand(worker, "{\"name\":\"getInitData\"}", NULL, 0, &got);
  CHECK(got.errorNull);
  if (!got.errorNull) fprintf(stderr, "getInitData: %s\n", got.error);
  CHECK(got.block != NULL && got.size > 0 && got.terminated);
  runUriCommand(worker, "writeInitData", initDataUri);
  fileSize = kwFileSize(initDataUri + 5);
  CHECK(fileSize > 0);

  /* Tracking on learns templates of the new views. */
  CHECK(countTracked(worker, &record, kTrackedFrames - kFirstRun) >= kTrackedFrames - kFirstRun - 1);
  printCounts("after more tracked frames", &record);
  learned = memberInt(record.state, "_NumberOfTemplatesDynamic");
  lineModels = memberInt(record.state, "_NumberOfLineModels");
  CHECK(learned > 0);
  CHECK(lineModels > 1);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == firstLearned);
  runUriCommand(worker, "writeLineModelData", lineModelUri);
  CHECK(kwFileSize(lineModelUri + 5) > 0);

  /* The hard reset drops the learned templates and the line models and
     keeps the loaded templates. The step after it, with the box outside the
     image, renders only the line model of its start pose. */
  CHECK(runSync(worker, "{\"name\":\"resetHard\"}", NULL)->errorNull);
  step(worker, &record);
  printCounts("after resetHard", &record);
  CHECK(memberInt(record.state, "_NumberOfTemplatesDynamic") == 0);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == firstLearned);
  CHECK(memberInt(record.state, "_NumberOfLineModels") == 1);

  /* The line models written before come back. */
  runUriCommand(worker, "readLineModelData", lineModelUri);
  step(worker, &record);
  printCounts("after readLineModelData", &record);
  CHECK(memberInt(record.state, "_NumberOfLineModels") >= lineModels);

  /* Init data forgotten, then set from the block again. */
  CHECK(runSync(worker, "{\"name\":\"resetInitData\"}", NULL)->errorNull);
  step(worker, &record);
  printCounts("after resetInitData", &record);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == 0);
  memset(&set, 0, sizeof set);
  runBinaryCommand(worker, "{\"name\":\"setInitData\"}", got.block, got.size, &set);
  CHECK(set.errorNull);
  if (!set.errorNull) fprintf(stderr, "setInitData: %s\n", set.error);
  step(worker, &record);
  printCounts("after setInitData", &record);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == firstLearned);
  free(got.block);
  free(set.block);
  stopTracker(worker);

  /* A fresh tracker reads the written file through its "initDataURI". */
  worker = startTracker(initDataConfigUri, &record);
  step(worker, &record);
  printCounts("a fresh tracker with initDataURI", &record);
  CHECK(memberInt(record.state, "_NumberOfTemplatesStatic") == firstLearned);
  CHECK(memberInt(record.state, "_NumberOfTemplates") >= firstLearned);
  stopTracker(worker);
  CHECK(kwFileSize(initDataUri + 5) == fileSize);
}

int main(int argc, char** argv) {
  char truth[4096];
  const char* scenario = argc > 1 ? argv[1] : "";
  setvbuf(stdout, NULL, _IOLBF, 0);
  demoFolder = getenv("KW_DEMO_DIR");
  if (!demoFolder) {
    fprintf(stderr, "KW_DEMO_DIR is not set\n");
    return 1;
  }
  snprintf(truth, sizeof truth, "%s/groundTruth.txt", demoFolder);
  if (kwFileSize(truth) < 0) {
    fprintf(stderr, "%s is missing: the release tree renders the box demo (scripts/build release)\n", truth);
    return 1;
  }
  if (!kwMakeScratchFolder("kw-mt-scenario", scratch, sizeof scratch)) {
    fprintf(stderr, "cannot make a scratch folder\n");
    return 1;
  }
  kwKeepSoftwareDriverLoaded();
  kwAddLogListener(printProblems, NULL);
  if (strcmp(scenario, "synchronous") == 0)
    testSynchronous();
  else if (strcmp(scenario, "asynchronous") == 0)
    testAsynchronous();
  else if (strcmp(scenario, "initData") == 0)
    testInitData();
  else if (strcmp(scenario, "resumed") == 0)
    testResumed();
  else {
    fprintf(stderr, "usage: %s synchronous|asynchronous|resumed|initData\n", argv[0]);
    ++kwTestFailures;
  }
  kwRemoveLogListener(printProblems, NULL);
  kwRemoveTree(scratch);
  if (kwTestFailures) fprintf(stderr, "%d check(s) failed\n", kwTestFailures);
  return kwTestFailures ? 1 : 0;
}
