/* KW_TEST_LABEL_THREADED
 * The asynchronous worker: every queued command is answered exactly once,
 * end-to-end tracking pumped with WaitEvents, the worker lock, a stop that
 * wakes a waiting host and the worker thread's name. */
#include <dirent.h>
#include <pthread.h>

#include "kwCAnswers.h"

static int canceled = 0;
static int otherAnswers = 0;
static void countCanceled(const char* error, const char* answer, void* clientData) {
  (void)answer;
  (void)clientData;
  if (error && strstr(error, "\"errorCode\":700") && strstr(error, "\"message\":\"Command has been canceled\"") &&
      strstr(error, "\"commandName\":\"cmd\""))
    ++canceled;
  else
    ++otherAnswers;
}
static int binaryCanceled = 0;
static void countBinary(const char* error, const char* answer, const char* block, uint32_t size, void* clientData) {
  (void)answer;
  if (error && strstr(error, "\"errorCode\":700") && block == NULL && size == 0 && clientData == &binaryCanceled)
    ++binaryCanceled;
}

static void testCancellation(void) {
  kwWorker* worker = kwNew_Worker();
  int i;
  for (i = 0; i < 1001; ++i) CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"cmd\"}", countCanceled, NULL));
  CHECK(kwWorker_PushJsonAndBinaryCommand(worker, "{\"name\":\"bin\"}", "ab", 2, countBinary, &binaryCanceled));
  CHECK(canceled == 0); /* never called from inside a push */
  CHECK(kwWorker_Stop(worker));
  /* 1000 queued ones and the one the full queue dropped: each answered once. */
  CHECK(canceled == 1001);
  CHECK(otherAnswers == 0);
  CHECK(binaryCanceled == 1);
  kwDelete_Worker(worker);
  CHECK(canceled == 1001 && binaryCanceled == 1);
  kwClearLines();
}

static int poses = 0;
static void countPose(kwExtrinsicDataWrapper* pose, void* c) {
  (void)pose;
  (void)c;
  ++poses;
}

typedef struct Waiter {
  kwWorker* worker;
  double returnedAfter;
  bool result;
} Waiter;

static void* waitLong(void* argument) {
  Waiter* waiter = (Waiter*)argument;
  double start = kwNow();
  waiter->result = kwWorker_WaitEvents(waiter->worker, 10000);
  waiter->returnedAfter = kwNow() - start;
  return NULL;
}

static int threadNamed(const char* expected) {
  DIR* dir = opendir("/proc/self/task");
  struct dirent* entry;
  int found = 0;
  if (!dir) return 0;
  while ((entry = readdir(dir)) != NULL) {
    char path[256], name[64] = {0};
    FILE* file;
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    file = fopen(path, "r");
    if (!file) continue;
    if (fgets(name, sizeof name, file) && strcmp(name, expected) == 0) found = 1;
    fclose(file);
  }
  closedir(dir);
  return found;
}

static void testEndToEnd(void) {
  Answer created, started;
  kwWorker* worker = kwNew_Worker();
  double deadline;
  int before;
  pthread_t thread;
  Waiter waiter;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  CHECK(kwWorker_AddExtrinsicDataListener(worker, countPose, NULL));
  CHECK(kwWorker_Start(worker));
  CHECK(kwWorker_IsRunning(worker));
  CHECK(kwWorker_WaitEvents(worker, 0)); /* paused: returns at once */
  CHECK(kwWorker_PushJsonCommand(worker, CREATE_EVENT_TEST_TRACKER, recordAnswer, &created));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", recordAnswer, &started));
  deadline = kwNow() + 5.0;
  while (poses < 3 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwWorker_WaitEvents(worker, 1000);
  }
  kwWorker_ProcessCallbacks(worker);
  CHECK(poses >= 3);
  CHECK(created.calls == 1 && started.calls == 1);
  CHECK_STR(created.answer, "{\"deviceType\":\"\",\"trackerType\":\"EventTestTracker\"}\n");
  CHECK(threadNamed("Korvelle Worker\n"));

  /* While the host holds the lock no frame runs. */
  CHECK(kwWorker_Lock(worker));
  kwWorker_PollEvents(worker);
  {
    struct timespec pause = {0, 150 * 1000 * 1000};
    before = poses;
    nanosleep(&pause, NULL);
    kwWorker_PollEvents(worker); /* at most the one frame made before the lock */
    CHECK(poses <= before + 1);
    before = poses;
    nanosleep(&pause, NULL);
    kwWorker_PollEvents(worker);
    CHECK(poses == before);
  }
  CHECK(kwWorker_Unlock(worker));
  deadline = kwNow() + 5.0;
  while (poses == before && kwNow() < deadline) kwWorker_WaitEvents(worker, 1000);
  CHECK(poses > before);

  /* A stop wakes a host blocked in a long wait. */
  waiter.worker = worker;
  waiter.result = false;
  waiter.returnedAfter = 100;
  kwWorker_PollEvents(worker);
  pthread_create(&thread, NULL, waitLong, &waiter);
  {
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, NULL);
  }
  CHECK(kwWorker_Stop(worker));
  pthread_join(thread, NULL);
  CHECK(waiter.result);
  CHECK(waiter.returnedAfter < 2.0);
  CHECK(!kwWorker_IsRunning(worker));
  kwDelete_Worker(worker);
  kwClearLines();
}

/* The ids of the threads named `name` (as /proc shows it, with its line
 * end), at most `capacity`; returns their count. */
static int threadsNamed(const char* name, long* ids, int capacity) {
  DIR* dir = opendir("/proc/self/task");
  struct dirent* entry;
  int count = 0;
  if (!dir) return 0;
  while ((entry = readdir(dir)) != NULL && count < capacity) {
    char path[300], comm[64] = {0};
    FILE* file;
    if (entry->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    file = fopen(path, "r");
    if (!file) continue;
    if (fgets(comm, sizeof comm, file) && strcmp(comm, name) == 0) ids[count++] = atol(entry->d_name);
    fclose(file);
  }
  closedir(dir);
  return count;
}

/* The thread kwWorker_Start makes: the one of that name that was not there
 * before (threads the worker thread starts inherit its name); 0 when there
 * is not exactly one. */
static long startAndFindWorkerThread(kwWorker* worker) {
  long before[256], after[256], found = 0;
  int n = threadsNamed("Korvelle Worker\n", before, 256), m, i, j, fresh = 0, tries;
  CHECK(kwWorker_Start(worker));
  /* The thread names itself once it runs. */
  for (tries = 0; tries < 500 && fresh == 0; ++tries) {
    if (tries) kwSleepMs(2);
    m = threadsNamed("Korvelle Worker\n", after, 256);
    for (i = 0; i < m; ++i) {
      int old = 0;
      for (j = 0; j < n; ++j) old |= after[i] == before[j];
      if (!old) {
        found = after[i];
        ++fresh;
      }
    }
  }
  return fresh == 1 ? found : 0;
}

/* A thread's voluntary context switches (its wake-ups from sleeping) and its
 * processor time in nanoseconds. */
static void threadActivity(long tid, long* wakeUps, double* cpuNs) {
  char path[300], line[256];
  FILE* file;
  *wakeUps = -1;
  *cpuNs = -1;
  snprintf(path, sizeof path, "/proc/self/task/%ld/status", tid);
  file = fopen(path, "r");
  if (file) {
    while (fgets(line, sizeof line, file)) sscanf(line, "voluntary_ctxt_switches: %ld", wakeUps);
    fclose(file);
  }
  snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", tid);
  file = fopen(path, "r");
  if (file) {
    if (fscanf(file, "%lf", cpuNs) != 1) *cpuNs = -1;
    fclose(file);
  }
}

/* A paused worker with a tracker loaded sleeps in a blocking wait: over half
 * a second its thread wakes at most once and uses no processor time to speak
 * of, and a pushed command still wakes it at once. A periodic wake-up (a
 * timed wait or a polling loop) of 100 ms or less shows as several wake-ups. */
static void testPausedWorkerSleeps(void) {
  Answer created, started, paused, later;
  kwWorker* worker = kwNew_Worker();
  long tid, wakeUpsBefore, wakeUpsAfter;
  double cpuBefore, cpuAfter, deadline, pushed;
  memset(&created, 0, sizeof created);
  memset(&started, 0, sizeof started);
  memset(&paused, 0, sizeof paused);
  memset(&later, 0, sizeof later);
  poses = 0;
  CHECK(kwWorker_AddExtrinsicDataListener(worker, countPose, NULL));
  tid = startAndFindWorkerThread(worker);
  CHECK(tid != 0);
  CHECK(kwWorker_PushJsonCommand(worker, CREATE_EVENT_TEST_TRACKER, recordAnswer, &created));
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"runTracking\"}", recordAnswer, &started));
  deadline = kwNow() + 5.0;
  while (poses < 3 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwWorker_WaitEvents(worker, 1000);
  }
  CHECK(poses >= 3);
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"pauseTracking\"}", recordAnswer, &paused));
  deadline = kwNow() + 5.0;
  while (paused.calls == 0 && kwNow() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    kwSleepMs(2);
  }
  CHECK(paused.calls == 1 && paused.errorNull);
  kwSleepMs(100); /* the thread finishes its turn and goes to sleep */
  if (tid != 0) {
    threadActivity(tid, &wakeUpsBefore, &cpuBefore);
    kwSleepMs(500);
    threadActivity(tid, &wakeUpsAfter, &cpuAfter);
    CHECK(wakeUpsBefore >= 0 && cpuBefore >= 0);
    if (wakeUpsAfter - wakeUpsBefore > 1 || cpuAfter - cpuBefore > 2e6)
      fprintf(stderr, "paused worker thread: %ld wake-ups, %.0f ns over 500 ms\n", wakeUpsAfter - wakeUpsBefore,
              cpuAfter - cpuBefore);
    CHECK(wakeUpsAfter - wakeUpsBefore <= 1);
    CHECK(cpuAfter - cpuBefore <= 2e6);
  }
  /* A push wakes the sleeping thread. */
  pushed = kwNow();
  CHECK(kwWorker_PushJsonCommand(worker, "{\"name\":\"pauseTracking\"}", recordAnswer, &later));
  while (later.calls == 0 && kwNow() < pushed + 5.0) {
    kwWorker_ProcessCallbacks(worker);
    kwSleepMs(1);
  }
  CHECK(later.calls == 1);
  CHECK(kwNow() - pushed < 2.0);
  CHECK(kwWorker_Stop(worker));
  kwDelete_Worker(worker);
  kwClearLines();
}

int main(void) {
  kwStartCapture();
  testCancellation();
  testEndToEnd();
  testPausedWorkerSleeps();
  return kwTestResult();
}
