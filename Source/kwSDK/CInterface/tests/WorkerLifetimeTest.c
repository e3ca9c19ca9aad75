/* KW_TEST_LABEL_THREADED
 * A careless host and the worker's lifetime: kwDelete_Worker called from
 * inside the worker's own answer callbacks and listeners (delivered by
 * kwWorker_ProcessCallbacks, kwWorker_Stop, kwDelete_Worker itself,
 * kwWorker_WaitEvents and the Sync functions) is carried out once the
 * delivering call returns, and exit() while a worker tracks ends the process
 * cleanly. Run under AddressSanitizer, a worker used after its deletion or
 * deleted twice ends the test. */
/* nftw's FTW_PHYS and FTW_DEPTH */
#define _XOPEN_SOURCE 700
#include <dirent.h>
#include <ftw.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "kwCAnswers.h"
#include "kwCScenarioFiles.h"

extern char** environ;

/* The worker a callback deletes, and what the callbacks saw. */
typedef struct Deleter {
  kwWorker* worker;
  int calls;
  int deletions;
  int canceled;
} Deleter;

static void deleteOnFirstAnswer(const char* error, const char* answer, void* clientData) {
  Deleter* d = (Deleter*)clientData;
  (void)answer;
  ++d->calls;
  if (error && strstr(error, "\"errorCode\":700")) ++d->canceled;
  if (d->deletions == 0) {
    ++d->deletions;
    kwDelete_Worker(d->worker);
  }
}

static void deleteOnFirstBinaryAnswer(const char* error, const char* answer, const char* block, uint32_t size,
                                      void* clientData) {
  (void)block;
  (void)size;
  deleteOnFirstAnswer(error, answer, clientData);
}

/* Every answer deletes (again): the nested deletions are one deletion. */
static void deleteOnEveryAnswer(const char* error, const char* answer, void* clientData) {
  Deleter* d = (Deleter*)clientData;
  (void)answer;
  ++d->calls;
  if (error && strstr(error, "\"errorCode\":700")) ++d->canceled;
  ++d->deletions;
  kwDelete_Worker(d->worker);
}

static void testDeleteFromAnAnswerOfProcessCallbacks(void) {
  Deleter d = {kwNew_Worker(), 0, 0, 0};
  double deadline = kwNow() + 10.0;
  CHECK(kwWorker_Start(d.worker));
  CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"cmd\"}", deleteOnFirstAnswer, &d));
  CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"cmd\"}", deleteOnFirstAnswer, &d));
  CHECK(kwWorker_PushJsonAndBinaryCommand(d.worker, "{\"name\":\"bin\"}", "ab", 2, deleteOnFirstBinaryAnswer, &d));
  /* Pump until the first answer deleted the worker; the handle is not used after. */
  while (d.deletions == 0 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(d.worker);
    if (d.deletions == 0) kwSleepMs(2);
  }
  CHECK(d.deletions == 1);
  /* The other two were delivered by the same call or answered by the deleting stop. */
  CHECK(d.calls == 3);
  kwClearLines();
}

static void testDeleteFromACancellationOfStop(void) {
  Deleter d = {kwNew_Worker(), 0, 0, 0};
  int i;
  /* Not started: the commands stay queued until the stop cancels them. */
  for (i = 0; i < 3; ++i) CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"cmd\"}", deleteOnFirstAnswer, &d));
  CHECK(kwWorker_PushJsonAndBinaryCommand(d.worker, "{\"name\":\"bin\"}", "ab", 2, deleteOnFirstBinaryAnswer, &d));
  CHECK(kwWorker_Stop(d.worker));
  CHECK(d.deletions == 1);
  CHECK(d.calls == 4 && d.canceled == 4);

  /* The same with the binary answer first. */
  memset(&d, 0, sizeof d);
  d.worker = kwNew_Worker();
  CHECK(kwWorker_PushJsonAndBinaryCommand(d.worker, "{\"name\":\"bin\"}", "ab", 2, deleteOnFirstBinaryAnswer, &d));
  CHECK(kwWorker_Stop(d.worker));
  CHECK(d.deletions == 1 && d.calls == 1 && d.canceled == 1);
  kwClearLines();
}

static void testDeleteFromACancellationOfDelete(void) {
  Deleter d = {kwNew_Worker(), 0, 0, 0};
  int i;
  for (i = 0; i < 3; ++i) CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"cmd\"}", deleteOnEveryAnswer, &d));
  kwDelete_Worker(d.worker);
  CHECK(d.calls == 3 && d.canceled == 3 && d.deletions == 3);

  /* kwWorker_Start stops first: its cancellations may delete too. */
  memset(&d, 0, sizeof d);
  d.worker = kwNew_Worker();
  CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"cmd\"}", deleteOnEveryAnswer, &d));
  CHECK(kwWorker_Start(d.worker));
  CHECK(d.calls == 1 && d.canceled == 1);
  kwClearLines();
}

typedef struct ListenerDeleter {
  kwWorker* worker;
  int poses;
  int deletions;
} ListenerDeleter;

static void deleteOnPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  ListenerDeleter* d = (ListenerDeleter*)clientData;
  (void)pose;
  ++d->poses;
  if (d->deletions == 0) {
    ++d->deletions;
    kwDelete_Worker(d->worker);
  }
}

static void testDeleteFromAListener(void) {
  const int pumps[] = {0, 1}; /* WaitEvents, PollEvents */
  int k;
  for (k = 0; k < 2; ++k) {
    ListenerDeleter d = {kwNew_Worker(), 0, 0};
    Answer created, started;
    double deadline = kwNow() + 10.0;
    memset(&created, 0, sizeof created);
    memset(&started, 0, sizeof started);
    CHECK(kwWorker_AddExtrinsicDataListener(d.worker, deleteOnPose, &d));
    CHECK(kwWorker_Start(d.worker));
    CHECK(kwWorker_PushJsonCommand(d.worker, CREATE_EVENT_TEST_TRACKER, recordAnswer, &created));
    CHECK(kwWorker_PushJsonCommand(d.worker, "{\"name\":\"runTracking\"}", recordAnswer, &started));
    while (d.deletions == 0 && kwNow() < deadline) {
      kwWorker_ProcessCallbacks(d.worker);
      if (d.deletions) break;
      if (pumps[k] == 0) {
        kwWorker_WaitEvents(d.worker, 200);
      } else {
        kwWorker_PollEvents(d.worker);
        kwSleepMs(5);
      }
    }
    CHECK(d.deletions == 1);
    CHECK(d.poses == 1);
    CHECK(created.calls == 1 && started.calls == 1);
  }
  kwClearLines();
}

static void testDeleteFromASyncAnswer(void) {
  Deleter d = {kwNew_SyncWorker(), 0, 0, 0};
  CHECK(kwWorker_Start(d.worker));
  /* The answer (an error: unknown command) deletes the worker inside the call. */
  kwWorker_ProcessJsonCommandSync(d.worker, "{\"name\":\"cmd\"}", deleteOnFirstAnswer, &d);
  CHECK(d.calls == 1 && d.deletions == 1);
  kwClearLines();
}

/* --- exit() while tracking, in child processes ------------------------------ */

static kwWorker* trackingWorker = NULL;
static int trackedPoses = 0;
static void countTrackedPose(kwExtrinsicDataWrapper* pose, void* clientData) {
  (void)pose;
  (void)clientData;
  ++trackedPoses;
}

/* The child: track at the highest rate the worker allows, then exit() while
 * the worker thread steps the pipeline: after two tracked poses, or after the
 * given seconds of stepping. Under ThreadSanitizer the model tracker's first
 * pose can take longer than that; its initialisation search renders on the
 * graphics thread too, which is what an exit must wait for. */
static int exitWhileTracking(int holdingLock, double seconds) {
  Answer created, started, rate;
  double deadline = kwNow() + seconds;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  memset(&rate, 0, sizeof rate);
  trackingWorker = kwNew_Worker();
  kwWorker_AddExtrinsicDataListener(trackingWorker, countTrackedPose, NULL);
  kwWorker_Start(trackingWorker);
  /* The model tracker on the rendered box demo where it is there (its frame
   * steps render and search for a long time), else the event test tracker. */
  const char* demo = getenv("KW_DEMO_DIR");
  char command[4096], configuration[3000];
  snprintf(configuration, sizeof configuration, "%s/boxTracker.json", demo ? demo : "");
  if (demo && *demo && access(configuration, R_OK) == 0)
    snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:%s/boxTracker.json\"}}",
             demo);
  else
    snprintf(command, sizeof command, "%s", CREATE_EVENT_TEST_TRACKER);
  kwWorker_PushJsonCommand(trackingWorker, command, recordAnswer, &created);
  kwWorker_PushJsonCommand(trackingWorker, "{\"name\":\"setTargetFPS\",\"param\":{\"targetFPS\":1000}}",
                           recordAnswer, &rate);
  kwWorker_PushJsonCommand(trackingWorker, "{\"name\":\"runTracking\"}", recordAnswer, &started);
  while (trackedPoses < 2 && (kwNow() < deadline || started.calls == 0) && kwNow() < deadline + 60.0) {
    kwWorker_ProcessCallbacks(trackingWorker);
    kwWorker_WaitEvents(trackingWorker, 2000);
  }
  kwWorker_ProcessCallbacks(trackingWorker);
  if (created.calls != 1 || !created.errorNull || started.calls != 1 || !started.errorNull) {
    fprintf(stderr, "tracking did not start: %s %s\n", created.error, started.error);
    return 3;
  }
  /* Holding the worker lock, the next frame step waits for this thread. */
  if (holdingLock) kwWorker_Lock(trackingWorker);
  exit(0);
}


/* The positive number in the environment variable `name`, else `fallback`. */
static double numberFromEnvironment(const char* name, double fallback) {
  const char* text = getenv(name);
  const double value = text ? atof(text) : 0.0;
  return value > 0.0 ? value : fallback;
}

/* --- exit() after a host pushed a frame, in child processes ----------------- */

/* The demo's first frame as a host has it: read by an image sequence source
 * of the event test tracker, the display image copied out. */
static kwImageWrapper* demoFrame(kwWorker* worker, const char* folder) {
  char input[4300];
  kwImageWrapper* image = NULL;
  snprintf(input, sizeof input,
           "{\"type\":\"imageSequence\",\"name\":\"frames\",\"data\":{\"uri\":\"file:%s/sequence/"
           "frame*.png\"}}",
           folder);
  if (!createTrackerWithInput(worker, input)->errorNull) return NULL;
  if (!runSync(worker, "{\"name\":\"runTracking\"}", NULL)->errorNull || !kwWorker_RunOnceSync(worker)) return NULL;
  image = kwWorker_GetNodeImageSync(worker, "frames", "imageDisplay");
  runSync(worker, "{\"name\":\"pauseTracking\"}", NULL);
  return image;
}

/* The pushed frame's file in the children's demo folder: "width height
 * format\n", then the pixels. The parent reads the demo's frame once, so a
 * child does not load the image codecs. */
static void pushedFramePath(const char* folder, char* path, size_t size) {
  snprintf(path, size, "%s/pushedFrame.raw", folder);
}

static int writePushedFrame(const char* folder) {
  char path[4200];
  kwWorker* worker = kwNew_SyncWorker();
  kwImageWrapper* image;
  unsigned char* pixels = NULL;
  uint32_t size = 0;
  FILE* out = NULL;
  int ok = 0;
  kwWorker_Start(worker);
  image = demoFrame(worker, folder);
  if (image) {
    size = kwImageWrapper_GetWidth(image) * kwImageWrapper_GetHeight(image) * kwImageWrapper_GetBytesPerPixel(image);
    pixels = (unsigned char*)malloc(size ? size : 1);
  }
  pushedFramePath(folder, path, sizeof path);
  if (pixels && size && kwImageWrapper_CopyToBuffer(image, pixels, size) && (out = fopen(path, "wb")) != NULL) {
    ok = fprintf(out, "%u %u %u\n", kwImageWrapper_GetWidth(image), kwImageWrapper_GetHeight(image),
                 kwImageWrapper_GetFormat(image)) > 0 &&
         fwrite(pixels, 1, size, out) == size;
    ok = fclose(out) == 0 && ok;
  }
  free(pixels);
  if (image) kwDelete_ImageWrapper(image);
  kwDelete_Worker(worker);
  return ok;
}

/* The frame the parent wrote, and a black frame of its size and format. */
static int readPushedFrame(const char* folder, kwImageWrapper** frame, kwImageWrapper** black) {
  char path[4200];
  unsigned width = 0, height = 0, format = 0;
  unsigned char* pixels = NULL;
  size_t size = 0;
  int ok = 0;
  FILE* in;
  pushedFramePath(folder, path, sizeof path);
  in = fopen(path, "rb");
  if (in && fscanf(in, "%u %u %u", &width, &height, &format) == 3 && fgetc(in) == '\n') {
    *frame = kwNew_ImageWrapper(format);
    *black = kwNew_ImageWrapper(format);
    size = (size_t)width * height * (*frame ? kwImageWrapper_GetBytesPerPixel(*frame) : 0);
    pixels = size ? (unsigned char*)malloc(size) : NULL;
    ok = pixels && fread(pixels, 1, size, in) == size && kwImageWrapper_CopyFromBuffer(*frame, pixels, width, height);
    if (ok) memset(pixels, 0, size);
    ok = ok && *black && kwImageWrapper_CopyFromBuffer(*black, pixels, width, height);
  }
  if (in) fclose(in);
  free(pixels);
  return ok;
}

/* Pushes `image` into the inject source "cam" and steps it. */
static int pushAndStep(kwWorker* worker, kwImageWrapper* image) {
  return kwWorker_SetNodeImageSync(worker, image, "cam", "imageIn") && kwWorker_RunOnceSync(worker);
}

/* The number of this process's threads named `name` (Linux). */
static int threadsNamed(const char* name) {
  DIR* tasks = opendir("/proc/self/task");
  struct dirent* entry;
  int count = 0;
  while (tasks && (entry = readdir(tasks)) != NULL) {
    char path[300], comm[64] = "";
    FILE* file;
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    file = fopen(path, "r");
    if (file && fgets(comm, sizeof comm, file) && strncmp(comm, name, strlen(name)) == 0) ++count;
    if (file) fclose(file);
  }
  if (tasks) closedir(tasks);
  return count;
}

/* The child: a host that owns the camera. The demo's model tracker with the
 * default background tracking ("synchronous" false) is fed by an "inject"
 * source at 30 frames a second: the demo's first frame, a black frame (the
 * box lost), the first frame again, whose search for the box runs on the
 * tracker's background task. The host calls exit(0) `delayMs` after pushing
 * that frame, while the task, the graphics thread it renders on and the
 * logging thread still work. Whether the task still ran is left as a file
 * "exitedWithTask.<pid>" in the demo folder for the parent to count. */
static int exitAfterPushedFrame(long delayMs) {
  const char* folder = getenv("KW_DEMO_DIR");
  char command[4300];
  kwWorker* worker = kwNew_SyncWorker();
  kwImageWrapper *frame = NULL, *black = NULL;
  Answer* a;
  if (!folder || !*folder) return 4;
  if (!readPushedFrame(folder, &frame, &black)) {
    fprintf(stderr, "the pushed frame could not be read\n");
    return 3;
  }
  kwWorker_Start(worker);
  snprintf(command, sizeof command, "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:%s/pushTracker.json\"}}",
           folder);
  a = runSync(worker, command, NULL);
  if (!a->errorNull || !runSync(worker, "{\"name\":\"runTracking\"}", NULL)->errorNull) {
    fprintf(stderr, "tracking did not start: %s\n", a->error);
    return 3;
  }
  if (!pushAndStep(worker, frame) || (kwSleepMs(33), !pushAndStep(worker, black)) ||
      (kwSleepMs(33), !pushAndStep(worker, frame))) {
    fprintf(stderr, "a pushed frame was not stepped\n");
    return 3;
  }
  kwSleepMs(delayMs);
  if (threadsNamed("Korvelle Task") > 0) {
    char marker[4300];
    FILE* file;
    snprintf(marker, sizeof marker, "%s/exitedWithTask.%ld", folder, (long)getpid());
    file = fopen(marker, "w");
    if (file) fclose(file);
  }
  exit(0);
}

/* The number of files in `folder` whose names start with `prefix`. */
static int filesStartingWith(const char* folder, const char* prefix) {
  DIR* dir = opendir(folder);
  struct dirent* entry;
  int count = 0;
  while (dir && (entry = readdir(dir)) != NULL) count += strncmp(entry->d_name, prefix, strlen(prefix)) == 0;
  if (dir) closedir(dir);
  return count;
}

/* The children track the demo from a folder of their own: its configuration
 * and auto-init cache copied (the trackers write the cache folder beside the
 * configuration), the model and the frames linked. So this test shares no
 * file with the other tests that track the demo and can run beside them. */
static int copyFile(const char* from, const char* to) {
  char buffer[65536];
  size_t n;
  int ok = 1;
  FILE* in = fopen(from, "rb");
  FILE* out = in ? fopen(to, "wb") : NULL;
  if (!in || !out) ok = 0;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in && ferror(in)) ok = 0;
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = 0;
  return ok;
}

static int fillPrivateDemo(const char* demo, const char* folder) {
  static const char* const kLinked[] = {"box.obj", "box.mtl", "box.png", "sequence"};
  char from[4096], to[4096];
  size_t i;
  DIR* cache;
  struct dirent* entry;
  snprintf(from, sizeof from, "%s/boxTracker.json", demo);
  snprintf(to, sizeof to, "%s/boxTracker.json", folder);
  if (!copyFile(from, to)) return 0;
  for (i = 0; i < sizeof kLinked / sizeof kLinked[0]; ++i) {
    snprintf(from, sizeof from, "%s/%s", demo, kLinked[i]);
    snprintf(to, sizeof to, "%s/%s", folder, kLinked[i]);
    if (access(from, R_OK) == 0 && symlink(from, to) != 0) return 0;
  }
  snprintf(to, sizeof to, "%s/autoInitCache", folder);
  if (mkdir(to, 0755) != 0) return 0;
  snprintf(from, sizeof from, "%s/autoInitCache", demo);
  cache = opendir(from);
  while (cache && (entry = readdir(cache)) != NULL) {
    char source[8192], target[8192];
    struct stat info;
    snprintf(source, sizeof source, "%s/%s", from, entry->d_name);
    snprintf(target, sizeof target, "%s/%s", to, entry->d_name);
    if (stat(source, &info) == 0 && S_ISREG(info.st_mode) && !copyFile(source, target)) {
      closedir(cache);
      return 0;
    }
  }
  if (cache) closedir(cache);
  return 1;
}

/* Makes the folder from its mkdtemp template; a folder filled only in part is
 * removed again. */
static int makePrivateDemo(const char* demo, char* folder) {
  if (!mkdtemp(folder)) return 0;
  if (fillPrivateDemo(demo, folder)) return 1;
  kwRemoveTree(folder);
  return 0;
}

/* The children's environment: this one's, without the leak check, and
 * KW_DEMO_DIR naming `privateDemo` (when not NULL). A process that exits
 * with a tracker loaded frees nothing the graphics driver holds; what is
 * checked here is that it does not crash. */
static char** childEnvironment(const char* privateDemo) {
  static char asanOptions[4096], demoVariable[4200];
  static char* variables[1024];
  int n = 0, i, found = 0;
  if (privateDemo) snprintf(demoVariable, sizeof demoVariable, "KW_DEMO_DIR=%s", privateDemo);
  for (i = 0; environ[i] && n < 1021; ++i) {
    if (privateDemo && strncmp(environ[i], "KW_DEMO_DIR=", 12) == 0) {
      variables[n++] = demoVariable;
    } else if (strncmp(environ[i], "ASAN_OPTIONS=", 13) == 0) {
      snprintf(asanOptions, sizeof asanOptions, "%s:detect_leaks=0", environ[i]);
      variables[n++] = asanOptions;
      found = 1;
    } else {
      variables[n++] = environ[i];
    }
  }
  if (!found) variables[n++] = (char*)"ASAN_OPTIONS=detect_leaks=0";
  variables[n] = NULL;
  return variables;
}

/* Runs `self` with the arguments; 0 when it exited with status 0, else
 * reports how it ended and returns -1. */
static int runChild(const char* self, char** argv, char** environment, const char* what, int run) {
  pid_t child;
  int status = -1;
  if (posix_spawn(&child, self, NULL, NULL, argv, environment) != 0 || waitpid(child, &status, 0) != child) {
    fprintf(stderr, "%s, run %d: the child did not run\n", what, run);
    return -1;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  fprintf(stderr, "%s, run %d: %s %d\n", what, run, WIFEXITED(status) ? "exit status" : "signal",
          WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  return -1;
}

/* The demo's configuration with each edit made exactly once, written as
 * `name` beside it. */
static int writeEditedConfiguration(const char* folder, const char* const (*edits)[2], size_t count,
                                    const char* name) {
  char path[4096];
  char* text;
  size_t e;
  int ok;
  snprintf(path, sizeof path, "%s/boxTracker.json", folder);
  text = kwReadWholeFile(path, NULL);
  for (e = 0; text && e < count; ++e) {
    int replaced = 0;
    char* edited = kwReplaceAll(text, edits[e][0], edits[e][1], &replaced);
    free(text);
    text = replaced == 1 ? edited : NULL;
    if (replaced != 1) free(edited);
  }
  if (!text) return 0;
  snprintf(path, sizeof path, "%s/%s", folder, name);
  ok = kwWriteWholeFile(path, text);
  free(text);
  return ok;
}

/* The demo's configuration as a host that pushes its frames runs it: the
 * image sequence replaced by an "inject" source "cam" with the same
 * calibration, and the default background tracking. */
static int writePushConfiguration(const char* folder) {
  static const char* const edits[][2] = {{"\"synchronous\": true", "\"synchronous\": false"},
                                         {"\"imageSequence\"", "\"inject\""},
                                         {"\"boxSequence\"", "\"cam\""},
                                         {"\"uri\": \"project-dir:sequence/frame*.png\",", ""}};
  return writeEditedConfiguration(folder, edits, sizeof edits / sizeof edits[0], "pushTracker.json");
}

/* --- exit() from a log listener on the worker thread, in a child process --- */

/* The calling thread's name (Linux), "" when unknown. */
static void currentThreadName(char* name, size_t size) {
  FILE* file = fopen("/proc/thread-self/comm", "r");
  name[0] = '\0';
  if (file && fgets(name, (int)size, file)) name[strcspn(name, "\n")] = '\0';
  if (file) fclose(file);
}

/* Exits on the worker thread while a task thread of the tracker runs. */
static void exitOnTheWorkerThread(const char* text, void* clientData) {
  char name[64];
  (void)text;
  (void)clientData;
  currentThreadName(name, sizeof name);
  if (strcmp(name, "Korvelle Worker") == 0 && threadsNamed("Korvelle Task") > 0) exit(0);
}

/* The child: a threaded worker tracks the demo with background tracking
 * steps (the box leaves the view at frame 50); once it has tracked for
 * `seconds`, a log listener calls exit(0) on the worker thread itself, from
 * inside the logger's delivery, while a task thread of the tracker runs (and
 * may log). Failing commands keep the worker thread logging. */
static int exitFromTheWorkerThread(double seconds) {
  const char* folder = getenv("KW_DEMO_DIR");
  Answer created, started;
  char command[4300];
  double deadline = kwNow() + seconds;
  if (!folder || !*folder) return 4;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  trackingWorker = kwNew_Worker();
  kwWorker_Start(trackingWorker);
  snprintf(command, sizeof command,
           "{\"name\":\"createTracker\",\"param\":{\"uri\":\"file:%s/backgroundTracker.json\"}}", folder);
  kwWorker_PushJsonCommand(trackingWorker, command, recordAnswer, &created);
  kwWorker_PushJsonCommand(trackingWorker, "{\"name\":\"runTracking\"}", recordAnswer, &started);
  while ((kwNow() < deadline || started.calls == 0) && kwNow() < deadline + 60.0) {
    kwWorker_ProcessCallbacks(trackingWorker);
    kwWorker_PollEvents(trackingWorker);
    kwSleepMs(20);
  }
  if (created.calls != 1 || !created.errorNull || started.calls != 1 || !started.errorNull) {
    fprintf(stderr, "tracking did not start: %s %s\n", created.error, started.error);
    return 3;
  }
  kwAddLogListener(exitOnTheWorkerThread, NULL);
  kwSetLogLevel(3);
  deadline = kwNow() + 60.0;
  while (kwNow() < deadline) {
    /* Fails on the worker thread, which logs it at the debug level. */
    kwWorker_PushJsonCommand(trackingWorker, "{\"name\":\"noSuchCommand\"}", NULL, NULL);
    kwWorker_PollEvents(trackingWorker);
    kwSleepMs(20);
  }
  fprintf(stderr, "the worker thread did not exit\n");
  return 5;
}

static void testExitFromTheWorkerThread(const char* self, const char* privateDemo) {
  static const char* const edits[][2] = {{"\"synchronous\": true", "\"synchronous\": false"}};
  char** environment = childEnvironment(privateDemo);
  char* argv[] = {(char*)self, (char*)"exit-from-worker-thread", (char*)"2", NULL};
  double spawned;
  if (!writeEditedConfiguration(privateDemo, edits, 1, "backgroundTracker.json")) {
    fprintf(stderr, "could not write the demo's configuration with background tracking\n");
    ++kwTestFailures;
    return;
  }
  spawned = kwNow();
  if (runChild(self, argv, environment, "exit from the worker thread", 1) != 0) ++kwTestFailures;
  /* Neither the worker thread waits for itself nor the exit for a task held
   * by the logger the exiting thread is inside: the 2 s of tracking, the
   * tracker's making, a short wait. */
  if (kwNow() - spawned > 20.0) {
    fprintf(stderr, "exit from the worker thread took %.1f s\n", kwNow() - spawned);
    ++kwTestFailures;
  }
}

static void testExitWhileTracking(const char* self, const char* privateDemo) {
  char** environment = childEnvironment(privateDemo);
  int i;
  /* Each try exits at another moment of the run where the tracker is slow
   * to find the box (the sanitizers): while the tracker is made, in its
   * initialisation search, or later; where it tracks quickly every try exits
   * after two tracked poses. The last try exits holding the worker lock,
   * which the worker thread's next frame step waits for: exit gives it up and
   * ends the thread. */
  static const char* const kSecondsOfStepping[7] = {"1", "3", "6", "10", "15", "20", "15"};
  for (i = 0; i < 7; ++i) {
    char* argv[] = {(char*)self, (char*)(i < 6 ? "exit-while-tracking" : "exit-holding-lock"),
                    (char*)kSecondsOfStepping[i], NULL};
    const double spawned = kwNow();
    if (runChild(self, argv, environment, "exit while tracking", i + 1) != 0) ++kwTestFailures;
    /* A frame step that never got the lock would hold the exit for the
     * worker's 60 s join timeout, after the child's 15 s of tracking. */
    if (i == 6 && kwNow() - spawned > 65.0) {
      fprintf(stderr, "exit holding the worker lock took %.1f s\n", kwNow() - spawned);
      ++kwTestFailures;
    }
  }
}

/* exit(0) 75 ms after a pushed frame was stepped, KW_EXIT_RUNS times (50),
 * `parallel` children at a time: the exits fall into different moments of
 * the tracker's background search. */
static void testExitAfterPushedFrame(const char* self, const char* privateDemo, int parallel) {
  char** environment = childEnvironment(privateDemo);
  const int runs = (int)numberFromEnvironment("KW_EXIT_RUNS", 50.0);
  const int soon = numberFromEnvironment("KW_EXIT_SOON", 0.0) != 0.0;
  int started = 0, ended = 0, failures = 0;
  double begin = kwNow();
  if (!writePushConfiguration(privateDemo) || !writePushedFrame(privateDemo)) {
    fprintf(stderr, "could not write the demo's configuration with an inject source or its frame\n");
    ++kwTestFailures;
    return;
  }
  while (ended < runs) {
    pid_t child;
    int status = -1;
    if (started < runs && started - ended < parallel) {
      /* Where the background step is quick (AddressSanitizer: about 10 ms)
       * it has ended 75 ms after the push; with KW_EXIT_SOON=1 every other
       * run exits 0-7 ms after it instead, inside the step. */
      char delay[16];
      snprintf(delay, sizeof delay, "%d", soon && started % 2 == 1 ? started % 8 : 75);
      char* argv[] = {(char*)self, (char*)"exit-after-pushed-frame", delay, NULL};
      if (posix_spawn(&child, self, NULL, NULL, argv, environment) != 0) {
        fprintf(stderr, "exit after a pushed frame: run %d did not start\n", started + 1);
        ++failures;
        ++ended;
      }
      ++started;
      continue;
    }
    child = wait(&status);
    if (child < 0) break;
    ++ended;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "exit after a pushed frame: %s %d\n", WIFEXITED(status) ? "exit status" : "signal",
              WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
      ++failures;
    }
  }
  printf("exit after a pushed frame: %d of %d runs failed, %d exited while a task ran (%.1f s, %d at a time)\n",
         failures, runs, filesStartingWith(privateDemo, "exitedWithTask."), kwNow() - begin, parallel);
  kwTestFailures += failures + (ended < runs);
}

/* The rendered demo copied into `privateDemo` when KW_DEMO_DIR names it:
 * 1 when made, 0 without the demo, -1 on failure. */
static int privateDemoCopy(char* privateDemo) {
  char configuration[4096];
  const char* demo = getenv("KW_DEMO_DIR");
  snprintf(configuration, sizeof configuration, "%s/boxTracker.json", demo ? demo : "");
  if (!demo || !*demo || access(configuration, R_OK) != 0) return 0;
  if (makePrivateDemo(demo, privateDemo)) return 1;
  fprintf(stderr, "could not make a folder of the demo's files in /tmp\n");
  return -1;
}

int main(int argc, char** argv) {
  char privateDemo[] = "/tmp/kwWorkerLifetimeDemoXXXXXX";
  int hasPrivateDemo;
  if (argc > 2 && strcmp(argv[1], "exit-while-tracking") == 0) return exitWhileTracking(0, atof(argv[2]));
  if (argc > 2 && strcmp(argv[1], "exit-holding-lock") == 0) return exitWhileTracking(1, atof(argv[2]));
  if (argc > 2 && strcmp(argv[1], "exit-from-worker-thread") == 0) return exitFromTheWorkerThread(atof(argv[2]));
  if (argc > 2 && strcmp(argv[1], "exit-after-pushed-frame") == 0) return exitAfterPushedFrame(atol(argv[2]));
  /* The pushed-frame exits alone (a test of their own). */
  if (argc > 1 && strcmp(argv[1], "exit-after-pushed-frames") == 0) {
    hasPrivateDemo = privateDemoCopy(privateDemo);
    if (hasPrivateDemo < 0) return 1;
    if (hasPrivateDemo == 0) {
      printf("exit after a pushed frame: skipped, the rendered demo is not there (KW_DEMO_DIR)\n");
      return 0;
    }
    testExitAfterPushedFrame("/proc/self/exe", privateDemo, (int)numberFromEnvironment("KW_EXIT_PARALLEL", 2.0));
    kwRemoveTree(privateDemo);
    return kwTestResult();
  }
  kwStartCapture();
  testDeleteFromAnAnswerOfProcessCallbacks();
  testDeleteFromACancellationOfStop();
  testDeleteFromACancellationOfDelete();
  testDeleteFromAListener();
  testDeleteFromASyncAnswer();
  hasPrivateDemo = privateDemoCopy(privateDemo);
  if (hasPrivateDemo < 0) return 1;
  testExitWhileTracking("/proc/self/exe", hasPrivateDemo ? privateDemo : NULL);
  if (hasPrivateDemo) testExitFromTheWorkerThread("/proc/self/exe", privateDemo);
  if (hasPrivateDemo) kwRemoveTree(privateDemo);
  return kwTestResult();
}
