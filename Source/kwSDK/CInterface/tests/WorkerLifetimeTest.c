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

static int removeEntry(const char* path, const struct stat* info, int kind, struct FTW* walk) {
  (void)info;
  (void)kind;
  (void)walk;
  return remove(path);
}

static void removeFolder(const char* folder) { nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

/* Makes the folder from its mkdtemp template; a folder filled only in part is
 * removed again. */
static int makePrivateDemo(const char* demo, char* folder) {
  if (!mkdtemp(folder)) return 0;
  if (fillPrivateDemo(demo, folder)) return 1;
  removeFolder(folder);
  return 0;
}

static void testExitWhileTracking(const char* self) {
  /* The children's environment: this one's, without the leak check. A process
   * that exits with a tracker loaded frees nothing the graphics driver holds;
   * what is checked here is that it does not crash. */
  static char asanOptions[4096], demoVariable[4200];
  char privateDemo[] = "/tmp/kwWorkerLifetimeDemoXXXXXX";
  char configuration[4096];
  char* childEnvironment[1024];
  int n = 0, i, found = 0, hasPrivateDemo = 0;
  const char* demo = getenv("KW_DEMO_DIR");
  snprintf(configuration, sizeof configuration, "%s/boxTracker.json", demo ? demo : "");
  if (demo && *demo && access(configuration, R_OK) == 0) {
    if (!makePrivateDemo(demo, privateDemo)) {
      fprintf(stderr, "could not make a folder of the demo's files in /tmp\n");
      ++kwTestFailures;
      return;
    }
    hasPrivateDemo = 1;
    snprintf(demoVariable, sizeof demoVariable, "KW_DEMO_DIR=%s", privateDemo);
  }
  for (i = 0; environ[i] && n < 1021; ++i) {
    if (hasPrivateDemo && strncmp(environ[i], "KW_DEMO_DIR=", 12) == 0) {
      childEnvironment[n++] = demoVariable;
    } else if (strncmp(environ[i], "ASAN_OPTIONS=", 13) == 0) {
      snprintf(asanOptions, sizeof asanOptions, "%s:detect_leaks=0", environ[i]);
      childEnvironment[n++] = asanOptions;
      found = 1;
    } else {
      childEnvironment[n++] = environ[i];
    }
  }
  if (!found) childEnvironment[n++] = (char*)"ASAN_OPTIONS=detect_leaks=0";
  childEnvironment[n] = NULL;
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
    pid_t child;
    int status = -1;
    const double spawned = kwNow();
    CHECK(posix_spawn(&child, self, NULL, NULL, argv, childEnvironment) == 0);
    CHECK(waitpid(child, &status, 0) == child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "exit while tracking, try %d: %s %d\n", i + 1,
              WIFEXITED(status) ? "exit status" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
      ++kwTestFailures;
    }
    /* A frame step that never got the lock would hold the exit for the
     * worker's 60 s join timeout, after the child's 15 s of tracking. */
    if (i == 6 && kwNow() - spawned > 65.0) {
      fprintf(stderr, "exit holding the worker lock took %.1f s\n", kwNow() - spawned);
      ++kwTestFailures;
    }
  }
  if (hasPrivateDemo) removeFolder(privateDemo);
}

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "exit-while-tracking") == 0) return exitWhileTracking(0, atof(argv[2]));
  if (argc > 2 && strcmp(argv[1], "exit-holding-lock") == 0) return exitWhileTracking(1, atof(argv[2]));
  kwStartCapture();
  testDeleteFromAnAnswerOfProcessCallbacks();
  testDeleteFromACancellationOfStop();
  testDeleteFromACancellationOfDelete();
  testDeleteFromAListener();
  testDeleteFromASyncAnswer();
  testExitWhileTracking("/proc/self/exe");
  return kwTestResult();
}
